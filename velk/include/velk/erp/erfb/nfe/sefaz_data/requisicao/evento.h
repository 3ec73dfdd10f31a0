#pragma once

#include <cstdint>
#include <string>

#include "velk/core/date.h"
#include "velk/core/monostate.h"
#include "velk/core/result.h"
#include "velk/core/variant.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/cpf.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/ator_interessado.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/cancelamento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/carta_correcao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/eventos_ibs_cbs.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/eventos_terceiros.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/insucesso_entrega_nfe.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// The detail of an event, by kind.
using informacoes_evento =
    velk::core::v6::variant<velk::core::v6::monostate, cancelamento, cancelamento_insucesso_entrega_nfe, carta_correcao,
                            consumo_pessoal, epec_nfe, insucesso_entrega_nfe, manifestacao_destinatario,
                            ator_interessado, perda_durante_transporte, cancelar_evento, fornecimento_nao_realizado,
                            liberar_credito_presumido, importacao_alc_zfm, atualizar_previsao_entrega>;

// An event of an NF-e/NFC-e (element evento, layout 1.00): who, which
// document, when, which kind and its detail, signed over infEvento.
class evento {
 public:
  using autor = velk::core::v6::variant<velk::core::v6::monostate, cnpj, cpf>;

  evento() = default;

  // The author is the issuer named in the key; the event date carries its
  // offset (whole hours, -11 to +12). The sequence number is 1 to 99; the
  // cancellations have only 1.
  static evento from_data(const cancelamento& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, velk::core::v6::result::stack& stack);
  static evento from_data(const carta_correcao& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  static evento from_data(const insucesso_entrega_nfe& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  static evento from_data(const cancelamento_insucesso_entrega_nfe& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  // The interested party goes to the national environment; the author is
  // given (a CNPJ or a CPF).
  static evento from_data(const ator_interessado& dados, const chave_acesso& chave, ambiente amb, const autor& quem,
                          const velk::core::v6::datetime& data_hora, velk::core::v6::result::stack& stack);
  static evento from_data(const ator_interessado& dados, const chave_acesso& chave, ambiente amb, const autor& quem,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  static evento from_data(const liberar_credito_presumido& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  static evento from_data(const importacao_alc_zfm& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  static evento from_data(const perda_durante_transporte& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  static evento from_data(const fornecimento_nao_realizado& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  static evento from_data(const atualizar_previsao_entrega& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  static evento from_data(const consumo_pessoal& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);
  static evento from_data(const cancelar_evento& dados, const chave_acesso& chave, ambiente amb,
                          const velk::core::v6::datetime& data_hora, std::uint32_t numero_sequencial,
                          velk::core::v6::result::stack& stack);

  // Reads an evento element (or a document whose root is one). Kinds this
  // library does not know keep an empty detail. An element without a name
  // gives the empty event and a failed stack.
  static evento from_xml(const velk::xml::v6::element& xml, velk::core::v6::result::stack& stack);
  static evento from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);

  bool is_empty() const { return xml_.get_name().empty(); }

  // Enveloped XML-DSig over infEvento with the holder's certificate; a
  // previous signature is replaced.
  bool assinar(const velk::cryptography::v6::pkcs12& certificado, velk::core::v6::result::stack& stack);
  bool is_assinado() const { return xml_.find_child("Signature") != nullptr; }
  // Whether evento holds infEvento and its Signature, and nothing else, and
  // the signature verifies over this infEvento with the certificate it
  // carries; failures are sefaz_data_result_category code 10 naming the check.
  bool verificar_assinatura(velk::core::v6::result::stack& stack) const;

  const chave_acesso& get_chave_acesso() const { return chave_; }
  ambiente get_ambiente() const { return ambiente_; }
  std::uint16_t get_codigo_orgao() const { return codigo_orgao_; }
  const autor& get_autor() const { return autor_; }
  const velk::core::v6::datetime& get_data_hora_evento() const { return data_hora_; }
  const std::string& get_tipo_evento() const { return tipo_evento_; }
  std::uint32_t get_numero_sequencial() const { return numero_sequencial_; }
  // The Id of infEvento: "ID" + type + key + two-digit sequence number.
  std::string get_id() const;
  const informacoes_evento& get_informacoes_evento() const { return informacoes_; }

  // The evento element.
  const velk::xml::v6::element& get_xml() const { return xml_; }

 private:
  template <class Dados>
  static evento montar(const Dados& dados, const char* tipo, std::uint16_t orgao, const chave_acesso& chave,
                       ambiente amb, const autor& quem, const velk::core::v6::datetime& data_hora,
                       std::uint32_t numero_sequencial, velk::core::v6::result::stack& stack);

  chave_acesso chave_;
  ambiente ambiente_ = ambiente::homologacao;
  std::uint16_t codigo_orgao_ = 0;
  autor autor_;
  velk::core::v6::datetime data_hora_;
  std::string tipo_evento_;
  std::uint32_t numero_sequencial_ = 0;
  informacoes_evento informacoes_;
  velk::xml::v6::element xml_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
