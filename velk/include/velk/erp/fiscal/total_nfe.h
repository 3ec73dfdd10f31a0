#pragma once

#include <utility>

#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"

namespace velk::erp::v10::fiscal {

// ICMS totals of a document (ICMSTot).
class total_nfe_icms {
 public:
  const core::v6::decimal& get_total_seguro() const noexcept { return total_seguro_; }
  void set_total_seguro(core::v6::decimal value) { total_seguro_ = std::move(value); }
  const core::v6::decimal& get_total_desonerado() const noexcept { return total_desonerado_; }
  void set_total_desonerado(core::v6::decimal value) { total_desonerado_ = std::move(value); }
  const core::v6::decimal& get_total_ipi() const noexcept { return total_ipi_; }
  void set_total_ipi(core::v6::decimal value) { total_ipi_ = std::move(value); }
  const core::v6::decimal& get_total_imposto_de_importacao() const noexcept { return total_imposto_de_importacao_; }
  void set_total_imposto_de_importacao(core::v6::decimal value) { total_imposto_de_importacao_ = std::move(value); }
  const core::v6::decimal& get_total_da_nota() const noexcept { return total_da_nota_; }
  void set_total_da_nota(core::v6::decimal value) { total_da_nota_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_total_dos_tributos_do_item() const noexcept {
    return total_dos_tributos_do_item_;
  }
  void set_total_dos_tributos_do_item(core::v6::optional<core::v6::decimal> value) {
    total_dos_tributos_do_item_ = std::move(value);
  }
  const core::v6::decimal& get_total_base_st() const noexcept { return total_base_st_; }
  void set_total_base_st(core::v6::decimal value) { total_base_st_ = std::move(value); }
  const core::v6::decimal& get_total_base_normal() const noexcept { return total_base_normal_; }
  void set_total_base_normal(core::v6::decimal value) { total_base_normal_ = std::move(value); }
  const core::v6::decimal& get_total_icms_normal() const noexcept { return total_icms_normal_; }
  void set_total_icms_normal(core::v6::decimal value) { total_icms_normal_ = std::move(value); }
  const core::v6::decimal& get_valor_total_dos_produtos_da_nota() const noexcept {
    return valor_total_dos_produtos_da_nota_;
  }
  void set_valor_total_dos_produtos_da_nota(core::v6::decimal value) {
    valor_total_dos_produtos_da_nota_ = std::move(value);
  }
  const core::v6::decimal& get_total_retido() const noexcept { return total_retido_; }
  void set_total_retido(core::v6::decimal value) { total_retido_ = std::move(value); }
  const core::v6::decimal& get_total_despesas_acessorias() const noexcept { return total_despesas_acessorias_; }
  void set_total_despesas_acessorias(core::v6::decimal value) { total_despesas_acessorias_ = std::move(value); }
  const core::v6::decimal& get_total_frete() const noexcept { return total_frete_; }
  void set_total_frete(core::v6::decimal value) { total_frete_ = std::move(value); }
  const core::v6::decimal& get_valor_total_do_desconto_da_nota() const noexcept {
    return valor_total_do_desconto_da_nota_;
  }
  void set_valor_total_do_desconto_da_nota(core::v6::decimal value) {
    valor_total_do_desconto_da_nota_ = std::move(value);
  }
  const core::v6::decimal& get_total_imposto_pis() const noexcept { return total_imposto_pis_; }
  void set_total_imposto_pis(core::v6::decimal value) { total_imposto_pis_ = std::move(value); }
  const core::v6::decimal& get_total_imposto_confins() const noexcept { return total_imposto_confins_; }
  void set_total_imposto_confins(core::v6::decimal value) { total_imposto_confins_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_total_fecop() const noexcept { return total_fecop_; }
  void set_total_fecop(core::v6::optional<core::v6::decimal> value) { total_fecop_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_total_icms_fcp() const noexcept { return total_icms_fcp_; }
  void set_total_icms_fcp(core::v6::optional<core::v6::decimal> value) { total_icms_fcp_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_total_icms_destino() const noexcept { return total_icms_destino_; }
  void set_total_icms_destino(core::v6::optional<core::v6::decimal> value) { total_icms_destino_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_total_icms_remetente() const noexcept {
    return total_icms_remetente_;
  }
  void set_total_icms_remetente(core::v6::optional<core::v6::decimal> value) {
    total_icms_remetente_ = std::move(value);
  }
  const core::v6::decimal& get_total_fcp() const noexcept { return total_fcp_; }
  void set_total_fcp(core::v6::decimal value) { total_fcp_ = std::move(value); }
  const core::v6::decimal& get_total_fcp_retido() const noexcept { return total_fcp_retido_; }
  void set_total_fcp_retido(core::v6::decimal value) { total_fcp_retido_ = std::move(value); }
  const core::v6::decimal& get_total_fcp_retido_anteriormente() const noexcept {
    return total_fcp_retido_anteriormente_;
  }
  void set_total_fcp_retido_anteriormente(core::v6::decimal value) {
    total_fcp_retido_anteriormente_ = std::move(value);
  }
  const core::v6::decimal& get_total_ipi_devolvido() const noexcept { return total_ipi_devolvido_; }
  void set_total_ipi_devolvido(core::v6::decimal value) { total_ipi_devolvido_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_total_quantidade_tributada_icms_monofasico() const noexcept {
    return total_quantidade_tributada_icms_monofasico_;
  }
  void set_total_quantidade_tributada_icms_monofasico(core::v6::optional<core::v6::decimal> value) {
    total_quantidade_tributada_icms_monofasico_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_total_icms_monofasico() const noexcept {
    return total_icms_monofasico_;
  }
  void set_total_icms_monofasico(core::v6::optional<core::v6::decimal> value) {
    total_icms_monofasico_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_total_quantidade_tributada_icms_monofasico_retencao()
      const noexcept {
    return total_quantidade_tributada_icms_monofasico_retencao_;
  }
  void set_total_quantidade_tributada_icms_monofasico_retencao(core::v6::optional<core::v6::decimal> value) {
    total_quantidade_tributada_icms_monofasico_retencao_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_total_icms_monofasico_retencao() const noexcept {
    return total_icms_monofasico_retencao_;
  }
  void set_total_icms_monofasico_retencao(core::v6::optional<core::v6::decimal> value) {
    total_icms_monofasico_retencao_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_total_quantidade_tributada_icms_monofasico_retido() const noexcept {
    return total_quantidade_tributada_icms_monofasico_retido_;
  }
  void set_total_quantidade_tributada_icms_monofasico_retido(core::v6::optional<core::v6::decimal> value) {
    total_quantidade_tributada_icms_monofasico_retido_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_total_icms_monofasico_retido() const noexcept {
    return total_icms_monofasico_retido_;
  }
  void set_total_icms_monofasico_retido(core::v6::optional<core::v6::decimal> value) {
    total_icms_monofasico_retido_ = std::move(value);
  }

  friend bool operator==(const total_nfe_icms& a, const total_nfe_icms& b);

 private:
  core::v6::decimal total_seguro_{};
  core::v6::decimal total_desonerado_{};
  core::v6::decimal total_ipi_{};
  core::v6::decimal total_imposto_de_importacao_{};
  core::v6::decimal total_da_nota_{};
  core::v6::optional<core::v6::decimal> total_dos_tributos_do_item_{};
  core::v6::decimal total_base_st_{};
  core::v6::decimal total_base_normal_{};
  core::v6::decimal total_icms_normal_{};
  core::v6::decimal valor_total_dos_produtos_da_nota_{};
  core::v6::decimal total_retido_{};
  core::v6::decimal total_despesas_acessorias_{};
  core::v6::decimal total_frete_{};
  core::v6::decimal valor_total_do_desconto_da_nota_{};
  core::v6::decimal total_imposto_pis_{};
  core::v6::decimal total_imposto_confins_{};
  core::v6::optional<core::v6::decimal> total_fecop_{};
  core::v6::optional<core::v6::decimal> total_icms_fcp_{};
  core::v6::optional<core::v6::decimal> total_icms_destino_{};
  core::v6::optional<core::v6::decimal> total_icms_remetente_{};
  core::v6::decimal total_fcp_{};
  core::v6::decimal total_fcp_retido_{};
  core::v6::decimal total_fcp_retido_anteriormente_{};
  core::v6::decimal total_ipi_devolvido_{};
  core::v6::optional<core::v6::decimal> total_quantidade_tributada_icms_monofasico_{};
  core::v6::optional<core::v6::decimal> total_icms_monofasico_{};
  core::v6::optional<core::v6::decimal> total_quantidade_tributada_icms_monofasico_retencao_{};
  core::v6::optional<core::v6::decimal> total_icms_monofasico_retencao_{};
  core::v6::optional<core::v6::decimal> total_quantidade_tributada_icms_monofasico_retido_{};
  core::v6::optional<core::v6::decimal> total_icms_monofasico_retido_{};
};

// ISSQN totals of the services of a document (ISSQNtot).
class total_nfe_issqn {
 public:
  const core::v6::optional<core::v6::decimal>& get_valor_servico() const noexcept { return valor_servico_; }
  void set_valor_servico(core::v6::optional<core::v6::decimal> value) { valor_servico_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_base_calculo() const noexcept { return valor_base_calculo_; }
  void set_valor_base_calculo(core::v6::optional<core::v6::decimal> value) { valor_base_calculo_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_iss() const noexcept { return valor_iss_; }
  void set_valor_iss(core::v6::optional<core::v6::decimal> value) { valor_iss_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_pis() const noexcept { return valor_pis_; }
  void set_valor_pis(core::v6::optional<core::v6::decimal> value) { valor_pis_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_cofins() const noexcept { return valor_cofins_; }
  void set_valor_cofins(core::v6::optional<core::v6::decimal> value) { valor_cofins_ = std::move(value); }
  const core::v6::date& get_data_prestacao_servico() const noexcept { return data_prestacao_servico_; }
  void set_data_prestacao_servico(core::v6::date value) { data_prestacao_servico_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_iss_retido() const noexcept { return valor_iss_retido_; }
  void set_valor_iss_retido(core::v6::optional<core::v6::decimal> value) { valor_iss_retido_ = std::move(value); }

  friend bool operator==(const total_nfe_issqn& a, const total_nfe_issqn& b);

 private:
  core::v6::optional<core::v6::decimal> valor_servico_{};
  core::v6::optional<core::v6::decimal> valor_base_calculo_{};
  core::v6::optional<core::v6::decimal> valor_iss_{};
  core::v6::optional<core::v6::decimal> valor_pis_{};
  core::v6::optional<core::v6::decimal> valor_cofins_{};
  core::v6::date data_prestacao_servico_{};
  core::v6::optional<core::v6::decimal> valor_iss_retido_{};
};

// Withheld federal taxes (retTrib).
class total_nfe_retencao_tributos {
 public:
  const core::v6::optional<core::v6::decimal>& get_valor_pis_retido() const noexcept { return valor_pis_retido_; }
  void set_valor_pis_retido(core::v6::optional<core::v6::decimal> value) { valor_pis_retido_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_cofins_retido() const noexcept { return valor_cofins_retido_; }
  void set_valor_cofins_retido(core::v6::optional<core::v6::decimal> value) { valor_cofins_retido_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_csll_retido() const noexcept { return valor_csll_retido_; }
  void set_valor_csll_retido(core::v6::optional<core::v6::decimal> value) { valor_csll_retido_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_base_calculo_irrf() const noexcept {
    return valor_base_calculo_irrf_;
  }
  void set_valor_base_calculo_irrf(core::v6::optional<core::v6::decimal> value) {
    valor_base_calculo_irrf_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_irrf() const noexcept { return valor_irrf_; }
  void set_valor_irrf(core::v6::optional<core::v6::decimal> value) { valor_irrf_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_retencao_previdencia() const noexcept {
    return valor_bc_retencao_previdencia_;
  }
  void set_valor_bc_retencao_previdencia(core::v6::optional<core::v6::decimal> value) {
    valor_bc_retencao_previdencia_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_retencao_previdencia() const noexcept {
    return valor_retencao_previdencia_;
  }
  void set_valor_retencao_previdencia(core::v6::optional<core::v6::decimal> value) {
    valor_retencao_previdencia_ = std::move(value);
  }

  friend bool operator==(const total_nfe_retencao_tributos& a, const total_nfe_retencao_tributos& b);

 private:
  core::v6::optional<core::v6::decimal> valor_pis_retido_{};
  core::v6::optional<core::v6::decimal> valor_cofins_retido_{};
  core::v6::optional<core::v6::decimal> valor_csll_retido_{};
  core::v6::optional<core::v6::decimal> valor_base_calculo_irrf_{};
  core::v6::optional<core::v6::decimal> valor_irrf_{};
  core::v6::optional<core::v6::decimal> valor_bc_retencao_previdencia_{};
  core::v6::optional<core::v6::decimal> valor_retencao_previdencia_{};
};

// State IBS totals.
class total_grupo_ibs_uf {
 public:
  const core::v6::decimal& get_total_diferimento() const noexcept { return total_diferimento_; }
  void set_total_diferimento(core::v6::decimal value) { total_diferimento_ = std::move(value); }
  const core::v6::decimal& get_total_devolucao() const noexcept { return total_devolucao_; }
  void set_total_devolucao(core::v6::decimal value) { total_devolucao_ = std::move(value); }
  const core::v6::decimal& get_total() const noexcept { return total_; }
  void set_total(core::v6::decimal value) { total_ = std::move(value); }

  friend bool operator==(const total_grupo_ibs_uf& a, const total_grupo_ibs_uf& b);

 private:
  core::v6::decimal total_diferimento_{};
  core::v6::decimal total_devolucao_{};
  core::v6::decimal total_{};
};

// Municipal IBS totals.
class total_grupo_ibs_municipio {
 public:
  const core::v6::decimal& get_total_diferimento() const noexcept { return total_diferimento_; }
  void set_total_diferimento(core::v6::decimal value) { total_diferimento_ = std::move(value); }
  const core::v6::decimal& get_total_devolucao() const noexcept { return total_devolucao_; }
  void set_total_devolucao(core::v6::decimal value) { total_devolucao_ = std::move(value); }
  const core::v6::decimal& get_total() const noexcept { return total_; }
  void set_total(core::v6::decimal value) { total_ = std::move(value); }

  friend bool operator==(const total_grupo_ibs_municipio& a, const total_grupo_ibs_municipio& b);

 private:
  core::v6::decimal total_diferimento_{};
  core::v6::decimal total_devolucao_{};
  core::v6::decimal total_{};
};

// IBS totals.
class total_grupo_ibs {
 public:
  const total_grupo_ibs_uf& get_total_grupo_ibs_uf() const noexcept { return total_grupo_ibs_uf_; }
  void set_total_grupo_ibs_uf(total_grupo_ibs_uf value) { total_grupo_ibs_uf_ = std::move(value); }
  const total_grupo_ibs_municipio& get_total_grupo_ibs_municipio() const noexcept { return total_grupo_ibs_municipio_; }
  void set_total_grupo_ibs_municipio(total_grupo_ibs_municipio value) { total_grupo_ibs_municipio_ = std::move(value); }
  const core::v6::decimal& get_total_ibs() const noexcept { return total_ibs_; }
  void set_total_ibs(core::v6::decimal value) { total_ibs_ = std::move(value); }
  const core::v6::decimal& get_total_cred_pres() const noexcept { return total_cred_pres_; }
  void set_total_cred_pres(core::v6::decimal value) { total_cred_pres_ = std::move(value); }
  const core::v6::decimal& get_total_cred_pres_sus() const noexcept { return total_cred_pres_sus_; }
  void set_total_cred_pres_sus(core::v6::decimal value) { total_cred_pres_sus_ = std::move(value); }

  friend bool operator==(const total_grupo_ibs& a, const total_grupo_ibs& b);

 private:
  total_grupo_ibs_uf total_grupo_ibs_uf_{};
  total_grupo_ibs_municipio total_grupo_ibs_municipio_{};
  core::v6::decimal total_ibs_{};
  core::v6::decimal total_cred_pres_{};
  core::v6::decimal total_cred_pres_sus_{};
};

// CBS totals.
class total_grupo_cbs {
 public:
  const core::v6::decimal& get_total_diferimento() const noexcept { return total_diferimento_; }
  void set_total_diferimento(core::v6::decimal value) { total_diferimento_ = std::move(value); }
  const core::v6::decimal& get_total_devolucao_tributos() const noexcept { return total_devolucao_tributos_; }
  void set_total_devolucao_tributos(core::v6::decimal value) { total_devolucao_tributos_ = std::move(value); }
  const core::v6::decimal& get_total_cbs() const noexcept { return total_cbs_; }
  void set_total_cbs(core::v6::decimal value) { total_cbs_ = std::move(value); }
  const core::v6::decimal& get_total_cred_pres() const noexcept { return total_cred_pres_; }
  void set_total_cred_pres(core::v6::decimal value) { total_cred_pres_ = std::move(value); }
  const core::v6::decimal& get_total_cred_pres_sus() const noexcept { return total_cred_pres_sus_; }
  void set_total_cred_pres_sus(core::v6::decimal value) { total_cred_pres_sus_ = std::move(value); }

  friend bool operator==(const total_grupo_cbs& a, const total_grupo_cbs& b);

 private:
  core::v6::decimal total_diferimento_{};
  core::v6::decimal total_devolucao_tributos_{};
  core::v6::decimal total_cbs_{};
  core::v6::decimal total_cred_pres_{};
  core::v6::decimal total_cred_pres_sus_{};
};

// IBS/CBS totals (IBSCBSTot).
class total_ibs_cbs {
 public:
  const core::v6::decimal& get_total_bc_ibs_cbs() const noexcept { return total_bc_ibs_cbs_; }
  void set_total_bc_ibs_cbs(core::v6::decimal value) { total_bc_ibs_cbs_ = std::move(value); }
  const core::v6::optional<total_grupo_ibs>& get_total_grupo_ibs() const noexcept { return total_grupo_ibs_; }
  void set_total_grupo_ibs(core::v6::optional<total_grupo_ibs> value) { total_grupo_ibs_ = std::move(value); }
  const core::v6::optional<total_grupo_cbs>& get_total_grupo_cbs() const noexcept { return total_grupo_cbs_; }
  void set_total_grupo_cbs(core::v6::optional<total_grupo_cbs> value) { total_grupo_cbs_ = std::move(value); }

  friend bool operator==(const total_ibs_cbs& a, const total_ibs_cbs& b);

 private:
  core::v6::decimal total_bc_ibs_cbs_{};
  core::v6::optional<total_grupo_ibs> total_grupo_ibs_{};
  core::v6::optional<total_grupo_cbs> total_grupo_cbs_{};
};

// Totals of a document (total).
class total_nfe {
 public:
  const total_nfe_icms& get_total_icms() const noexcept { return total_icms_; }
  void set_total_icms(total_nfe_icms value) { total_icms_ = std::move(value); }
  const core::v6::optional<total_nfe_issqn>& get_total_issqn() const noexcept { return total_issqn_; }
  void set_total_issqn(core::v6::optional<total_nfe_issqn> value) { total_issqn_ = std::move(value); }
  const core::v6::optional<total_nfe_retencao_tributos>& get_total_nfe_retencao_tributos() const noexcept {
    return total_nfe_retencao_tributos_;
  }
  void set_total_nfe_retencao_tributos(core::v6::optional<total_nfe_retencao_tributos> value) {
    total_nfe_retencao_tributos_ = std::move(value);
  }
  const core::v6::optional<total_ibs_cbs>& get_total_ibs_cbs() const noexcept { return total_ibs_cbs_; }
  void set_total_ibs_cbs(core::v6::optional<total_ibs_cbs> value) { total_ibs_cbs_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_total_nfe_geral() const noexcept { return total_nfe_geral_; }
  void set_total_nfe_geral(core::v6::optional<core::v6::decimal> value) { total_nfe_geral_ = std::move(value); }

  friend bool operator==(const total_nfe& a, const total_nfe& b);

 private:
  total_nfe_icms total_icms_{};
  core::v6::optional<total_nfe_issqn> total_issqn_{};
  core::v6::optional<total_nfe_retencao_tributos> total_nfe_retencao_tributos_{};
  core::v6::optional<total_ibs_cbs> total_ibs_cbs_{};
  core::v6::optional<core::v6::decimal> total_nfe_geral_{};
};

}  // namespace velk::erp::v10::fiscal
