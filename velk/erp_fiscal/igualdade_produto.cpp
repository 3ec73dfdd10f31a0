// Member-wise equality of the fiscal model (the item and its tax groups), kept out of the
// headers so that the comparisons of the large variants are instantiated once.
#include "velk/erp/fiscal/produto.h"

#include "igualdade.h"

namespace velk::erp::v10::fiscal {

bool operator==(const grupo_fcp& a, const grupo_fcp& b) {
  return detail::igual(a.valor_bc_, b.valor_bc_) && detail::igual(a.percentual_, b.percentual_) &&
         detail::igual(a.valor_, b.valor_);
}

bool operator==(const grupo_fcp_st_retido& a, const grupo_fcp_st_retido& b) {
  return detail::igual(a.valor_bc_, b.valor_bc_) && detail::igual(a.percentual_, b.percentual_) &&
         detail::igual(a.valor_, b.valor_);
}

bool operator==(const grupo_fcp_st_retido_anteriormente& a, const grupo_fcp_st_retido_anteriormente& b) {
  return detail::igual(a.valor_bc_, b.valor_bc_) && detail::igual(a.percentual_, b.percentual_) &&
         detail::igual(a.valor_, b.valor_);
}

bool operator==(const grupo_icms_desonerado& a, const grupo_icms_desonerado& b) {
  return detail::igual(a.motivo_, b.motivo_) && detail::igual(a.valor_icms_desonerado_, b.valor_icms_desonerado_) &&
         detail::igual(a.indicador_deducao_, b.indicador_deducao_);
}

bool operator==(const informacoes_icms_efetivo& a, const informacoes_icms_efetivo& b) {
  return detail::igual(a.percentual_reducao_bc_, b.percentual_reducao_bc_) && detail::igual(a.valor_bc_, b.valor_bc_) &&
         detail::igual(a.aliquota_, b.aliquota_) && detail::igual(a.valor_, b.valor_);
}

bool operator==(const grupo_icms_st_retido& a, const grupo_icms_st_retido& b) {
  return detail::igual(a.valor_bc_icms_retido_, b.valor_bc_icms_retido_) &&
         detail::igual(a.aliquota_suportada_consumidor_final_, b.aliquota_suportada_consumidor_final_) &&
         detail::igual(a.valor_icms_st_retido_, b.valor_icms_st_retido_) &&
         detail::igual(a.valor_icms_proprio_substituto_, b.valor_icms_proprio_substituto_);
}

bool operator==(const grupo_tributacao_icms_00& a, const grupo_tributacao_icms_00& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.modalidade_bc_icms_, b.modalidade_bc_icms_) &&
         detail::igual(a.valor_bc_icms_, b.valor_bc_icms_) && detail::igual(a.aliquota_icms_, b.aliquota_icms_) &&
         detail::igual(a.valor_icms_, b.valor_icms_) && detail::igual(a.fcp_, b.fcp_);
}

bool operator==(const grupo_tributacao_icms_10& a, const grupo_tributacao_icms_10& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.modalidade_bc_icms_, b.modalidade_bc_icms_) &&
         detail::igual(a.valor_bc_icms_, b.valor_bc_icms_) && detail::igual(a.aliquota_icms_, b.aliquota_icms_) &&
         detail::igual(a.valor_icms_, b.valor_icms_) &&
         detail::igual(a.modalidade_bc_icms_st_, b.modalidade_bc_icms_st_) &&
         detail::igual(a.percentual_margem_valor_adicionado_icms_st_, b.percentual_margem_valor_adicionado_icms_st_) &&
         detail::igual(a.percentual_reducao_bc_icms_st_, b.percentual_reducao_bc_icms_st_) &&
         detail::igual(a.valor_bc_icms_st_, b.valor_bc_icms_st_) &&
         detail::igual(a.aliquota_icms_st_, b.aliquota_icms_st_) && detail::igual(a.valor_icms_st_, b.valor_icms_st_) &&
         detail::igual(a.fcp_, b.fcp_) && detail::igual(a.fcp_st_retido_, b.fcp_st_retido_);
}

bool operator==(const grupo_tributacao_icms_20& a, const grupo_tributacao_icms_20& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.modalidade_bc_icms_, b.modalidade_bc_icms_) &&
         detail::igual(a.percentual_reducao_bc_icms_, b.percentual_reducao_bc_icms_) &&
         detail::igual(a.valor_bc_icms_, b.valor_bc_icms_) && detail::igual(a.aliquota_icms_, b.aliquota_icms_) &&
         detail::igual(a.valor_icms_, b.valor_icms_) && detail::igual(a.fcp_, b.fcp_) &&
         detail::igual(a.grupo_icms_desonerado_, b.grupo_icms_desonerado_);
}

bool operator==(const grupo_tributacao_icms_30& a, const grupo_tributacao_icms_30& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.modalidade_bc_icms_st_, b.modalidade_bc_icms_st_) &&
         detail::igual(a.percentual_margem_valor_adicionado_icms_st_, b.percentual_margem_valor_adicionado_icms_st_) &&
         detail::igual(a.percentual_reducao_bc_icms_st_, b.percentual_reducao_bc_icms_st_) &&
         detail::igual(a.valor_bc_icms_st_, b.valor_bc_icms_st_) &&
         detail::igual(a.aliquota_icms_st_, b.aliquota_icms_st_) && detail::igual(a.valor_icms_st_, b.valor_icms_st_) &&
         detail::igual(a.fcp_st_retido_, b.fcp_st_retido_) &&
         detail::igual(a.grupo_icms_desonerado_, b.grupo_icms_desonerado_);
}

bool operator==(const grupo_tributacao_icms_40& a, const grupo_tributacao_icms_40& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.grupo_icms_desonerado_, b.grupo_icms_desonerado_);
}

bool operator==(const grupo_tributacao_icms_51& a, const grupo_tributacao_icms_51& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.modalidade_bc_icms_, b.modalidade_bc_icms_) &&
         detail::igual(a.percentual_reducao_bc_icms_, b.percentual_reducao_bc_icms_) &&
         detail::igual(a.valor_bc_icms_, b.valor_bc_icms_) && detail::igual(a.aliquota_icms_, b.aliquota_icms_) &&
         detail::igual(a.valor_icms_operacao_, b.valor_icms_operacao_) &&
         detail::igual(a.percentual_diferimento_, b.percentual_diferimento_) &&
         detail::igual(a.valor_icms_diferido_, b.valor_icms_diferido_) && detail::igual(a.valor_icms_, b.valor_icms_) &&
         detail::igual(a.fcp_, b.fcp_) &&
         detail::igual(a.codigo_beneficio_fiscal_reducao_bc_icms_, b.codigo_beneficio_fiscal_reducao_bc_icms_);
}

bool operator==(const grupo_tributacao_icms_60& a, const grupo_tributacao_icms_60& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.icms_st_retido_, b.icms_st_retido_) &&
         detail::igual(a.fcp_st_retido_anteriormente_, b.fcp_st_retido_anteriormente_) &&
         detail::igual(a.informacoes_icms_efetivo_, b.informacoes_icms_efetivo_);
}

bool operator==(const grupo_tributacao_icms_70& a, const grupo_tributacao_icms_70& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.modalidade_bc_icms_, b.modalidade_bc_icms_) &&
         detail::igual(a.percentual_reducao_bc_icms_, b.percentual_reducao_bc_icms_) &&
         detail::igual(a.valor_bc_icms_, b.valor_bc_icms_) && detail::igual(a.aliquota_icms_, b.aliquota_icms_) &&
         detail::igual(a.valor_icms_, b.valor_icms_) &&
         detail::igual(a.modalidade_bc_icms_st_, b.modalidade_bc_icms_st_) &&
         detail::igual(a.percentual_margem_valor_adicionado_icms_st_, b.percentual_margem_valor_adicionado_icms_st_) &&
         detail::igual(a.percentual_reducao_bc_icms_st_, b.percentual_reducao_bc_icms_st_) &&
         detail::igual(a.valor_bc_icms_st_, b.valor_bc_icms_st_) &&
         detail::igual(a.aliquota_icms_st_, b.aliquota_icms_st_) && detail::igual(a.valor_icms_st_, b.valor_icms_st_) &&
         detail::igual(a.fcp_, b.fcp_) && detail::igual(a.fcp_st_retido_, b.fcp_st_retido_) &&
         detail::igual(a.grupo_icms_desonerado_, b.grupo_icms_desonerado_);
}

bool operator==(const tributacao_normal_icms_90& a, const tributacao_normal_icms_90& b) {
  return detail::igual(a.modalidade_bc_icms_, b.modalidade_bc_icms_) &&
         detail::igual(a.percentual_reducao_bc_icms_, b.percentual_reducao_bc_icms_) &&
         detail::igual(a.valor_bc_icms_, b.valor_bc_icms_) && detail::igual(a.aliquota_icms_, b.aliquota_icms_) &&
         detail::igual(a.valor_icms_, b.valor_icms_) && detail::igual(a.fcp_, b.fcp_);
}

bool operator==(const tributacao_st_icms_90& a, const tributacao_st_icms_90& b) {
  return detail::igual(a.modalidade_bc_icms_st_, b.modalidade_bc_icms_st_) &&
         detail::igual(a.percentual_margem_valor_adicionado_icms_st_, b.percentual_margem_valor_adicionado_icms_st_) &&
         detail::igual(a.percentual_reducao_bc_icms_st_, b.percentual_reducao_bc_icms_st_) &&
         detail::igual(a.valor_bc_icms_st_, b.valor_bc_icms_st_) &&
         detail::igual(a.aliquota_icms_st_, b.aliquota_icms_st_) && detail::igual(a.valor_icms_st_, b.valor_icms_st_) &&
         detail::igual(a.fcp_st_retido_, b.fcp_st_retido_);
}

bool operator==(const grupo_tributacao_icms_90& a, const grupo_tributacao_icms_90& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.tributacao_normal_icms_90_, b.tributacao_normal_icms_90_) &&
         detail::igual(a.tributacao_st_icms_90_, b.tributacao_st_icms_90_) &&
         detail::igual(a.grupo_icms_desonerado_, b.grupo_icms_desonerado_);
}

bool operator==(const grupo_tributacao_icms_101& a, const grupo_tributacao_icms_101& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.csosn_, b.csosn_) &&
         detail::igual(a.aliquota_de_credito_sn_, b.aliquota_de_credito_sn_) &&
         detail::igual(a.valor_de_credito_sn_, b.valor_de_credito_sn_);
}

bool operator==(const grupo_tributacao_icms_102& a, const grupo_tributacao_icms_102& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.csosn_, b.csosn_);
}

bool operator==(const grupo_tributacao_icms_201& a, const grupo_tributacao_icms_201& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.csosn_, b.csosn_) &&
         detail::igual(a.modalidade_bc_icms_st_, b.modalidade_bc_icms_st_) &&
         detail::igual(a.percentual_margem_valor_adicionado_icms_st_, b.percentual_margem_valor_adicionado_icms_st_) &&
         detail::igual(a.percentual_reducao_bc_icms_st_, b.percentual_reducao_bc_icms_st_) &&
         detail::igual(a.valor_bc_icms_st_, b.valor_bc_icms_st_) &&
         detail::igual(a.aliquota_icms_st_, b.aliquota_icms_st_) && detail::igual(a.valor_icms_st_, b.valor_icms_st_) &&
         detail::igual(a.aliquota_de_credito_sn_, b.aliquota_de_credito_sn_) &&
         detail::igual(a.valor_de_credito_sn_, b.valor_de_credito_sn_) &&
         detail::igual(a.fcp_st_retido_, b.fcp_st_retido_);
}

bool operator==(const grupo_tributacao_icms_202& a, const grupo_tributacao_icms_202& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.csosn_, b.csosn_) &&
         detail::igual(a.modalidade_bc_icms_st_, b.modalidade_bc_icms_st_) &&
         detail::igual(a.percentual_margem_valor_adicionado_icms_st_, b.percentual_margem_valor_adicionado_icms_st_) &&
         detail::igual(a.percentual_reducao_bc_icms_st_, b.percentual_reducao_bc_icms_st_) &&
         detail::igual(a.valor_bc_icms_st_, b.valor_bc_icms_st_) &&
         detail::igual(a.aliquota_icms_st_, b.aliquota_icms_st_) && detail::igual(a.valor_icms_st_, b.valor_icms_st_) &&
         detail::igual(a.fcp_st_retido_, b.fcp_st_retido_);
}

bool operator==(const grupo_tributacao_icms_500& a, const grupo_tributacao_icms_500& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.csosn_, b.csosn_) &&
         detail::igual(a.icms_st_retido_, b.icms_st_retido_) &&
         detail::igual(a.fcp_st_retido_anteriormente_, b.fcp_st_retido_anteriormente_) &&
         detail::igual(a.informacoes_icms_efetivo_, b.informacoes_icms_efetivo_);
}

bool operator==(const tributacao_normal_icms_900& a, const tributacao_normal_icms_900& b) {
  return detail::igual(a.modalidade_bc_icms_, b.modalidade_bc_icms_) &&
         detail::igual(a.percentual_reducao_bc_icms_, b.percentual_reducao_bc_icms_) &&
         detail::igual(a.valor_bc_icms_, b.valor_bc_icms_) && detail::igual(a.aliquota_icms_, b.aliquota_icms_) &&
         detail::igual(a.valor_icms_, b.valor_icms_);
}

bool operator==(const tributacao_st_icms_900& a, const tributacao_st_icms_900& b) {
  return detail::igual(a.modalidade_bc_icms_st_, b.modalidade_bc_icms_st_) &&
         detail::igual(a.percentual_margem_valor_adicionado_icms_st_, b.percentual_margem_valor_adicionado_icms_st_) &&
         detail::igual(a.percentual_reducao_bc_icms_st_, b.percentual_reducao_bc_icms_st_) &&
         detail::igual(a.valor_bc_icms_st_, b.valor_bc_icms_st_) &&
         detail::igual(a.aliquota_icms_st_, b.aliquota_icms_st_) && detail::igual(a.valor_icms_st_, b.valor_icms_st_) &&
         detail::igual(a.fcp_st_retido_, b.fcp_st_retido_);
}

bool operator==(const tributacao_credito_sn_icms_900& a, const tributacao_credito_sn_icms_900& b) {
  return detail::igual(a.aliquota_de_credito_sn_, b.aliquota_de_credito_sn_) &&
         detail::igual(a.valor_de_credito_sn_, b.valor_de_credito_sn_);
}

bool operator==(const grupo_tributacao_icms_900& a, const grupo_tributacao_icms_900& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.csosn_, b.csosn_) &&
         detail::igual(a.tributacao_normal_icms_900_, b.tributacao_normal_icms_900_) &&
         detail::igual(a.tributacao_st_icms_900_, b.tributacao_st_icms_900_) &&
         detail::igual(a.tributacao_credito_sn_icms_900_, b.tributacao_credito_sn_icms_900_);
}

bool operator==(const grupo_repasse_icms_st& a, const grupo_repasse_icms_st& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) &&
         detail::igual(a.tributacao_icms_, b.tributacao_icms_) &&
         detail::igual(a.valor_bc_icms_st_retido_, b.valor_bc_icms_st_retido_) &&
         detail::igual(a.valor_icms_st_retido_, b.valor_icms_st_retido_) &&
         detail::igual(a.valor_bc_icms_st_destino_, b.valor_bc_icms_st_destino_) &&
         detail::igual(a.valor_icms_st_destino_, b.valor_icms_st_destino_);
}

bool operator==(const grupo_tributacao_icms_02& a, const grupo_tributacao_icms_02& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.quantidade_tributada_, b.quantidade_tributada_) &&
         detail::igual(a.aliquota_ad_rem_, b.aliquota_ad_rem_) && detail::igual(a.valor_icms_, b.valor_icms_);
}

bool operator==(const grupo_reducao_ad_rem& a, const grupo_reducao_ad_rem& b) {
  return detail::igual(a.percentual_reducao_, b.percentual_reducao_) && detail::igual(a.motivo_, b.motivo_);
}

bool operator==(const grupo_tributacao_icms_15& a, const grupo_tributacao_icms_15& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.quantidade_tributada_, b.quantidade_tributada_) &&
         detail::igual(a.aliquota_ad_rem_, b.aliquota_ad_rem_) && detail::igual(a.valor_icms_, b.valor_icms_) &&
         detail::igual(a.quantidade_tributada_retencao_, b.quantidade_tributada_retencao_) &&
         detail::igual(a.aliquota_ad_rem_retencao_, b.aliquota_ad_rem_retencao_) &&
         detail::igual(a.valor_icms_retencao_, b.valor_icms_retencao_) &&
         detail::igual(a.reducao_ad_rem_, b.reducao_ad_rem_);
}

bool operator==(const grupo_tributacao_icms_53& a, const grupo_tributacao_icms_53& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.quantidade_tributada_diferida_, b.quantidade_tributada_diferida_) &&
         detail::igual(a.aliquota_ad_rem_diferido_, b.aliquota_ad_rem_diferido_) &&
         detail::igual(a.valor_icms_diferido_, b.valor_icms_diferido_);
}

bool operator==(const grupo_tributacao_icms_61& a, const grupo_tributacao_icms_61& b) {
  return detail::igual(a.origem_mercadoria_, b.origem_mercadoria_) && detail::igual(a.cst_, b.cst_) &&
         detail::igual(a.quantidade_tributada_retida_, b.quantidade_tributada_retida_) &&
         detail::igual(a.aliquota_ad_rem_retido_, b.aliquota_ad_rem_retido_) &&
         detail::igual(a.valor_icms_retido_, b.valor_icms_retido_);
}

bool operator==(const issqn& a, const issqn& b) {
  return detail::igual(a.valor_bc_, b.valor_bc_) && detail::igual(a.valor_aliquota_, b.valor_aliquota_) &&
         detail::igual(a.valor_issqn_, b.valor_issqn_) &&
         detail::igual(a.codigo_municio_de_ocorrencia_, b.codigo_municio_de_ocorrencia_) &&
         detail::igual(a.item_list_servicos_, b.item_list_servicos_) &&
         detail::igual(a.valor_retencao_iss_, b.valor_retencao_iss_) &&
         detail::igual(a.indicador_iss_, b.indicador_iss_) &&
         detail::igual(a.indicador_incentivo_, b.indicador_incentivo_);
}

bool operator==(const tributacao_ipi_calculo_aliquota& a, const tributacao_ipi_calculo_aliquota& b) {
  return detail::igual(a.valor_bc_ipi_, b.valor_bc_ipi_) && detail::igual(a.aliquota_ipi_, b.aliquota_ipi_);
}

bool operator==(const tributacao_ipi_calculo_valor& a, const tributacao_ipi_calculo_valor& b) {
  return detail::igual(a.valor_unidade_tributavel_, b.valor_unidade_tributavel_);
}

bool operator==(const tributacao_ipi& a, const tributacao_ipi& b) {
  return detail::igual(a.classe_enquadramento_ipi_cigarros_bebidas_, b.classe_enquadramento_ipi_cigarros_bebidas_) &&
         detail::igual(a.cnpj_produtor_, b.cnpj_produtor_) &&
         detail::igual(a.codigo_selo_controle_ipi_, b.codigo_selo_controle_ipi_) &&
         detail::igual(a.quantidade_selo_controle_, b.quantidade_selo_controle_) &&
         detail::igual(a.classe_enquadramento_ipi_, b.classe_enquadramento_ipi_) &&
         detail::igual(a.cst_ipi_, b.cst_ipi_) &&
         detail::igual(a.tributacao_ipi_calculo_aliquota_, b.tributacao_ipi_calculo_aliquota_) &&
         detail::igual(a.tributacao_ipi_calculo_valor_, b.tributacao_ipi_calculo_valor_) &&
         detail::igual(a.valor_ipi_, b.valor_ipi_) &&
         detail::igual(a.codigo_enquadramento_ipi_, b.codigo_enquadramento_ipi_);
}

bool operator==(const grupo_tributacao_pis_aliquota& a, const grupo_tributacao_pis_aliquota& b) {
  return detail::igual(a.cst_pis_, b.cst_pis_) && detail::igual(a.valor_bc_pis_, b.valor_bc_pis_) &&
         detail::igual(a.percentual_aliquota_pis_, b.percentual_aliquota_pis_) &&
         detail::igual(a.valor_pis_, b.valor_pis_);
}

bool operator==(const grupo_tributacao_pis_nt& a, const grupo_tributacao_pis_nt& b) {
  return detail::igual(a.cst_pis_, b.cst_pis_);
}

bool operator==(const grupo_tributacao_pis_outros& a, const grupo_tributacao_pis_outros& b) {
  return detail::igual(a.cst_pis_, b.cst_pis_) && detail::igual(a.valor_bc_pis_, b.valor_bc_pis_) &&
         detail::igual(a.percentual_aliquota_pis_, b.percentual_aliquota_pis_) &&
         detail::igual(a.valor_pis_, b.valor_pis_);
}

bool operator==(const grupo_tributacao_cofins_aliquota& a, const grupo_tributacao_cofins_aliquota& b) {
  return detail::igual(a.cst_cofins_, b.cst_cofins_) && detail::igual(a.valor_bc_cofins_, b.valor_bc_cofins_) &&
         detail::igual(a.percentual_aliquota_cofins_, b.percentual_aliquota_cofins_) &&
         detail::igual(a.valor_cofins_, b.valor_cofins_);
}

bool operator==(const grupo_tributacao_cofins_nt& a, const grupo_tributacao_cofins_nt& b) {
  return detail::igual(a.cst_cofins_, b.cst_cofins_);
}

bool operator==(const grupo_tributacao_cofins_outros& a, const grupo_tributacao_cofins_outros& b) {
  return detail::igual(a.cst_cofins_, b.cst_cofins_) && detail::igual(a.valor_bc_cofins_, b.valor_bc_cofins_) &&
         detail::igual(a.percentual_aliquota_cofins_, b.percentual_aliquota_cofins_) &&
         detail::igual(a.valor_cofins_, b.valor_cofins_);
}

bool operator==(const tributacao_pis_cofins& a, const tributacao_pis_cofins& b) {
  return detail::igual(a.grupo_tributacao_pis_, b.grupo_tributacao_pis_) &&
         detail::igual(a.grupo_tributacao_cofins_, b.grupo_tributacao_cofins_);
}

bool operator==(const tributacao_icms_uf_destino& a, const tributacao_icms_uf_destino& b) {
  return detail::igual(a.valor_bc_, b.valor_bc_) &&
         detail::igual(a.percentual_fundo_combate_pobreza_, b.percentual_fundo_combate_pobreza_) &&
         detail::igual(a.aliquota_interna_, b.aliquota_interna_) &&
         detail::igual(a.aliquota_interestadual_, b.aliquota_interestadual_) &&
         detail::igual(a.percentual_partilha_, b.percentual_partilha_) &&
         detail::igual(a.valor_icms_fundo_combate_pobreza_, b.valor_icms_fundo_combate_pobreza_) &&
         detail::igual(a.valor_icms_uf_destino_, b.valor_icms_uf_destino_) &&
         detail::igual(a.valor_icms_uf_remetente_, b.valor_icms_uf_remetente_) &&
         detail::igual(a.valor_bc_fcp_, b.valor_bc_fcp_);
}

bool operator==(const tributacao_imposto_importacao& a, const tributacao_imposto_importacao& b) {
  return detail::igual(a.valor_bc_imposto_importacao_, b.valor_bc_imposto_importacao_) &&
         detail::igual(a.valor_despesas_aduaneiras_, b.valor_despesas_aduaneiras_) &&
         detail::igual(a.valor_imposto_importacao_, b.valor_imposto_importacao_) &&
         detail::igual(a.valor_imposto_operacoes_financeiras_, b.valor_imposto_operacoes_financeiras_);
}

bool operator==(const ipi_devolvido& a, const ipi_devolvido& b) { return detail::igual(a.valor_, b.valor_); }

bool operator==(const tributos_devolvidos& a, const tributos_devolvidos& b) {
  return detail::igual(a.percentual_, b.percentual_) && detail::igual(a.ipi_, b.ipi_);
}

bool operator==(const adicao& a, const adicao& b) {
  return detail::igual(a.numero_adicao_, b.numero_adicao_) &&
         detail::igual(a.numero_sequencial_da_adicao_, b.numero_sequencial_da_adicao_) &&
         detail::igual(a.codigo_fabricante_estrangeiro_, b.codigo_fabricante_estrangeiro_) &&
         detail::igual(a.valor_desconto_, b.valor_desconto_) &&
         detail::igual(a.ato_concessorio_drawback_, b.ato_concessorio_drawback_);
}

bool operator==(const declaracao_importacao& a, const declaracao_importacao& b) {
  return detail::igual(a.numero_documento_importacao_, b.numero_documento_importacao_) &&
         detail::igual(a.data_registro_, b.data_registro_) &&
         detail::igual(a.local_desembaraco_, b.local_desembaraco_) &&
         detail::igual(a.uf_desembaraco_, b.uf_desembaraco_) &&
         detail::igual(a.data_desembaraco_, b.data_desembaraco_) &&
         detail::igual(a.via_transporte_, b.via_transporte_) && detail::igual(a.valor_afrmm_, b.valor_afrmm_) &&
         detail::igual(a.forma_intermedio_importacao_, b.forma_intermedio_importacao_) &&
         detail::igual(a.documento_importador_, b.documento_importador_) &&
         detail::igual(a.uf_importador_, b.uf_importador_) &&
         detail::igual(a.codigo_exportador_, b.codigo_exportador_) && detail::igual(a.adicoes_, b.adicoes_);
}

bool operator==(const informacoes_combustivel_glp& a, const informacoes_combustivel_glp& b) {
  return detail::igual(a.percentual_derivado_do_petroleo_, b.percentual_derivado_do_petroleo_) &&
         detail::igual(a.percentual_gas_natural_nacional_, b.percentual_gas_natural_nacional_) &&
         detail::igual(a.percentual_gas_natural_importado_, b.percentual_gas_natural_importado_) &&
         detail::igual(a.valor_partida_, b.valor_partida_);
}

bool operator==(const informacoes_cide_combustiveis& a, const informacoes_cide_combustiveis& b) {
  return detail::igual(a.base_de_calculo_, b.base_de_calculo_) && detail::igual(a.valor_aliquota_, b.valor_aliquota_) &&
         detail::igual(a.valor_cide_, b.valor_cide_);
}

bool operator==(const encerrante_bomba_combustiveis& a, const encerrante_bomba_combustiveis& b) {
  return detail::igual(a.identificacao_bico_, b.identificacao_bico_) &&
         detail::igual(a.identificacao_bomba_, b.identificacao_bomba_) &&
         detail::igual(a.identificacao_tanque_, b.identificacao_tanque_) &&
         detail::igual(a.valor_inicial_, b.valor_inicial_) && detail::igual(a.valor_final_, b.valor_final_) &&
         detail::igual(a.percentual_biodiesel_, b.percentual_biodiesel_);
}

bool operator==(const indicador_origem_combustivel& a, const indicador_origem_combustivel& b) {
  return detail::igual(a.indicador_importacao_, b.indicador_importacao_) && detail::igual(a.codigo_uf_, b.codigo_uf_) &&
         detail::igual(a.percentual_originario_, b.percentual_originario_);
}

bool operator==(const combustiveis& a, const combustiveis& b) {
  return detail::igual(a.codigo_produto_anp_, b.codigo_produto_anp_) &&
         detail::igual(a.descricao_produto_anp_, b.descricao_produto_anp_) &&
         detail::igual(a.codigo_autorizacao_codif_, b.codigo_autorizacao_codif_) &&
         detail::igual(a.quantidade_faturada_temperatura_ambiente_, b.quantidade_faturada_temperatura_ambiente_) &&
         detail::igual(a.uf_consumo_, b.uf_consumo_) && detail::igual(a.informacoes_glp_, b.informacoes_glp_) &&
         detail::igual(a.informacoes_cide_combustiveis_, b.informacoes_cide_combustiveis_) &&
         detail::igual(a.encerrante_bomba_combustiveis_, b.encerrante_bomba_combustiveis_) &&
         detail::igual(a.indicador_origem_combustivel_, b.indicador_origem_combustivel_);
}

bool operator==(const grupo_exportacao& a, const grupo_exportacao& b) {
  return detail::igual(a.numero_ato_concessorio_drawback_, b.numero_ato_concessorio_drawback_) &&
         detail::igual(a.numero_registro_exportacao_, b.numero_registro_exportacao_) &&
         detail::igual(a.chave_acesso_nfe_recebida_, b.chave_acesso_nfe_recebida_) &&
         detail::igual(a.quantidade_exportada_, b.quantidade_exportada_);
}

bool operator==(const informacoes_rastreabilidade& a, const informacoes_rastreabilidade& b) {
  return detail::igual(a.numero_lote_, b.numero_lote_) &&
         detail::igual(a.quantidade_de_produto_no_lote_, b.quantidade_de_produto_no_lote_) &&
         detail::igual(a.data_fabricacao_, b.data_fabricacao_) && detail::igual(a.data_validade_, b.data_validade_) &&
         detail::igual(a.codigo_agregacao_, b.codigo_agregacao_);
}

bool operator==(const grupo_credito_presumido& a, const grupo_credito_presumido& b) {
  return detail::igual(a.codigo_beneficio_fiscal_, b.codigo_beneficio_fiscal_) &&
         detail::igual(a.percentual_credito_presumido_, b.percentual_credito_presumido_) &&
         detail::igual(a.valor_credito_presumido_, b.valor_credito_presumido_);
}

bool operator==(const medicamento_isento& a, const medicamento_isento& b) {
  return detail::igual(a.motivo_, b.motivo_);
}

bool operator==(const medicamento& a, const medicamento& b) {
  return detail::igual(a.codigo_anvisa_, b.codigo_anvisa_) &&
         detail::igual(a.preco_maximo_consumidor_, b.preco_maximo_consumidor_);
}

bool operator==(const arma& a, const arma& b) {
  return detail::igual(a.tipo_, b.tipo_) && detail::igual(a.numero_serie_arma_, b.numero_serie_arma_) &&
         detail::igual(a.numero_serie_cano_, b.numero_serie_cano_) && detail::igual(a.descricao_, b.descricao_);
}

bool operator==(const grupo_informacoes_reducao& a, const grupo_informacoes_reducao& b) {
  return detail::igual(a.percentual_reducao_aliquota_, b.percentual_reducao_aliquota_) &&
         detail::igual(a.aliquota_efetiva_, b.aliquota_efetiva_);
}

bool operator==(const grupo_ibs_uf& a, const grupo_ibs_uf& b) {
  return detail::igual(a.aliquota_ibs_, b.aliquota_ibs_) &&
         detail::igual(a.informacoes_reducao_, b.informacoes_reducao_) && detail::igual(a.valor_ibs_, b.valor_ibs_);
}

bool operator==(const grupo_ibs_municipio& a, const grupo_ibs_municipio& b) {
  return detail::igual(a.aliquota_ibs_, b.aliquota_ibs_) &&
         detail::igual(a.informacoes_reducao_, b.informacoes_reducao_) && detail::igual(a.valor_ibs_, b.valor_ibs_);
}

bool operator==(const grupo_informacoes_cbs& a, const grupo_informacoes_cbs& b) {
  return detail::igual(a.aliquota_cbs_, b.aliquota_cbs_) &&
         detail::igual(a.informacoes_reducao_, b.informacoes_reducao_) && detail::igual(a.valor_cbs_, b.valor_cbs_);
}

bool operator==(const grupo_ibs_cbs& a, const grupo_ibs_cbs& b) {
  return detail::igual(a.valor_base_calculo_, b.valor_base_calculo_) && detail::igual(a.ibs_uf_, b.ibs_uf_) &&
         detail::igual(a.ibs_municipio_, b.ibs_municipio_) && detail::igual(a.valor_ibs_, b.valor_ibs_) &&
         detail::igual(a.informacoes_cbs_, b.informacoes_cbs_);
}

bool operator==(const grupo_monofasica_retencao& a, const grupo_monofasica_retencao& b) {
  return detail::igual(a.quantidade_tributada_, b.quantidade_tributada_) &&
         detail::igual(a.aliquota_ibs_, b.aliquota_ibs_) &&
         detail::igual(a.valor_ibs_monofasico_, b.valor_ibs_monofasico_) &&
         detail::igual(a.aliquota_cbs_, b.aliquota_cbs_) &&
         detail::igual(a.valor_cbs_monofasico_, b.valor_cbs_monofasico_);
}

bool operator==(const grupo_monofasica_retida& a, const grupo_monofasica_retida& b) {
  return detail::igual(a.quantidade_tributada_, b.quantidade_tributada_) &&
         detail::igual(a.aliquota_ibs_, b.aliquota_ibs_) &&
         detail::igual(a.valor_ibs_monofasico_, b.valor_ibs_monofasico_) &&
         detail::igual(a.aliquota_cbs_, b.aliquota_cbs_) &&
         detail::igual(a.valor_cbs_monofasico_, b.valor_cbs_monofasico_);
}

bool operator==(const grupo_diferimento_monofasica& a, const grupo_diferimento_monofasica& b) {
  return detail::igual(a.percentual_ibs_diferido_, b.percentual_ibs_diferido_) &&
         detail::igual(a.valor_ibs_diferido_, b.valor_ibs_diferido_) &&
         detail::igual(a.percentual_cbs_diferido_, b.percentual_cbs_diferido_) &&
         detail::igual(a.valor_cbs_diferido_, b.valor_cbs_diferido_);
}

bool operator==(const grupo_ibs_cbs_monofasico& a, const grupo_ibs_cbs_monofasico& b) {
  return detail::igual(a.grupo_monofasica_retencao_, b.grupo_monofasica_retencao_) &&
         detail::igual(a.grupo_monofasica_retida_, b.grupo_monofasica_retida_) &&
         detail::igual(a.grupo_diferimento_monofasica_, b.grupo_diferimento_monofasica_) &&
         detail::igual(a.valor_total_ibs_monofasico_, b.valor_total_ibs_monofasico_) &&
         detail::igual(a.valor_total_cbs_monofasico_, b.valor_total_cbs_monofasico_);
}

bool operator==(const sequencia_ibs_cbs& a, const sequencia_ibs_cbs& b) {
  return detail::igual(a.grupo_ibs_cbs_, b.grupo_ibs_cbs_);
}

bool operator==(const ibs_cbs& a, const ibs_cbs& b) {
  return detail::igual(a.codigo_situacao_tributaria_, b.codigo_situacao_tributaria_) &&
         detail::igual(a.codigo_classificacao_tributaria_, b.codigo_classificacao_tributaria_) &&
         detail::igual(a.sequencia_ibs_cbs_, b.sequencia_ibs_cbs_);
}

bool operator==(const produto& a, const produto& b) {
  return detail::igual(a.codigo_produto_, b.codigo_produto_) &&
         detail::igual(a.codigo_de_barras_, b.codigo_de_barras_) && detail::igual(a.descricao_, b.descricao_) &&
         detail::igual(a.ncm_, b.ncm_) && detail::igual(a.cfop_, b.cfop_) && detail::igual(a.cest_, b.cest_) &&
         detail::igual(a.unidade_comercial_, b.unidade_comercial_) &&
         detail::igual(a.quantidade_comercial_, b.quantidade_comercial_) &&
         detail::igual(a.valor_unitario_comercial_, b.valor_unitario_comercial_) &&
         detail::igual(a.valor_total_bruto_, b.valor_total_bruto_) &&
         detail::igual(a.codigo_de_barras_tributavel_, b.codigo_de_barras_tributavel_) &&
         detail::igual(a.unidade_tributavel_, b.unidade_tributavel_) &&
         detail::igual(a.quantidade_tributavel_, b.quantidade_tributavel_) &&
         detail::igual(a.valor_unitario_tributavel_, b.valor_unitario_tributavel_) &&
         detail::igual(a.valor_frete_, b.valor_frete_) && detail::igual(a.valor_desconto_, b.valor_desconto_) &&
         detail::igual(a.valor_despesas_acessorias_, b.valor_despesas_acessorias_) &&
         detail::igual(a.indicador_item_compoe_valor_total_, b.indicador_item_compoe_valor_total_) &&
         detail::igual(a.pedido_ordem_de_compra_, b.pedido_ordem_de_compra_) &&
         detail::igual(a.codigo_do_produto_ordem_de_compra_, b.codigo_do_produto_ordem_de_compra_) &&
         detail::igual(a.valor_total_tributos_, b.valor_total_tributos_) &&
         detail::igual(a.informacoes_adicionais_, b.informacoes_adicionais_) &&
         detail::igual(a.declaracao_importacao_, b.declaracao_importacao_) &&
         detail::igual(a.tributacao_, b.tributacao_) && detail::igual(a.tributacao_ipi_, b.tributacao_ipi_) &&
         detail::igual(a.tributacao_importacao_, b.tributacao_importacao_) &&
         detail::igual(a.tributacao_pis_cofins_, b.tributacao_pis_cofins_) &&
         detail::igual(a.tributacao_icms_uf_destino_, b.tributacao_icms_uf_destino_) &&
         detail::igual(a.combustiveis_, b.combustiveis_) && detail::igual(a.grupo_exportacao_, b.grupo_exportacao_) &&
         detail::igual(a.indicador_escala_relevante_, b.indicador_escala_relevante_) &&
         detail::igual(a.cnpj_fabricante_, b.cnpj_fabricante_) &&
         detail::igual(a.codigo_beneficio_fiscal_uf_, b.codigo_beneficio_fiscal_uf_) &&
         detail::igual(a.extipi_, b.extipi_) && detail::igual(a.valor_seguro_, b.valor_seguro_) &&
         detail::igual(a.lista_informacoes_rastreabilidade_, b.lista_informacoes_rastreabilidade_) &&
         detail::igual(a.tributos_devolvidos_, b.tributos_devolvidos_) &&
         detail::igual(a.medicamentos_, b.medicamentos_) && detail::igual(a.armas_, b.armas_) &&
         detail::igual(a.grupo_credito_presumido_, b.grupo_credito_presumido_) &&
         detail::igual(a.ibs_cbs_, b.ibs_cbs_) && detail::igual(a.total_item_, b.total_item_);
}

}  // namespace velk::erp::v10::fiscal
