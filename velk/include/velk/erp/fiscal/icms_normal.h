#pragma once

#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/erp/fiscal/codigos_icms.h"
#include "velk/erp/fiscal/icms_subgrupos.h"

namespace velk::erp::v10::fiscal {

// ICMS 00: fully taxed.
class grupo_tributacao_icms_00 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
  modalidade_bc_icms get_modalidade_bc_icms() const noexcept { return modalidade_bc_icms_; }
  void set_modalidade_bc_icms(modalidade_bc_icms value) noexcept { modalidade_bc_icms_ = value; }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_icms() const noexcept { return valor_bc_icms_; }
  void set_valor_bc_icms(core::v6::optional<core::v6::decimal> value) { valor_bc_icms_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_aliquota_icms() const noexcept { return aliquota_icms_; }
  void set_aliquota_icms(core::v6::optional<core::v6::decimal> value) { aliquota_icms_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_icms() const noexcept { return valor_icms_; }
  void set_valor_icms(core::v6::optional<core::v6::decimal> value) { valor_icms_ = std::move(value); }
  const core::v6::optional<grupo_fcp>& get_fcp() const noexcept { return fcp_; }
  void set_fcp(core::v6::optional<grupo_fcp> value) { fcp_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_icms_00& a, const grupo_tributacao_icms_00& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  modalidade_bc_icms modalidade_bc_icms_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_{};
  core::v6::optional<core::v6::decimal> valor_icms_{};
  core::v6::optional<grupo_fcp> fcp_{};
};

// ICMS 10: taxed, with ICMS collected by tax substitution.
class grupo_tributacao_icms_10 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
  modalidade_bc_icms get_modalidade_bc_icms() const noexcept { return modalidade_bc_icms_; }
  void set_modalidade_bc_icms(modalidade_bc_icms value) noexcept { modalidade_bc_icms_ = value; }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_icms() const noexcept { return valor_bc_icms_; }
  void set_valor_bc_icms(core::v6::optional<core::v6::decimal> value) { valor_bc_icms_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_aliquota_icms() const noexcept { return aliquota_icms_; }
  void set_aliquota_icms(core::v6::optional<core::v6::decimal> value) { aliquota_icms_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_icms() const noexcept { return valor_icms_; }
  void set_valor_icms(core::v6::optional<core::v6::decimal> value) { valor_icms_ = std::move(value); }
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
  const core::v6::optional<grupo_fcp>& get_fcp() const noexcept { return fcp_; }
  void set_fcp(core::v6::optional<grupo_fcp> value) { fcp_ = std::move(value); }
  const core::v6::optional<grupo_fcp_st_retido>& get_fcp_st_retido() const noexcept { return fcp_st_retido_; }
  void set_fcp_st_retido(core::v6::optional<grupo_fcp_st_retido> value) { fcp_st_retido_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_icms_10& a, const grupo_tributacao_icms_10& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  modalidade_bc_icms modalidade_bc_icms_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_{};
  core::v6::optional<core::v6::decimal> valor_icms_{};
  modalidade_bc_icms_st modalidade_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_margem_valor_adicionado_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_icms_st_{};
  core::v6::optional<grupo_fcp> fcp_{};
  core::v6::optional<grupo_fcp_st_retido> fcp_st_retido_{};
};

// ICMS 20: taxed on a reduced base.
class grupo_tributacao_icms_20 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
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
  const core::v6::optional<grupo_fcp>& get_fcp() const noexcept { return fcp_; }
  void set_fcp(core::v6::optional<grupo_fcp> value) { fcp_ = std::move(value); }
  const core::v6::optional<grupo_icms_desonerado>& get_grupo_icms_desonerado() const noexcept {
    return grupo_icms_desonerado_;
  }
  void set_grupo_icms_desonerado(core::v6::optional<grupo_icms_desonerado> value) {
    grupo_icms_desonerado_ = std::move(value);
  }

  friend bool operator==(const grupo_tributacao_icms_20& a, const grupo_tributacao_icms_20& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  modalidade_bc_icms modalidade_bc_icms_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_{};
  core::v6::optional<core::v6::decimal> valor_icms_{};
  core::v6::optional<grupo_fcp> fcp_{};
  core::v6::optional<grupo_icms_desonerado> grupo_icms_desonerado_{};
};

// ICMS 30: exempt or untaxed, with ICMS collected by tax substitution.
class grupo_tributacao_icms_30 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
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
  const core::v6::optional<grupo_icms_desonerado>& get_grupo_icms_desonerado() const noexcept {
    return grupo_icms_desonerado_;
  }
  void set_grupo_icms_desonerado(core::v6::optional<grupo_icms_desonerado> value) {
    grupo_icms_desonerado_ = std::move(value);
  }

  friend bool operator==(const grupo_tributacao_icms_30& a, const grupo_tributacao_icms_30& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  modalidade_bc_icms_st modalidade_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_margem_valor_adicionado_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_icms_st_{};
  core::v6::optional<grupo_fcp_st_retido> fcp_st_retido_{};
  core::v6::optional<grupo_icms_desonerado> grupo_icms_desonerado_{};
};

// ICMS 40, 41 and 50: exempt, untaxed or suspended.
class grupo_tributacao_icms_40 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
  const core::v6::optional<grupo_icms_desonerado>& get_grupo_icms_desonerado() const noexcept {
    return grupo_icms_desonerado_;
  }
  void set_grupo_icms_desonerado(core::v6::optional<grupo_icms_desonerado> value) {
    grupo_icms_desonerado_ = std::move(value);
  }

  friend bool operator==(const grupo_tributacao_icms_40& a, const grupo_tributacao_icms_40& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  core::v6::optional<grupo_icms_desonerado> grupo_icms_desonerado_{};
};

// ICMS 51: deferral.
class grupo_tributacao_icms_51 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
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
  const core::v6::optional<core::v6::decimal>& get_valor_icms_operacao() const noexcept { return valor_icms_operacao_; }
  void set_valor_icms_operacao(core::v6::optional<core::v6::decimal> value) { valor_icms_operacao_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_percentual_diferimento() const noexcept {
    return percentual_diferimento_;
  }
  void set_percentual_diferimento(core::v6::optional<core::v6::decimal> value) {
    percentual_diferimento_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_icms_diferido() const noexcept { return valor_icms_diferido_; }
  void set_valor_icms_diferido(core::v6::optional<core::v6::decimal> value) { valor_icms_diferido_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_icms() const noexcept { return valor_icms_; }
  void set_valor_icms(core::v6::optional<core::v6::decimal> value) { valor_icms_ = std::move(value); }
  const core::v6::optional<grupo_fcp>& get_fcp() const noexcept { return fcp_; }
  void set_fcp(core::v6::optional<grupo_fcp> value) { fcp_ = std::move(value); }
  const core::v6::optional<std::string>& get_codigo_beneficio_fiscal_reducao_bc_icms() const noexcept {
    return codigo_beneficio_fiscal_reducao_bc_icms_;
  }
  void set_codigo_beneficio_fiscal_reducao_bc_icms(core::v6::optional<std::string> value) {
    codigo_beneficio_fiscal_reducao_bc_icms_ = std::move(value);
  }

  friend bool operator==(const grupo_tributacao_icms_51& a, const grupo_tributacao_icms_51& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  modalidade_bc_icms modalidade_bc_icms_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_{};
  core::v6::optional<core::v6::decimal> valor_icms_operacao_{};
  core::v6::optional<core::v6::decimal> percentual_diferimento_{};
  core::v6::optional<core::v6::decimal> valor_icms_diferido_{};
  core::v6::optional<core::v6::decimal> valor_icms_{};
  core::v6::optional<grupo_fcp> fcp_{};
  core::v6::optional<std::string> codigo_beneficio_fiscal_reducao_bc_icms_{};
};

// ICMS 60: ICMS withheld earlier by tax substitution.
class grupo_tributacao_icms_60 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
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

  friend bool operator==(const grupo_tributacao_icms_60& a, const grupo_tributacao_icms_60& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  core::v6::optional<grupo_icms_st_retido> icms_st_retido_{};
  core::v6::optional<grupo_fcp_st_retido_anteriormente> fcp_st_retido_anteriormente_{};
  core::v6::optional<informacoes_icms_efetivo> informacoes_icms_efetivo_{};
};

// ICMS 70: reduced base, with ICMS collected by tax substitution.
class grupo_tributacao_icms_70 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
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
  const core::v6::optional<grupo_fcp>& get_fcp() const noexcept { return fcp_; }
  void set_fcp(core::v6::optional<grupo_fcp> value) { fcp_ = std::move(value); }
  const core::v6::optional<grupo_fcp_st_retido>& get_fcp_st_retido() const noexcept { return fcp_st_retido_; }
  void set_fcp_st_retido(core::v6::optional<grupo_fcp_st_retido> value) { fcp_st_retido_ = std::move(value); }
  const core::v6::optional<grupo_icms_desonerado>& get_grupo_icms_desonerado() const noexcept {
    return grupo_icms_desonerado_;
  }
  void set_grupo_icms_desonerado(core::v6::optional<grupo_icms_desonerado> value) {
    grupo_icms_desonerado_ = std::move(value);
  }

  friend bool operator==(const grupo_tributacao_icms_70& a, const grupo_tributacao_icms_70& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  modalidade_bc_icms modalidade_bc_icms_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_{};
  core::v6::optional<core::v6::decimal> valor_icms_{};
  modalidade_bc_icms_st modalidade_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_margem_valor_adicionado_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_icms_st_{};
  core::v6::optional<grupo_fcp> fcp_{};
  core::v6::optional<grupo_fcp_st_retido> fcp_st_retido_{};
  core::v6::optional<grupo_icms_desonerado> grupo_icms_desonerado_{};
};

// Own ICMS part of group 90.
class tributacao_normal_icms_90 {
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
  const core::v6::optional<grupo_fcp>& get_fcp() const noexcept { return fcp_; }
  void set_fcp(core::v6::optional<grupo_fcp> value) { fcp_ = std::move(value); }

  friend bool operator==(const tributacao_normal_icms_90& a, const tributacao_normal_icms_90& b);

 private:
  modalidade_bc_icms modalidade_bc_icms_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_{};
  core::v6::optional<core::v6::decimal> valor_icms_{};
  core::v6::optional<grupo_fcp> fcp_{};
};

// Tax-substitution part of group 90.
class tributacao_st_icms_90 {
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

  friend bool operator==(const tributacao_st_icms_90& a, const tributacao_st_icms_90& b);

 private:
  modalidade_bc_icms_st modalidade_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_margem_valor_adicionado_icms_st_{};
  core::v6::optional<core::v6::decimal> percentual_reducao_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_bc_icms_st_{};
  core::v6::optional<core::v6::decimal> aliquota_icms_st_{};
  core::v6::optional<core::v6::decimal> valor_icms_st_{};
  core::v6::optional<grupo_fcp_st_retido> fcp_st_retido_{};
};

// ICMS 90: other situations.
class grupo_tributacao_icms_90 {
 public:
  origem_cst get_origem_mercadoria() const noexcept { return origem_mercadoria_; }
  void set_origem_mercadoria(origem_cst value) noexcept { origem_mercadoria_ = value; }
  cst get_cst() const noexcept { return cst_; }
  void set_cst(cst value) noexcept { cst_ = value; }
  const core::v6::optional<tributacao_normal_icms_90>& get_tributacao_normal_icms_90() const noexcept {
    return tributacao_normal_icms_90_;
  }
  void set_tributacao_normal_icms_90(core::v6::optional<tributacao_normal_icms_90> value) {
    tributacao_normal_icms_90_ = std::move(value);
  }
  const core::v6::optional<tributacao_st_icms_90>& get_tributacao_st_icms_90() const noexcept {
    return tributacao_st_icms_90_;
  }
  void set_tributacao_st_icms_90(core::v6::optional<tributacao_st_icms_90> value) {
    tributacao_st_icms_90_ = std::move(value);
  }
  const core::v6::optional<grupo_icms_desonerado>& get_grupo_icms_desonerado() const noexcept {
    return grupo_icms_desonerado_;
  }
  void set_grupo_icms_desonerado(core::v6::optional<grupo_icms_desonerado> value) {
    grupo_icms_desonerado_ = std::move(value);
  }

  friend bool operator==(const grupo_tributacao_icms_90& a, const grupo_tributacao_icms_90& b);

 private:
  origem_cst origem_mercadoria_{};
  cst cst_{};
  core::v6::optional<tributacao_normal_icms_90> tributacao_normal_icms_90_{};
  core::v6::optional<tributacao_st_icms_90> tributacao_st_icms_90_{};
  core::v6::optional<grupo_icms_desonerado> grupo_icms_desonerado_{};
};

}  // namespace velk::erp::v10::fiscal
