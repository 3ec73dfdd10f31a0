#pragma once

#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"

namespace velk::erp::v10::fiscal {

// Import tax of an item (II).
class tributacao_imposto_importacao {
 public:
  const core::v6::decimal& get_valor_bc_imposto_importacao() const noexcept { return valor_bc_imposto_importacao_; }
  void set_valor_bc_imposto_importacao(core::v6::decimal value) { valor_bc_imposto_importacao_ = std::move(value); }
  const core::v6::decimal& get_valor_despesas_aduaneiras() const noexcept { return valor_despesas_aduaneiras_; }
  void set_valor_despesas_aduaneiras(core::v6::decimal value) { valor_despesas_aduaneiras_ = std::move(value); }
  const core::v6::decimal& get_valor_imposto_importacao() const noexcept { return valor_imposto_importacao_; }
  void set_valor_imposto_importacao(core::v6::decimal value) { valor_imposto_importacao_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_imposto_operacoes_financeiras() const noexcept {
    return valor_imposto_operacoes_financeiras_;
  }
  void set_valor_imposto_operacoes_financeiras(core::v6::optional<core::v6::decimal> value) {
    valor_imposto_operacoes_financeiras_ = std::move(value);
  }

  friend bool operator==(const tributacao_imposto_importacao& a, const tributacao_imposto_importacao& b);

 private:
  core::v6::decimal valor_bc_imposto_importacao_{};
  core::v6::decimal valor_despesas_aduaneiras_{};
  core::v6::decimal valor_imposto_importacao_{};
  core::v6::optional<core::v6::decimal> valor_imposto_operacoes_financeiras_{};
};

// IPI returned with goods.
class ipi_devolvido {
 public:
  const core::v6::decimal& get_valor() const noexcept { return valor_; }
  void set_valor(core::v6::decimal value) { valor_ = std::move(value); }

  friend bool operator==(const ipi_devolvido& a, const ipi_devolvido& b);

 private:
  core::v6::decimal valor_{};
};

// Taxes returned with goods (impostoDevol).
class tributos_devolvidos {
 public:
  const core::v6::decimal& get_percentual() const noexcept { return percentual_; }
  void set_percentual(core::v6::decimal value) { percentual_ = std::move(value); }
  const ipi_devolvido& get_ipi() const noexcept { return ipi_; }
  void set_ipi(ipi_devolvido value) { ipi_ = std::move(value); }

  friend bool operator==(const tributos_devolvidos& a, const tributos_devolvidos& b);

 private:
  core::v6::decimal percentual_{};
  ipi_devolvido ipi_{};
};

}  // namespace velk::erp::v10::fiscal
