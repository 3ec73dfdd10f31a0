#pragma once

#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/erp/fiscal/codigos_icms.h"
#include "velk/erp/fiscal/icms_subgrupos.h"

namespace velk::erp::v10::fiscal {

// Simples Nacional 101: taxed, with permission of credit.
class grupo_tributacao_icms_101 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  csosn get_csosn() const noexcept { return csosn_; }
  void set_csosn(csosn value) noexcept { csosn_ = value; }
  const core::v6::optional<core::v6::decimal>& get_aliquota_de_credito_sn() const noexcept {
    return aliquota_de_credito_sn_;
  }
  void set_aliquota_de_credito_sn(core::v6::optional<core::v6::decimal> value) {
    aliquota_de_credito_sn_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_de_credito_sn() const noexcept { return valor_de_credito_sn_; }
  void set_valor_de_credito_sn(core::v6::optional<core::v6::decimal> value) { valor_de_credito_sn_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_icms_101& a, const grupo_tributacao_icms_101& b);

 private:
  origem_cst origem_mercadoria_{};
  csosn csosn_{};
  core::v6::optional<core::v6::decimal> aliquota_de_credito_sn_{};
  core::v6::optional<core::v6::decimal> valor_de_credito_sn_{};
};

// Simples Nacional 102, 103, 300 and 400: no permission of credit.
class grupo_tributacao_icms_102 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  csosn get_csosn() const noexcept { return csosn_; }
  void set_csosn(csosn value) noexcept { csosn_ = value; }

  friend bool operator==(const grupo_tributacao_icms_102& a, const grupo_tributacao_icms_102& b);

 private:
  origem_cst origem_mercadoria_{};
  csosn csosn_{};
};

// Simples Nacional 201: credit permitted, with ICMS collected by tax substitution.
class grupo_tributacao_icms_201 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  csosn get_csosn() const noexcept { return csosn_; }
  void set_csosn(csosn value) noexcept { csosn_ = value; }
  modalidade_bc_icms_st get_modalidade_bc_icms_st() const noexcept { return modalidade_bc_icms_st_; }
  void set_modalidade_bc_icms_st(modalidade_bc_icms_st value) noexcept { modalidade_bc_icms_st_ = value; }
  const core::v6::optional<core::v6::decimal>& get_percentual_margem_valor_adicionado_icms_st() const noexcept {
    return percentual_margem_valor_adicionado_icms_st_;
  }
  void set_percentual_margem_valor_adicionado_icms_st(core::v6::optional<core::v6::decimal> value) {
    percentual_margem_valor_adicionado_icms_st_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_percentual_reducao_bc_icms_st() const noexcept {
    return percentual_reducao_bc_icms_st_;
  }
  void set_percentual_reducao_bc_icms_st(core::v6::optional<core::v6::decimal> value) {
    percentual_reducao_bc_icms_st_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_icms_st() const noexcept { return valor_bc_icms_st_; }
  void set_valor_bc_icms_st(core::v6::optional<core::v6::decimal> value) { valor_bc_icms_st_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_aliquota_icms_st() const noexcept { return aliquota_icms_st_; }
  void set_aliquota_icms_st(core::v6::optional<core::v6::decimal> value) { aliquota_icms_st_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_icms_st() const noexcept { return valor_icms_st_; }
  void set_valor_icms_st(core::v6::optional<core::v6::decimal> value) { valor_icms_st_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_aliquota_de_credito_sn() const noexcept {
    return aliquota_de_credito_sn_;
  }
  void set_aliquota_de_credito_sn(core::v6::optional<core::v6::decimal> value) {
    aliquota_de_credito_sn_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_de_credito_sn() const noexcept { return valor_de_credito_sn_; }
  void set_valor_de_credito_sn(core::v6::optional<core::v6::decimal> value) { valor_de_credito_sn_ = std::move(value); }
  const core::v6::optional<grupo_fcp_st_retido>& get_fcp_st_retido() const noexcept { return fcp_st_retido_; }
  void set_fcp_st_retido(core::v6::optional<grupo_fcp_st_retido> value) { fcp_st_retido_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_icms_201& a, const grupo_tributacao_icms_201& b);

 private:
  origem_cst origem_mercadoria_{};
  csosn csosn_{};
  modalidade_bc_icms_st modalidade_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_margem_valor_adicionado_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_icms_st_{};
  core::v6::optional<core::v6::decimal> aliquota_de_credito_sn_{};
  core::v6::optional<core::v6::decimal> valor_de_credito_sn_{};
  core::v6::optional<grupo_fcp_st_retido> fcp_st_retido_{};
};

// Simples Nacional 202 and 203: no credit, with ICMS collected by tax substitution.
class grupo_tributacao_icms_202 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  csosn get_csosn() const noexcept { return csosn_; }
  void set_csosn(csosn value) noexcept { csosn_ = value; }
  modalidade_bc_icms_st get_modalidade_bc_icms_st() const noexcept { return modalidade_bc_icms_st_; }
  void set_modalidade_bc_icms_st(modalidade_bc_icms_st value) noexcept { modalidade_bc_icms_st_ = value; }
  const core::v6::optional<core::v6::decimal>& get_percentual_margem_valor_adicionado_icms_st() const noexcept {
    return percentual_margem_valor_adicionado_icms_st_;
  }
  void set_percentual_margem_valor_adicionado_icms_st(core::v6::optional<core::v6::decimal> value) {
    percentual_margem_valor_adicionado_icms_st_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_percentual_reducao_bc_icms_st() const noexcept {
    return percentual_reducao_bc_icms_st_;
  }
  void set_percentual_reducao_bc_icms_st(core::v6::optional<core::v6::decimal> value) {
    percentual_reducao_bc_icms_st_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_icms_st() const noexcept { return valor_bc_icms_st_; }
  void set_valor_bc_icms_st(core::v6::optional<core::v6::decimal> value) { valor_bc_icms_st_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_aliquota_icms_st() const noexcept { return aliquota_icms_st_; }
  void set_aliquota_icms_st(core::v6::optional<core::v6::decimal> value) { aliquota_icms_st_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_icms_st() const noexcept { return valor_icms_st_; }
  void set_valor_icms_st(core::v6::optional<core::v6::decimal> value) { valor_icms_st_ = std::move(value); }
  const core::v6::optional<grupo_fcp_st_retido>& get_fcp_st_retido() const noexcept { return fcp_st_retido_; }
  void set_fcp_st_retido(core::v6::optional<grupo_fcp_st_retido> value) { fcp_st_retido_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_icms_202& a, const grupo_tributacao_icms_202& b);

 private:
  origem_cst origem_mercadoria_{};
  csosn csosn_{};
  modalidade_bc_icms_st modalidade_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_margem_valor_adicionado_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_icms_st_{};
  core::v6::optional<grupo_fcp_st_retido> fcp_st_retido_{};
};

// Simples Nacional 500: ICMS withheld earlier by tax substitution.
class grupo_tributacao_icms_500 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  csosn get_csosn() const noexcept { return csosn_; }
  void set_csosn(csosn value) noexcept { csosn_ = value; }
  const core::v6::optional<grupo_icms_st_retido>& get_icms_st_retido() const noexcept { return icms_st_retido_; }
  void set_icms_st_retido(core::v6::optional<grupo_icms_st_retido> value) { icms_st_retido_ = std::move(value); }
  const core::v6::optional<grupo_fcp_st_retido_anteriormente>& get_fcp_st_retido_anteriormente() const noexcept {
    return fcp_st_retido_anteriormente_;
  }
  void set_fcp_st_retido_anteriormente(core::v6::optional<grupo_fcp_st_retido_anteriormente> value) {
    fcp_st_retido_anteriormente_ = std::move(value);
  }
  const core::v6::optional<informacoes_icms_efetivo>& get_informacoes_icms_efetivo() const noexcept {
    return informacoes_icms_efetivo_;
  }
  void set_informacoes_icms_efetivo(core::v6::optional<informacoes_icms_efetivo> value) {
    informacoes_icms_efetivo_ = std::move(value);
  }

  friend bool operator==(const grupo_tributacao_icms_500& a, const grupo_tributacao_icms_500& b);

 private:
  origem_cst origem_mercadoria_{};
  csosn csosn_{};
  core::v6::optional<grupo_icms_st_retido> icms_st_retido_{};
  core::v6::optional<grupo_fcp_st_retido_anteriormente> fcp_st_retido_anteriormente_{};
  core::v6::optional<informacoes_icms_efetivo> informacoes_icms_efetivo_{};
};

// Own ICMS part of Simples Nacional group 900.
class tributacao_normal_icms_900 {
 public:
  modalidade_bc_icms get_modalidade_bc_icms() const noexcept { return modalidade_bc_icms_; }
  void set_modalidade_bc_icms(modalidade_bc_icms value) noexcept { modalidade_bc_icms_ = value; }
  const core::v6::optional<core::v6::decimal>& get_percentual_reducao_bc_icms() const noexcept {
    return percentual_reducao_bc_icms_;
  }
  void set_percentual_reducao_bc_icms(core::v6::optional<core::v6::decimal> value) {
    percentual_reducao_bc_icms_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_icms() const noexcept { return valor_bc_icms_; }
  void set_valor_bc_icms(core::v6::optional<core::v6::decimal> value) { valor_bc_icms_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_aliquota_icms() const noexcept { return aliquota_icms_; }
  void set_aliquota_icms(core::v6::optional<core::v6::decimal> value) { aliquota_icms_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_icms() const noexcept { return valor_icms_; }
  void set_valor_icms(core::v6::optional<core::v6::decimal> value) { valor_icms_ = std::move(value); }

  friend bool operator==(const tributacao_normal_icms_900& a, const tributacao_normal_icms_900& b);

 private:
  modalidade_bc_icms modalidade_bc_icms_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_{};
  core::v6::optional<core::v6::decimal> valor_icms_{};
};

// Tax-substitution part of Simples Nacional group 900.
class tributacao_st_icms_900 {
 public:
  modalidade_bc_icms_st get_modalidade_bc_icms_st() const noexcept { return modalidade_bc_icms_st_; }
  void set_modalidade_bc_icms_st(modalidade_bc_icms_st value) noexcept { modalidade_bc_icms_st_ = value; }
  const core::v6::optional<core::v6::decimal>& get_percentual_margem_valor_adicionado_icms_st() const noexcept {
    return percentual_margem_valor_adicionado_icms_st_;
  }
  void set_percentual_margem_valor_adicionado_icms_st(core::v6::optional<core::v6::decimal> value) {
    percentual_margem_valor_adicionado_icms_st_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_percentual_reducao_bc_icms_st() const noexcept {
    return percentual_reducao_bc_icms_st_;
  }
  void set_percentual_reducao_bc_icms_st(core::v6::optional<core::v6::decimal> value) {
    percentual_reducao_bc_icms_st_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_icms_st() const noexcept { return valor_bc_icms_st_; }
  void set_valor_bc_icms_st(core::v6::optional<core::v6::decimal> value) { valor_bc_icms_st_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_aliquota_icms_st() const noexcept { return aliquota_icms_st_; }
  void set_aliquota_icms_st(core::v6::optional<core::v6::decimal> value) { aliquota_icms_st_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_icms_st() const noexcept { return valor_icms_st_; }
  void set_valor_icms_st(core::v6::optional<core::v6::decimal> value) { valor_icms_st_ = std::move(value); }
  const core::v6::optional<grupo_fcp_st_retido>& get_fcp_st_retido() const noexcept { return fcp_st_retido_; }
  void set_fcp_st_retido(core::v6::optional<grupo_fcp_st_retido> value) { fcp_st_retido_ = std::move(value); }

  friend bool operator==(const tributacao_st_icms_900& a, const tributacao_st_icms_900& b);

 private:
  modalidade_bc_icms_st modalidade_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_margem_valor_adicionado_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_icms_st_{};
  core::v6::optional<grupo_fcp_st_retido> fcp_st_retido_{};
};

// Credit part of Simples Nacional group 900.
class tributacao_credito_sn_icms_900 {
 public:
  const core::v6::decimal& get_aliquota_de_credito_sn() const noexcept { return aliquota_de_credito_sn_; }
  void set_aliquota_de_credito_sn(core::v6::decimal value) { aliquota_de_credito_sn_ = std::move(value); }
  const core::v6::decimal& get_valor_de_credito_sn() const noexcept { return valor_de_credito_sn_; }
  void set_valor_de_credito_sn(core::v6::decimal value) { valor_de_credito_sn_ = std::move(value); }

  friend bool operator==(const tributacao_credito_sn_icms_900& a, const tributacao_credito_sn_icms_900& b);

 private:
  core::v6::decimal aliquota_de_credito_sn_{};
  core::v6::decimal valor_de_credito_sn_{};
};

// Simples Nacional 900: other situations.
class grupo_tributacao_icms_900 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  csosn get_csosn() const noexcept { return csosn_; }
  void set_csosn(csosn value) noexcept { csosn_ = value; }
  const core::v6::optional<tributacao_normal_icms_900>& get_tributacao_normal_icms_900() const noexcept {
    return tributacao_normal_icms_900_;
  }
  void set_tributacao_normal_icms_900(core::v6::optional<tributacao_normal_icms_900> value) {
    tributacao_normal_icms_900_ = std::move(value);
  }
  const core::v6::optional<tributacao_st_icms_900>& get_tributacao_st_icms_900() const noexcept {
    return tributacao_st_icms_900_;
  }
  void set_tributacao_st_icms_900(core::v6::optional<tributacao_st_icms_900> value) {
    tributacao_st_icms_900_ = std::move(value);
  }
  const core::v6::optional<tributacao_credito_sn_icms_900>& get_tributacao_credito_sn_icms_900() const noexcept {
    return tributacao_credito_sn_icms_900_;
  }
  void set_tributacao_credito_sn_icms_900(core::v6::optional<tributacao_credito_sn_icms_900> value) {
    tributacao_credito_sn_icms_900_ = std::move(value);
  }

  friend bool operator==(const grupo_tributacao_icms_900& a, const grupo_tributacao_icms_900& b);

 private:
  origem_cst origem_mercadoria_{};
  csosn csosn_{};
  core::v6::optional<tributacao_normal_icms_900> tributacao_normal_icms_900_{};
  core::v6::optional<tributacao_st_icms_900> tributacao_st_icms_900_{};
  core::v6::optional<tributacao_credito_sn_icms_900> tributacao_credito_sn_icms_900_{};
};

// Transfer of ICMS ST withheld earlier to the state of destination (ICMSST).
class grupo_repasse_icms_st {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_tributacao_icms() const noexcept { return tributacao_icms_; }
  void set_tributacao_icms(cst value) noexcept { tributacao_icms_ = value; }
  const core::v6::decimal& get_valor_bc_icms_st_retido() const noexcept { return valor_bc_icms_st_retido_; }
  void set_valor_bc_icms_st_retido(core::v6::decimal value) { valor_bc_icms_st_retido_ = std::move(value); }
  const core::v6::decimal& get_valor_icms_st_retido() const noexcept { return valor_icms_st_retido_; }
  void set_valor_icms_st_retido(core::v6::decimal value) { valor_icms_st_retido_ = std::move(value); }
  const core::v6::decimal& get_valor_bc_icms_st_destino() const noexcept { return valor_bc_icms_st_destino_; }
  void set_valor_bc_icms_st_destino(core::v6::decimal value) { valor_bc_icms_st_destino_ = std::move(value); }
  const core::v6::decimal& get_valor_icms_st_destino() const noexcept { return valor_icms_st_destino_; }
  void set_valor_icms_st_destino(core::v6::decimal value) { valor_icms_st_destino_ = std::move(value); }

  friend bool operator==(const grupo_repasse_icms_st& a, const grupo_repasse_icms_st& b);

 private:
  origem_cst origem_mercadoria_{};
  cst tributacao_icms_{};
  core::v6::decimal valor_bc_icms_st_retido_{};
  core::v6::decimal valor_icms_st_retido_{};
  core::v6::decimal valor_bc_icms_st_destino_{};
  core::v6::decimal valor_icms_st_destino_{};
};

}  // namespace velk::erp::v10::fiscal
