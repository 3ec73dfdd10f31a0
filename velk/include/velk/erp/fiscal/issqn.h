#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"

namespace velk::erp::v10::fiscal {

// ISSQN of a service item.
class issqn {
 public:
  const core::v6::decimal& get_valor_bc() const noexcept { return valor_bc_; }
  void set_valor_bc(core::v6::decimal value) { valor_bc_ = std::move(value); }
  const core::v6::decimal& get_valor_aliquota() const noexcept { return valor_aliquota_; }
  void set_valor_aliquota(core::v6::decimal value) { valor_aliquota_ = std::move(value); }
  const core::v6::decimal& get_valor_issqn() const noexcept { return valor_issqn_; }
  void set_valor_issqn(core::v6::decimal value) { valor_issqn_ = std::move(value); }
  std::uint32_t get_codigo_municio_de_ocorrencia() const noexcept { return codigo_municio_de_ocorrencia_; }
  void set_codigo_municio_de_ocorrencia(std::uint32_t value) noexcept { codigo_municio_de_ocorrencia_ = value; }
  const std::string& get_item_list_servicos() const noexcept { return item_list_servicos_; }
  void set_item_list_servicos(std::string value) { item_list_servicos_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_retencao_iss() const noexcept { return valor_retencao_iss_; }
  void set_valor_retencao_iss(core::v6::optional<core::v6::decimal> value) { valor_retencao_iss_ = std::move(value); }
  std::uint16_t get_indicador_iss() const noexcept { return indicador_iss_; }
  void set_indicador_iss(std::uint16_t value) noexcept { indicador_iss_ = value; }
  std::uint16_t get_indicador_incentivo() const noexcept { return indicador_incentivo_; }
  void set_indicador_incentivo(std::uint16_t value) noexcept { indicador_incentivo_ = value; }

  friend bool operator==(const issqn& a, const issqn& b);

 private:
  core::v6::decimal valor_bc_{};
  core::v6::decimal valor_aliquota_{};
  core::v6::decimal valor_issqn_{};
  std::uint32_t codigo_municio_de_ocorrencia_{};
  std::string item_list_servicos_{};
  core::v6::optional<core::v6::decimal> valor_retencao_iss_{};
  std::uint16_t indicador_iss_{};
  std::uint16_t indicador_incentivo_{};
};

}  // namespace velk::erp::v10::fiscal
