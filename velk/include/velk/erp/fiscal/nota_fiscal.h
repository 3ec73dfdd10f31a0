#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/erp/fiscal/cobranca.h"
#include "velk/erp/fiscal/codigo_nfe.h"
#include "velk/erp/fiscal/comercio_exterior.h"
#include "velk/erp/fiscal/destinatario.h"
#include "velk/erp/fiscal/documentos_referenciados.h"
#include "velk/erp/fiscal/emitente.h"
#include "velk/erp/fiscal/grupo_agropecuario.h"
#include "velk/erp/fiscal/informacoes_adicionais.h"
#include "velk/erp/fiscal/pagamento.h"
#include "velk/erp/fiscal/participantes.h"
#include "velk/erp/fiscal/produto.h"
#include "velk/erp/fiscal/tipo_emissao.h"
#include "velk/erp/fiscal/total_nfe.h"
#include "velk/erp/fiscal/transporte.h"

namespace velk::erp::v10::fiscal {

// An NF-e or NFC-e as document data (layout 4.00 with the tax-reform groups).
class nota_fiscal {
 public:
  enum class indice_pagamento : std::uint8_t {
    a_vista,  // 0
    a_prazo,  // 1
    outros,   // 2
  };

  enum class operacao_consumidor_final : std::uint8_t {
    normal,            // 0
    consumidor_final,  // 1
  };

  enum class tipo_operacao : std::uint8_t {
    entrada,  // 0
    saida,    // 1
  };

  enum class indicador_operacao : std::uint8_t {
    interna,        // 1
    interestadual,  // 2
    exterior,       // 3
  };

  enum class indicador_presenca : std::uint8_t {
    nao_se_aplica,                    // 0
    presencial,                       // 1
    internet,                         // 2
    teleatendimento,                  // 3
    entrega_domicilio,                // 4
    presencial_fora_estabelecimento,  // 5
    outros,                           // 9
  };

  enum class indicador_finalidade_emissao : std::uint8_t {
    normal,        // 1
    complementar,  // 2
    ajuste,        // 3
    devolucao,     // 4
    nota_credito,  // 5
    nota_debito,   // 6
  };

  enum class indicador_ambiente : std::uint8_t {
    producao,     // 1
    homologacao,  // 2
  };

  enum class indicador_intermediador : std::uint8_t {
    sem_intermediador,  // 0
    com_intermediador,  // 1
  };

  const std::string& get_modelo_emissor() const noexcept { return modelo_emissor_; }
  void set_modelo_emissor(std::string value) { modelo_emissor_ = std::move(value); }
  const std::string& get_serie() const noexcept { return serie_; }
  void set_serie(std::string value) { serie_ = std::move(value); }
  std::uint32_t get_numero() const noexcept { return numero_; }
  void set_numero(std::uint32_t value) noexcept { numero_ = value; }
  const std::string& get_chave_44_digitos() const noexcept { return chave_44_digitos_; }
  void set_chave_44_digitos(std::string value) { chave_44_digitos_ = std::move(value); }
  const core::v6::optional<core::v6::datetime>& get_data_saida_entrada() const noexcept { return data_saida_entrada_; }
  void set_data_saida_entrada(core::v6::optional<core::v6::datetime> value) { data_saida_entrada_ = std::move(value); }
  const core::v6::datetime& get_data_emissao() const noexcept { return data_emissao_; }
  void set_data_emissao(core::v6::datetime value) { data_emissao_ = std::move(value); }
  std::uint16_t get_ibge_uf_emissao() const noexcept { return ibge_uf_emissao_; }
  void set_ibge_uf_emissao(std::uint16_t value) noexcept { ibge_uf_emissao_ = value; }
  std::uint32_t get_ibge_municipio_emissao() const noexcept { return ibge_municipio_emissao_; }
  void set_ibge_municipio_emissao(std::uint32_t value) noexcept { ibge_municipio_emissao_ = value; }
  indice_pagamento get_indice_pagamento() const noexcept { return indice_pagamento_; }
  void set_indice_pagamento(indice_pagamento value) noexcept { indice_pagamento_ = value; }
  operacao_consumidor_final get_operacao_consumidor_final() const noexcept { return operacao_consumidor_final_; }
  void set_operacao_consumidor_final(operacao_consumidor_final value) noexcept { operacao_consumidor_final_ = value; }
  std::uint32_t get_codigo_nf() const noexcept { return codigo_nf_; }
  void set_codigo_nf(std::uint32_t value) noexcept { codigo_nf_ = value; }
  tipo_operacao get_tipo_operacao() const noexcept { return tipo_operacao_; }
  void set_tipo_operacao(tipo_operacao value) noexcept { tipo_operacao_ = value; }
  indicador_operacao get_indicador_operacao() const noexcept { return indicador_operacao_; }
  void set_indicador_operacao(indicador_operacao value) noexcept { indicador_operacao_ = value; }
  const std::string& get_natureza_operacao() const noexcept { return natureza_operacao_; }
  void set_natureza_operacao(std::string value) { natureza_operacao_ = std::move(value); }
  indicador_presenca get_indicador_presenca() const noexcept { return indicador_presenca_; }
  void set_indicador_presenca(indicador_presenca value) noexcept { indicador_presenca_ = value; }
  indicador_finalidade_emissao get_indicador_finalidade_emissao() const noexcept {
    return indicador_finalidade_emissao_;
  }
  void set_indicador_finalidade_emissao(indicador_finalidade_emissao value) noexcept {
    indicador_finalidade_emissao_ = value;
  }
  indicador_ambiente get_indicador_ambiente() const noexcept { return indicador_ambiente_; }
  void set_indicador_ambiente(indicador_ambiente value) noexcept { indicador_ambiente_ = value; }
  const std::vector<produto>& get_produtos() const noexcept { return produtos_; }
  void set_produtos(std::vector<produto> value) { produtos_ = std::move(value); }
  const total_nfe& get_total_nfe() const noexcept { return total_nfe_; }
  void set_total_nfe(total_nfe value) { total_nfe_ = std::move(value); }
  const core::v6::optional<destinatario>& get_destinatario() const noexcept { return destinatario_; }
  void set_destinatario(core::v6::optional<destinatario> value) { destinatario_ = std::move(value); }
  const emitente& get_emitente() const noexcept { return emitente_; }
  void set_emitente(emitente value) { emitente_ = std::move(value); }
  const std::vector<nfe_referenciada>& get_nfe_referenciadas() const noexcept { return nfe_referenciadas_; }
  void set_nfe_referenciadas(std::vector<nfe_referenciada> value) { nfe_referenciadas_ = std::move(value); }
  const std::vector<nf_referenciada>& get_nf_referenciadas() const noexcept { return nf_referenciadas_; }
  void set_nf_referenciadas(std::vector<nf_referenciada> value) { nf_referenciadas_ = std::move(value); }
  const std::vector<nfp_referenciada>& get_nfp_referenciadas() const noexcept { return nfp_referenciadas_; }
  void set_nfp_referenciadas(std::vector<nfp_referenciada> value) { nfp_referenciadas_ = std::move(value); }
  const std::vector<cupom_referenciado>& get_cupons_referenciados() const noexcept { return cupons_referenciados_; }
  void set_cupons_referenciados(std::vector<cupom_referenciado> value) { cupons_referenciados_ = std::move(value); }
  const informacoes_transporte& get_informacoes_transporte() const noexcept { return informacoes_transporte_; }
  void set_informacoes_transporte(informacoes_transporte value) { informacoes_transporte_ = std::move(value); }
  const informacoes_pagamento& get_informacoes_pagamento() const noexcept { return informacoes_pagamento_; }
  void set_informacoes_pagamento(informacoes_pagamento value) { informacoes_pagamento_ = std::move(value); }
  const core::v6::optional<cobranca>& get_cobranca() const noexcept { return cobranca_; }
  void set_cobranca(core::v6::optional<cobranca> value) { cobranca_ = std::move(value); }
  const core::v6::optional<informacoes_adicionais>& get_informacoes_adicionais() const noexcept {
    return informacoes_adicionais_;
  }
  void set_informacoes_adicionais(core::v6::optional<informacoes_adicionais> value) {
    informacoes_adicionais_ = std::move(value);
  }
  const core::v6::optional<informacoes_comercio_exterior>& get_comercio_exterior() const noexcept {
    return comercio_exterior_;
  }
  void set_comercio_exterior(core::v6::optional<informacoes_comercio_exterior> value) {
    comercio_exterior_ = std::move(value);
  }
  tipo_emissao get_tipo_emissao() const noexcept { return tipo_emissao_; }
  void set_tipo_emissao(tipo_emissao value) noexcept { tipo_emissao_ = value; }
  const core::v6::optional<std::string>& get_justificativa_entrada_contingencia() const noexcept {
    return justificativa_entrada_contingencia_;
  }
  void set_justificativa_entrada_contingencia(core::v6::optional<std::string> value) {
    justificativa_entrada_contingencia_ = std::move(value);
  }
  const core::v6::optional<core::v6::datetime>& get_data_contingencia() const noexcept { return data_contingencia_; }
  void set_data_contingencia(core::v6::optional<core::v6::datetime> value) { data_contingencia_ = std::move(value); }
  const core::v6::optional<local_entrega>& get_local_entrega() const noexcept { return local_entrega_; }
  void set_local_entrega(core::v6::optional<local_entrega> value) { local_entrega_ = std::move(value); }
  const std::vector<autorizacao_acesso_xml>& get_autorizacoes_acesso_xml() const noexcept {
    return autorizacoes_acesso_xml_;
  }
  void set_autorizacoes_acesso_xml(std::vector<autorizacao_acesso_xml> value) {
    autorizacoes_acesso_xml_ = std::move(value);
  }
  const core::v6::optional<informacoes_responsavel_tecnico>& get_informacoes_responsavel_tecnico() const noexcept {
    return informacoes_responsavel_tecnico_;
  }
  void set_informacoes_responsavel_tecnico(core::v6::optional<informacoes_responsavel_tecnico> value) {
    informacoes_responsavel_tecnico_ = std::move(value);
  }
  const core::v6::optional<indicador_intermediador>& get_indicador_intermediador() const noexcept {
    return indicador_intermediador_;
  }
  void set_indicador_intermediador(core::v6::optional<indicador_intermediador> value) {
    indicador_intermediador_ = std::move(value);
  }
  const core::v6::optional<informacoes_intermediador>& get_informacoes_intermediador() const noexcept {
    return informacoes_intermediador_;
  }
  void set_informacoes_intermediador(core::v6::optional<informacoes_intermediador> value) {
    informacoes_intermediador_ = std::move(value);
  }
  const core::v6::optional<grupo_agropecuario>& get_grupo_agropecuario() const noexcept { return grupo_agropecuario_; }
  void set_grupo_agropecuario(core::v6::optional<grupo_agropecuario> value) { grupo_agropecuario_ = std::move(value); }

  friend bool operator==(const nota_fiscal& a, const nota_fiscal& b);

 private:
  std::string modelo_emissor_{};
  std::string serie_{};
  std::uint32_t numero_{};
  std::string chave_44_digitos_{};
  core::v6::optional<core::v6::datetime> data_saida_entrada_{};
  core::v6::datetime data_emissao_{};
  std::uint16_t ibge_uf_emissao_{};
  std::uint32_t ibge_municipio_emissao_{};
  indice_pagamento indice_pagamento_{};
  operacao_consumidor_final operacao_consumidor_final_{};
  std::uint32_t codigo_nf_{};
  tipo_operacao tipo_operacao_{};
  indicador_operacao indicador_operacao_{};
  std::string natureza_operacao_{};
  indicador_presenca indicador_presenca_{};
  indicador_finalidade_emissao indicador_finalidade_emissao_{};
  indicador_ambiente indicador_ambiente_{};
  std::vector<produto> produtos_{};
  total_nfe total_nfe_{};
  core::v6::optional<destinatario> destinatario_{};
  emitente emitente_{};
  std::vector<nfe_referenciada> nfe_referenciadas_{};
  std::vector<nf_referenciada> nf_referenciadas_{};
  std::vector<nfp_referenciada> nfp_referenciadas_{};
  std::vector<cupom_referenciado> cupons_referenciados_{};
  informacoes_transporte informacoes_transporte_{};
  informacoes_pagamento informacoes_pagamento_{};
  core::v6::optional<cobranca> cobranca_{};
  core::v6::optional<informacoes_adicionais> informacoes_adicionais_{};
  core::v6::optional<informacoes_comercio_exterior> comercio_exterior_{};
  tipo_emissao tipo_emissao_{};
  core::v6::optional<std::string> justificativa_entrada_contingencia_{};
  core::v6::optional<core::v6::datetime> data_contingencia_{};
  core::v6::optional<local_entrega> local_entrega_{};
  std::vector<autorizacao_acesso_xml> autorizacoes_acesso_xml_{};
  core::v6::optional<informacoes_responsavel_tecnico> informacoes_responsavel_tecnico_{};
  core::v6::optional<indicador_intermediador> indicador_intermediador_{};
  core::v6::optional<informacoes_intermediador> informacoes_intermediador_{};
  core::v6::optional<grupo_agropecuario> grupo_agropecuario_{};
};

template <>
struct codigos_nfe<nota_fiscal::indice_pagamento> {
  using tipo = nota_fiscal::indice_pagamento;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::a_vista, "0"},
      {tipo::a_prazo, "1"},
      {tipo::outros, "2"},
  };
};

template <>
struct codigos_nfe<nota_fiscal::operacao_consumidor_final> {
  using tipo = nota_fiscal::operacao_consumidor_final;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::normal, "0"},
      {tipo::consumidor_final, "1"},
  };
};

template <>
struct codigos_nfe<nota_fiscal::tipo_operacao> {
  using tipo = nota_fiscal::tipo_operacao;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::entrada, "0"},
      {tipo::saida, "1"},
  };
};

template <>
struct codigos_nfe<nota_fiscal::indicador_operacao> {
  using tipo = nota_fiscal::indicador_operacao;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::interna, "1"},
      {tipo::interestadual, "2"},
      {tipo::exterior, "3"},
  };
};

template <>
struct codigos_nfe<nota_fiscal::indicador_presenca> {
  using tipo = nota_fiscal::indicador_presenca;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::nao_se_aplica, "0"},   {tipo::presencial, "1"},        {tipo::internet, "2"},
      {tipo::teleatendimento, "3"}, {tipo::entrega_domicilio, "4"}, {tipo::presencial_fora_estabelecimento, "5"},
      {tipo::outros, "9"},
  };
};

template <>
struct codigos_nfe<nota_fiscal::indicador_finalidade_emissao> {
  using tipo = nota_fiscal::indicador_finalidade_emissao;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::normal, "1"},    {tipo::complementar, "2"}, {tipo::ajuste, "3"},
      {tipo::devolucao, "4"}, {tipo::nota_credito, "5"}, {tipo::nota_debito, "6"},
  };
};

template <>
struct codigos_nfe<nota_fiscal::indicador_ambiente> {
  using tipo = nota_fiscal::indicador_ambiente;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::producao, "1"},
      {tipo::homologacao, "2"},
  };
};

template <>
struct codigos_nfe<nota_fiscal::indicador_intermediador> {
  using tipo = nota_fiscal::indicador_intermediador;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::sem_intermediador, "0"},
      {tipo::com_intermediador, "1"},
  };
};

}  // namespace velk::erp::v10::fiscal
