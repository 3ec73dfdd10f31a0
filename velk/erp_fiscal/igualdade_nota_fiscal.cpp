// Member-wise equality of the fiscal model (the document level), kept out of the
// headers so that the comparisons of the large variants are instantiated once.
#include "velk/erp/fiscal/nota_fiscal.h"

#include "igualdade.h"

namespace velk::erp::v10::fiscal {

bool operator==(const endereco& a, const endereco& b) {
  return detail::igual(a.cep_, b.cep_) && detail::igual(a.logradouro_, b.logradouro_) &&
         detail::igual(a.numero_endereco_, b.numero_endereco_) && detail::igual(a.complemento_, b.complemento_) &&
         detail::igual(a.bairro_, b.bairro_) && detail::igual(a.pais_, b.pais_) &&
         detail::igual(a.ibge_municipio_, b.ibge_municipio_) && detail::igual(a.uf_, b.uf_) &&
         detail::igual(a.nome_municipio_, b.nome_municipio_) && detail::igual(a.ibge_pais_, b.ibge_pais_);
}

bool operator==(const emitente& a, const emitente& b) {
  return detail::igual(a.cnpj_, b.cnpj_) && detail::igual(a.razao_social_, b.razao_social_) &&
         detail::igual(a.nome_fantasia_, b.nome_fantasia_) && detail::igual(a.endereco_, b.endereco_) &&
         detail::igual(a.telefone_, b.telefone_) && detail::igual(a.ie_, b.ie_) && detail::igual(a.iest_, b.iest_) &&
         detail::igual(a.regime_fiscal_, b.regime_fiscal_) &&
         detail::igual(a.inscricao_municipal_, b.inscricao_municipal_) && detail::igual(a.cnae_, b.cnae_);
}

bool operator==(const destinatario& a, const destinatario& b) {
  return detail::igual(a.cnpj_, b.cnpj_) && detail::igual(a.cpf_, b.cpf_) &&
         detail::igual(a.razao_social_, b.razao_social_) && detail::igual(a.endereco_, b.endereco_) &&
         detail::igual(a.telefone_, b.telefone_) && detail::igual(a.email_, b.email_) && detail::igual(a.ie_, b.ie_) &&
         detail::igual(a.indicador_de_ie_, b.indicador_de_ie_) &&
         detail::igual(a.indicador_estrangeiro_, b.indicador_estrangeiro_) &&
         detail::igual(a.inscricao_suframa_, b.inscricao_suframa_);
}

bool operator==(const local_entrega& a, const local_entrega& b) {
  return detail::igual(a.cnpj_, b.cnpj_) && detail::igual(a.cpf_, b.cpf_) && detail::igual(a.endereco_, b.endereco_);
}

bool operator==(const autorizacao_acesso_xml& a, const autorizacao_acesso_xml& b) {
  return detail::igual(a.cnpj_, b.cnpj_) && detail::igual(a.cpf_, b.cpf_);
}

bool operator==(const informacoes_codigo_seguranca& a, const informacoes_codigo_seguranca& b) {
  return detail::igual(a.identificador_csrt_, b.identificador_csrt_) && detail::igual(a.hash_csrt_, b.hash_csrt_);
}

bool operator==(const informacoes_responsavel_tecnico& a, const informacoes_responsavel_tecnico& b) {
  return detail::igual(a.cnpj_, b.cnpj_) && detail::igual(a.nome_pessoa_contatada_, b.nome_pessoa_contatada_) &&
         detail::igual(a.email_, b.email_) && detail::igual(a.telefone_, b.telefone_) &&
         detail::igual(a.informacoes_codigo_seguranca_, b.informacoes_codigo_seguranca_);
}

bool operator==(const informacoes_intermediador& a, const informacoes_intermediador& b) {
  return detail::igual(a.cnpj_, b.cnpj_) && detail::igual(a.identificador_cadastrado_, b.identificador_cadastrado_);
}

bool operator==(const nfe_referenciada& a, const nfe_referenciada& b) {
  return detail::igual(a.chave_nfe_, b.chave_nfe_);
}

bool operator==(const nf_referenciada& a, const nf_referenciada& b) {
  return detail::igual(a.uf_emitente_, b.uf_emitente_) && detail::igual(a.ano_mes_emissao_, b.ano_mes_emissao_) &&
         detail::igual(a.cnpj_, b.cnpj_) && detail::igual(a.modelo_, b.modelo_) && detail::igual(a.serie_, b.serie_) &&
         detail::igual(a.numero_, b.numero_);
}

bool operator==(const nfp_referenciada& a, const nfp_referenciada& b) {
  return detail::igual(a.uf_emitente_, b.uf_emitente_) && detail::igual(a.ano_mes_emissao_, b.ano_mes_emissao_) &&
         detail::igual(a.cnpj_, b.cnpj_) && detail::igual(a.cpf_, b.cpf_) && detail::igual(a.ie_, b.ie_) &&
         detail::igual(a.modelo_, b.modelo_) && detail::igual(a.serie_, b.serie_) &&
         detail::igual(a.numero_, b.numero_);
}

bool operator==(const cupom_referenciado& a, const cupom_referenciado& b) {
  return detail::igual(a.modelo_, b.modelo_) && detail::igual(a.ecf_, b.ecf_) && detail::igual(a.coo_, b.coo_);
}

bool operator==(const informacoes_comercio_exterior& a, const informacoes_comercio_exterior& b) {
  return detail::igual(a.uf_saida_, b.uf_saida_) && detail::igual(a.local_embarque_, b.local_embarque_) &&
         detail::igual(a.local_despacho_, b.local_despacho_);
}

bool operator==(const total_nfe_icms& a, const total_nfe_icms& b) {
  return detail::igual(a.total_seguro_, b.total_seguro_) && detail::igual(a.total_desonerado_, b.total_desonerado_) &&
         detail::igual(a.total_ipi_, b.total_ipi_) &&
         detail::igual(a.total_imposto_de_importacao_, b.total_imposto_de_importacao_) &&
         detail::igual(a.total_da_nota_, b.total_da_nota_) &&
         detail::igual(a.total_dos_tributos_do_item_, b.total_dos_tributos_do_item_) &&
         detail::igual(a.total_base_st_, b.total_base_st_) &&
         detail::igual(a.total_base_normal_, b.total_base_normal_) &&
         detail::igual(a.total_icms_normal_, b.total_icms_normal_) &&
         detail::igual(a.valor_total_dos_produtos_da_nota_, b.valor_total_dos_produtos_da_nota_) &&
         detail::igual(a.total_retido_, b.total_retido_) &&
         detail::igual(a.total_despesas_acessorias_, b.total_despesas_acessorias_) &&
         detail::igual(a.total_frete_, b.total_frete_) &&
         detail::igual(a.valor_total_do_desconto_da_nota_, b.valor_total_do_desconto_da_nota_) &&
         detail::igual(a.total_imposto_pis_, b.total_imposto_pis_) &&
         detail::igual(a.total_imposto_confins_, b.total_imposto_confins_) &&
         detail::igual(a.total_fecop_, b.total_fecop_) && detail::igual(a.total_icms_fcp_, b.total_icms_fcp_) &&
         detail::igual(a.total_icms_destino_, b.total_icms_destino_) &&
         detail::igual(a.total_icms_remetente_, b.total_icms_remetente_) && detail::igual(a.total_fcp_, b.total_fcp_) &&
         detail::igual(a.total_fcp_retido_, b.total_fcp_retido_) &&
         detail::igual(a.total_fcp_retido_anteriormente_, b.total_fcp_retido_anteriormente_) &&
         detail::igual(a.total_ipi_devolvido_, b.total_ipi_devolvido_) &&
         detail::igual(a.total_quantidade_tributada_icms_monofasico_, b.total_quantidade_tributada_icms_monofasico_) &&
         detail::igual(a.total_icms_monofasico_, b.total_icms_monofasico_) &&
         detail::igual(a.total_quantidade_tributada_icms_monofasico_retencao_,
                       b.total_quantidade_tributada_icms_monofasico_retencao_) &&
         detail::igual(a.total_icms_monofasico_retencao_, b.total_icms_monofasico_retencao_) &&
         detail::igual(a.total_quantidade_tributada_icms_monofasico_retido_,
                       b.total_quantidade_tributada_icms_monofasico_retido_) &&
         detail::igual(a.total_icms_monofasico_retido_, b.total_icms_monofasico_retido_);
}

bool operator==(const total_nfe_issqn& a, const total_nfe_issqn& b) {
  return detail::igual(a.valor_servico_, b.valor_servico_) &&
         detail::igual(a.valor_base_calculo_, b.valor_base_calculo_) && detail::igual(a.valor_iss_, b.valor_iss_) &&
         detail::igual(a.valor_pis_, b.valor_pis_) && detail::igual(a.valor_cofins_, b.valor_cofins_) &&
         detail::igual(a.data_prestacao_servico_, b.data_prestacao_servico_) &&
         detail::igual(a.valor_iss_retido_, b.valor_iss_retido_);
}

bool operator==(const total_nfe_retencao_tributos& a, const total_nfe_retencao_tributos& b) {
  return detail::igual(a.valor_pis_retido_, b.valor_pis_retido_) &&
         detail::igual(a.valor_cofins_retido_, b.valor_cofins_retido_) &&
         detail::igual(a.valor_csll_retido_, b.valor_csll_retido_) &&
         detail::igual(a.valor_base_calculo_irrf_, b.valor_base_calculo_irrf_) &&
         detail::igual(a.valor_irrf_, b.valor_irrf_) &&
         detail::igual(a.valor_bc_retencao_previdencia_, b.valor_bc_retencao_previdencia_) &&
         detail::igual(a.valor_retencao_previdencia_, b.valor_retencao_previdencia_);
}

bool operator==(const total_grupo_ibs_uf& a, const total_grupo_ibs_uf& b) {
  return detail::igual(a.total_diferimento_, b.total_diferimento_) &&
         detail::igual(a.total_devolucao_, b.total_devolucao_) && detail::igual(a.total_, b.total_);
}

bool operator==(const total_grupo_ibs_municipio& a, const total_grupo_ibs_municipio& b) {
  return detail::igual(a.total_diferimento_, b.total_diferimento_) &&
         detail::igual(a.total_devolucao_, b.total_devolucao_) && detail::igual(a.total_, b.total_);
}

bool operator==(const total_grupo_ibs& a, const total_grupo_ibs& b) {
  return detail::igual(a.total_grupo_ibs_uf_, b.total_grupo_ibs_uf_) &&
         detail::igual(a.total_grupo_ibs_municipio_, b.total_grupo_ibs_municipio_) &&
         detail::igual(a.total_ibs_, b.total_ibs_) && detail::igual(a.total_cred_pres_, b.total_cred_pres_) &&
         detail::igual(a.total_cred_pres_sus_, b.total_cred_pres_sus_);
}

bool operator==(const total_grupo_cbs& a, const total_grupo_cbs& b) {
  return detail::igual(a.total_diferimento_, b.total_diferimento_) &&
         detail::igual(a.total_devolucao_tributos_, b.total_devolucao_tributos_) &&
         detail::igual(a.total_cbs_, b.total_cbs_) && detail::igual(a.total_cred_pres_, b.total_cred_pres_) &&
         detail::igual(a.total_cred_pres_sus_, b.total_cred_pres_sus_);
}

bool operator==(const total_ibs_cbs& a, const total_ibs_cbs& b) {
  return detail::igual(a.total_bc_ibs_cbs_, b.total_bc_ibs_cbs_) &&
         detail::igual(a.total_grupo_ibs_, b.total_grupo_ibs_) && detail::igual(a.total_grupo_cbs_, b.total_grupo_cbs_);
}

bool operator==(const total_nfe& a, const total_nfe& b) {
  return detail::igual(a.total_icms_, b.total_icms_) && detail::igual(a.total_issqn_, b.total_issqn_) &&
         detail::igual(a.total_nfe_retencao_tributos_, b.total_nfe_retencao_tributos_) &&
         detail::igual(a.total_ibs_cbs_, b.total_ibs_cbs_) && detail::igual(a.total_nfe_geral_, b.total_nfe_geral_);
}

bool operator==(const transportador& a, const transportador& b) {
  return detail::igual(a.documento_, b.documento_) && detail::igual(a.razao_social_, b.razao_social_) &&
         detail::igual(a.ie_, b.ie_) && detail::igual(a.endereco_, b.endereco_) &&
         detail::igual(a.municipio_, b.municipio_) && detail::igual(a.uf_, b.uf_);
}

bool operator==(const veiculo_transporte& a, const veiculo_transporte& b) {
  return detail::igual(a.placa_, b.placa_) && detail::igual(a.uf_, b.uf_) && detail::igual(a.rntc_, b.rntc_);
}

bool operator==(const volume& a, const volume& b) {
  return detail::igual(a.quantidade_, b.quantidade_) && detail::igual(a.especie_, b.especie_) &&
         detail::igual(a.marca_, b.marca_) && detail::igual(a.numeracao_, b.numeracao_) &&
         detail::igual(a.peso_liquido_, b.peso_liquido_) && detail::igual(a.peso_bruto_, b.peso_bruto_);
}

bool operator==(const informacoes_transporte& a, const informacoes_transporte& b) {
  return detail::igual(a.modalidade_frete_, b.modalidade_frete_) && detail::igual(a.transportador_, b.transportador_) &&
         detail::igual(a.veiculo_, b.veiculo_) && detail::igual(a.volumes_, b.volumes_);
}

bool operator==(const transacao_tef& a, const transacao_tef& b) {
  return detail::igual(a.tipo_integracao_, b.tipo_integracao_) && detail::igual(a.cnpj_, b.cnpj_) &&
         detail::igual(a.bandeira_, b.bandeira_) && detail::igual(a.numero_autorizacao_, b.numero_autorizacao_) &&
         detail::igual(a.cnpj_beneficiario_, b.cnpj_beneficiario_) &&
         detail::igual(a.id_terminal_pagamento_, b.id_terminal_pagamento_);
}

bool operator==(const detalhes_pagamento& a, const detalhes_pagamento& b) {
  return detail::igual(a.indicador_forma_pagamento_, b.indicador_forma_pagamento_) &&
         detail::igual(a.meio_pagamento_, b.meio_pagamento_) &&
         detail::igual(a.descricao_meio_pagamento_, b.descricao_meio_pagamento_) &&
         detail::igual(a.valor_pagamento_, b.valor_pagamento_) && detail::igual(a.transacao_tef_, b.transacao_tef_);
}

bool operator==(const informacoes_pagamento& a, const informacoes_pagamento& b) {
  return detail::igual(a.detalhes_pagamento_, b.detalhes_pagamento_) &&
         detail::igual(a.valor_total_troco_, b.valor_total_troco_);
}

bool operator==(const duplicata& a, const duplicata& b) {
  return detail::igual(a.numero_duplicata_, b.numero_duplicata_) &&
         detail::igual(a.data_vencimento_, b.data_vencimento_) && detail::igual(a.valor_duplicata_, b.valor_duplicata_);
}

bool operator==(const cobranca& a, const cobranca& b) {
  return detail::igual(a.numero_fatura_, b.numero_fatura_) &&
         detail::igual(a.valor_original_fatura_, b.valor_original_fatura_) &&
         detail::igual(a.valor_desconto_, b.valor_desconto_) && detail::igual(a.valor_liquido_, b.valor_liquido_) &&
         detail::igual(a.duplicatas_, b.duplicatas_);
}

bool operator==(const grupo_processo_referenciado& a, const grupo_processo_referenciado& b) {
  return detail::igual(a.identificador_, b.identificador_) &&
         detail::igual(a.indicador_da_origem_, b.indicador_da_origem_);
}

bool operator==(const informacoes_adicionais& a, const informacoes_adicionais& b) {
  return detail::igual(a.informacoes_adicionais_fisco_, b.informacoes_adicionais_fisco_) &&
         detail::igual(a.informacoes_complementares_, b.informacoes_complementares_) &&
         detail::igual(a.grupo_processo_referenciado_, b.grupo_processo_referenciado_);
}

bool operator==(const defensivos_agricolas& a, const defensivos_agricolas& b) {
  return detail::igual(a.receituario_, b.receituario_) &&
         detail::igual(a.cpf_responsavel_tecnico_, b.cpf_responsavel_tecnico_);
}

bool operator==(const guia_de_transito& a, const guia_de_transito& b) {
  return detail::igual(a.tipo_guia_, b.tipo_guia_) && detail::igual(a.uf_emissao_, b.uf_emissao_) &&
         detail::igual(a.serie_, b.serie_) && detail::igual(a.numero_, b.numero_);
}

bool operator==(const grupo_agropecuario& a, const grupo_agropecuario& b) {
  return detail::igual(a.informacoes_, b.informacoes_);
}

bool operator==(const nota_fiscal& a, const nota_fiscal& b) {
  return detail::igual(a.modelo_emissor_, b.modelo_emissor_) && detail::igual(a.serie_, b.serie_) &&
         detail::igual(a.numero_, b.numero_) && detail::igual(a.chave_44_digitos_, b.chave_44_digitos_) &&
         detail::igual(a.data_saida_entrada_, b.data_saida_entrada_) &&
         detail::igual(a.data_emissao_, b.data_emissao_) && detail::igual(a.ibge_uf_emissao_, b.ibge_uf_emissao_) &&
         detail::igual(a.ibge_municipio_emissao_, b.ibge_municipio_emissao_) &&
         detail::igual(a.indice_pagamento_, b.indice_pagamento_) &&
         detail::igual(a.operacao_consumidor_final_, b.operacao_consumidor_final_) &&
         detail::igual(a.codigo_nf_, b.codigo_nf_) && detail::igual(a.tipo_operacao_, b.tipo_operacao_) &&
         detail::igual(a.indicador_operacao_, b.indicador_operacao_) &&
         detail::igual(a.natureza_operacao_, b.natureza_operacao_) &&
         detail::igual(a.indicador_presenca_, b.indicador_presenca_) &&
         detail::igual(a.indicador_finalidade_emissao_, b.indicador_finalidade_emissao_) &&
         detail::igual(a.indicador_ambiente_, b.indicador_ambiente_) && detail::igual(a.produtos_, b.produtos_) &&
         detail::igual(a.total_nfe_, b.total_nfe_) && detail::igual(a.destinatario_, b.destinatario_) &&
         detail::igual(a.emitente_, b.emitente_) && detail::igual(a.nfe_referenciadas_, b.nfe_referenciadas_) &&
         detail::igual(a.nf_referenciadas_, b.nf_referenciadas_) &&
         detail::igual(a.nfp_referenciadas_, b.nfp_referenciadas_) &&
         detail::igual(a.cupons_referenciados_, b.cupons_referenciados_) &&
         detail::igual(a.informacoes_transporte_, b.informacoes_transporte_) &&
         detail::igual(a.informacoes_pagamento_, b.informacoes_pagamento_) && detail::igual(a.cobranca_, b.cobranca_) &&
         detail::igual(a.informacoes_adicionais_, b.informacoes_adicionais_) &&
         detail::igual(a.comercio_exterior_, b.comercio_exterior_) && detail::igual(a.tipo_emissao_, b.tipo_emissao_) &&
         detail::igual(a.justificativa_entrada_contingencia_, b.justificativa_entrada_contingencia_) &&
         detail::igual(a.data_contingencia_, b.data_contingencia_) &&
         detail::igual(a.local_entrega_, b.local_entrega_) &&
         detail::igual(a.autorizacoes_acesso_xml_, b.autorizacoes_acesso_xml_) &&
         detail::igual(a.informacoes_responsavel_tecnico_, b.informacoes_responsavel_tecnico_) &&
         detail::igual(a.indicador_intermediador_, b.indicador_intermediador_) &&
         detail::igual(a.informacoes_intermediador_, b.informacoes_intermediador_) &&
         detail::igual(a.grupo_agropecuario_, b.grupo_agropecuario_);
}

}  // namespace velk::erp::v10::fiscal
