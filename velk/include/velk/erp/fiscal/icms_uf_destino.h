#pragma once

#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"

namespace velk::erp::v10::fiscal {

// ICMS shared between the states of origin and destination in interstate sales to final consumers (ICMSUFDest).
class tributacao_icms_uf_destino {
 public:
  const core::v6::decimal& get_valor_bc() const noexcept { return valor_bc_; }
  void set_valor_bc(core::v6::decimal value) { valor_bc_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_percentual_fundo_combate_pobreza() const noexcept {
    return percentual_fundo_combate_pobreza_;
  }
  void set_percentual_fundo_combate_pobreza(core::v6::optional<core::v6::decimal> value) {
    percentual_fundo_combate_pobreza_ = std::move(value);
  }
  const core::v6::decimal& get_aliquota_interna() const noexcept { return aliquota_interna_; }
  void set_aliquota_interna(core::v6::decimal value) { aliquota_interna_ = std::move(value); }
  const core::v6::decimal& get_aliquota_interestadual() const noexcept { return aliquota_interestadual_; }
  void set_aliquota_interestadual(core::v6::decimal value) { aliquota_interestadual_ = std::move(value); }
  const core::v6::decimal& get_percentual_partilha() const noexcept { return percentual_partilha_; }
  void set_percentual_partilha(core::v6::decimal value) { percentual_partilha_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_icms_fundo_combate_pobreza() const noexcept {
    return valor_icms_fundo_combate_pobreza_;
  }
  void set_valor_icms_fundo_combate_pobreza(core::v6::optional<core::v6::decimal> value) {
    valor_icms_fundo_combate_pobreza_ = std::move(value);
  }
  const core::v6::decimal& get_valor_icms_uf_destino() const noexcept { return valor_icms_uf_destino_; }
  void set_valor_icms_uf_destino(core::v6::decimal value) { valor_icms_uf_destino_ = std::move(value); }
  const core::v6::decimal& get_valor_icms_uf_remetente() const noexcept { return valor_icms_uf_remetente_; }
  void set_valor_icms_uf_remetente(core::v6::decimal value) { valor_icms_uf_remetente_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_fcp() const noexcept { return valor_bc_fcp_; }
  void set_valor_bc_fcp(core::v6::optional<core::v6::decimal> value) { valor_bc_fcp_ = std::move(value); }

  friend bool operator==(const tributacao_icms_uf_destino& a, const tributacao_icms_uf_destino& b);

 private:
  core::v6::decimal valor_bc_{};
  core::v6::optional<core::v6::decimal> percentual_fundo_combate_pobreza_{};
  core::v6::decimal aliquota_interna_{};
  core::v6::decimal aliquota_interestadual_{};
  core::v6::decimal percentual_partilha_{};
  core::v6::optional<core::v6::decimal> valor_icms_fundo_combate_pobreza_{};
  core::v6::decimal valor_icms_uf_destino_{};
  core::v6::decimal valor_icms_uf_remetente_{};
  core::v6::optional<core::v6::decimal> valor_bc_fcp_{};
};

}  // namespace velk::erp::v10::fiscal
