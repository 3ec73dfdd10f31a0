#pragma once

#include <string>
#include <utility>
#include <vector>

#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"

namespace velk::erp::v10::fiscal {

// Instalment of the invoice (dup).
class duplicata {
 public:
  const core::v6::optional<std::string>& get_numero_duplicata() const noexcept { return numero_duplicata_; }
  void set_numero_duplicata(core::v6::optional<std::string> value) { numero_duplicata_ = std::move(value); }
  const core::v6::optional<core::v6::date>& get_data_vencimento() const noexcept { return data_vencimento_; }
  void set_data_vencimento(core::v6::optional<core::v6::date> value) { data_vencimento_ = std::move(value); }
  const core::v6::decimal& get_valor_duplicata() const noexcept { return valor_duplicata_; }
  void set_valor_duplicata(core::v6::decimal value) { valor_duplicata_ = std::move(value); }

  friend bool operator==(const duplicata& a, const duplicata& b);

 private:
  core::v6::optional<std::string> numero_duplicata_{};
  core::v6::optional<core::v6::date> data_vencimento_{};
  core::v6::decimal valor_duplicata_{};
};

// Billing group: the invoice and its instalments (cobr).
class cobranca {
 public:
  const core::v6::optional<std::string>& get_numero_fatura() const noexcept { return numero_fatura_; }
  void set_numero_fatura(core::v6::optional<std::string> value) { numero_fatura_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_original_fatura() const noexcept {
    return valor_original_fatura_;
  }
  void set_valor_original_fatura(core::v6::optional<core::v6::decimal> value) {
    valor_original_fatura_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_desconto() const noexcept { return valor_desconto_; }
  void set_valor_desconto(core::v6::optional<core::v6::decimal> value) { valor_desconto_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_liquido() const noexcept { return valor_liquido_; }
  void set_valor_liquido(core::v6::optional<core::v6::decimal> value) { valor_liquido_ = std::move(value); }
  const std::vector<duplicata>& get_duplicatas() const noexcept { return duplicatas_; }
  void set_duplicatas(std::vector<duplicata> value) { duplicatas_ = std::move(value); }

  friend bool operator==(const cobranca& a, const cobranca& b);

 private:
  core::v6::optional<std::string> numero_fatura_{};
  core::v6::optional<core::v6::decimal> valor_original_fatura_{};
  core::v6::optional<core::v6::decimal> valor_desconto_{};
  core::v6::optional<core::v6::decimal> valor_liquido_{};
  std::vector<duplicata> duplicatas_{};
};

}  // namespace velk::erp::v10::fiscal
