#pragma once

#include <cstdint>
#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/erp/fiscal/codigos_icms.h"
#include "velk/erp/fiscal/icms_subgrupos.h"

namespace velk::erp::v10::fiscal {

// ICMS 02: single-phase fuel taxation of own operations.
class grupo_tributacao_icms_02 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
  const core::v6::optional<core::v6::decimal>& get_quantidade_tributada() const noexcept {
    return quantidade_tributada_;
  }
  void set_quantidade_tributada(core::v6::optional<core::v6::decimal> value) {
    quantidade_tributada_ = std::move(value);
  }
  const core::v6::decimal& get_aliquota_ad_rem() const noexcept { return aliquota_ad_rem_; }
  void set_aliquota_ad_rem(core::v6::decimal value) { aliquota_ad_rem_ = std::move(value); }
  const core::v6::decimal& get_valor_icms() const noexcept { return valor_icms_; }
  void set_valor_icms(core::v6::decimal value) { valor_icms_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_icms_02& a, const grupo_tributacao_icms_02& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  core::v6::optional<core::v6::decimal> quantidade_tributada_{};
  core::v6::decimal aliquota_ad_rem_{};
  core::v6::decimal valor_icms_{};
};

// Reduction of the ad rem rate of group 15; the motive keeps the layout code as its value.
class grupo_reducao_ad_rem {
 public:
  enum class motivo_reducao : std::uint8_t {
    transporte_coletivo_passageiros = 1,
    outros = 9,
  };

  const core::v6::decimal& get_percentual_reducao() const noexcept { return percentual_reducao_; }
  void set_percentual_reducao(core::v6::decimal value) { percentual_reducao_ = std::move(value); }
  motivo_reducao get_motivo() const noexcept { return motivo_; }
  void set_motivo(motivo_reducao value) noexcept { motivo_ = value; }

  friend bool operator==(const grupo_reducao_ad_rem& a, const grupo_reducao_ad_rem& b);

 private:
  core::v6::decimal percentual_reducao_{};
  motivo_reducao motivo_{motivo_reducao::transporte_coletivo_passageiros};
};

template <>
struct codigos_nfe<grupo_reducao_ad_rem::motivo_reducao> {
  using tipo = grupo_reducao_ad_rem::motivo_reducao;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::transporte_coletivo_passageiros, "1"},
      {tipo::outros, "9"},
  };
};

// ICMS 15: single-phase fuel taxation, own and with withholding.
class grupo_tributacao_icms_15 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
  const core::v6::optional<core::v6::decimal>& get_quantidade_tributada() const noexcept {
    return quantidade_tributada_;
  }
  void set_quantidade_tributada(core::v6::optional<core::v6::decimal> value) {
    quantidade_tributada_ = std::move(value);
  }
  const core::v6::decimal& get_aliquota_ad_rem() const noexcept { return aliquota_ad_rem_; }
  void set_aliquota_ad_rem(core::v6::decimal value) { aliquota_ad_rem_ = std::move(value); }
  const core::v6::decimal& get_valor_icms() const noexcept { return valor_icms_; }
  void set_valor_icms(core::v6::decimal value) { valor_icms_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_quantidade_tributada_retencao() const noexcept {
    return quantidade_tributada_retencao_;
  }
  void set_quantidade_tributada_retencao(core::v6::optional<core::v6::decimal> value) {
    quantidade_tributada_retencao_ = std::move(value);
  }
  const core::v6::decimal& get_aliquota_ad_rem_retencao() const noexcept { return aliquota_ad_rem_retencao_; }
  void set_aliquota_ad_rem_retencao(core::v6::decimal value) { aliquota_ad_rem_retencao_ = std::move(value); }
  const core::v6::decimal& get_valor_icms_retencao() const noexcept { return valor_icms_retencao_; }
  void set_valor_icms_retencao(core::v6::decimal value) { valor_icms_retencao_ = std::move(value); }
  const core::v6::optional<grupo_reducao_ad_rem>& get_reducao_ad_rem() const noexcept { return reducao_ad_rem_; }
  void set_reducao_ad_rem(core::v6::optional<grupo_reducao_ad_rem> value) { reducao_ad_rem_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_icms_15& a, const grupo_tributacao_icms_15& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  core::v6::optional<core::v6::decimal> quantidade_tributada_{};
  core::v6::decimal aliquota_ad_rem_{};
  core::v6::decimal valor_icms_{};
  core::v6::optional<core::v6::decimal> quantidade_tributada_retencao_{};
  core::v6::decimal aliquota_ad_rem_retencao_{};
  core::v6::decimal valor_icms_retencao_{};
  core::v6::optional<grupo_reducao_ad_rem> reducao_ad_rem_{};
};

// ICMS 53: single-phase fuel taxation with deferral.
class grupo_tributacao_icms_53 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
  const core::v6::optional<core::v6::decimal>& get_quantidade_tributada_diferida() const noexcept {
    return quantidade_tributada_diferida_;
  }
  void set_quantidade_tributada_diferida(core::v6::optional<core::v6::decimal> value) {
    quantidade_tributada_diferida_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_aliquota_ad_rem_diferido() const noexcept {
    return aliquota_ad_rem_diferido_;
  }
  void set_aliquota_ad_rem_diferido(core::v6::optional<core::v6::decimal> value) {
    aliquota_ad_rem_diferido_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_icms_diferido() const noexcept { return valor_icms_diferido_; }
  void set_valor_icms_diferido(core::v6::optional<core::v6::decimal> value) { valor_icms_diferido_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_icms_53& a, const grupo_tributacao_icms_53& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  core::v6::optional<core::v6::decimal> quantidade_tributada_diferida_{};
  core::v6::optional<core::v6::decimal> aliquota_ad_rem_diferido_{};
  core::v6::optional<core::v6::decimal> valor_icms_diferido_{};
};

// ICMS 61: single-phase fuel taxation withheld earlier.
class grupo_tributacao_icms_61 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
  const core::v6::optional<core::v6::decimal>& get_quantidade_tributada_retida() const noexcept {
    return quantidade_tributada_retida_;
  }
  void set_quantidade_tributada_retida(core::v6::optional<core::v6::decimal> value) {
    quantidade_tributada_retida_ = std::move(value);
  }
  const core::v6::decimal& get_aliquota_ad_rem_retido() const noexcept { return aliquota_ad_rem_retido_; }
  void set_aliquota_ad_rem_retido(core::v6::decimal value) { aliquota_ad_rem_retido_ = std::move(value); }
  const core::v6::decimal& get_valor_icms_retido() const noexcept { return valor_icms_retido_; }
  void set_valor_icms_retido(core::v6::decimal value) { valor_icms_retido_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_icms_61& a, const grupo_tributacao_icms_61& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  core::v6::optional<core::v6::decimal> quantidade_tributada_retida_{};
  core::v6::decimal aliquota_ad_rem_retido_{};
  core::v6::decimal valor_icms_retido_{};
};

}  // namespace velk::erp::v10::fiscal
