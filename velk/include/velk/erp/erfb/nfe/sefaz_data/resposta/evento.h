#pragma once

#include <cstdint>
#include <string>

#include "velk/core/date.h"
#include "velk/core/monostate.h"
#include "velk/core/optional.h"
#include "velk/erp/erfb/nfe/sefaz_data/detail/igual.h"
#include "velk/core/result.h"
#include "velk/core/variant.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta {

namespace detail {

// The tax authority's answer to one event (retEvento): the same layout for
// every kind.
class retorno_evento {
 public:
  ambiente get_ambiente() const { return ambiente_; }
  const std::string& get_versao_aplicativo() const { return versao_aplicativo_; }
  std::uint16_t get_codigo_orgao() const { return codigo_orgao_; }
  std::uint16_t get_codigo_status() const { return codigo_status_; }
  const std::string& get_motivo() const { return motivo_; }
  const velk::core::v6::optional<chave_acesso>& get_chave_acesso() const { return chave_; }
  // Empty when the answer does not name it.
  const std::string& get_tipo_evento() const { return tipo_evento_; }
  const std::string& get_descricao_evento() const { return descricao_evento_; }
  const velk::core::v6::optional<std::uint32_t>& get_numero_sequencial() const { return numero_sequencial_; }
  const std::string& get_email_destinatario() const { return email_destinatario_; }
  const velk::core::v6::datetime& get_data_registro_evento() const { return data_registro_; }
  const velk::core::v6::datetime& get_data_hora_registro_evento() const { return data_registro_; }
  const velk::core::v6::optional<std::uint64_t>& get_numero_protocolo() const { return numero_protocolo_; }
  // The retEvento element.
  const velk::xml::v6::element& get_xml() const { return xml_; }

  // Reads a retEvento element; failures are on the stack and give an
  // empty answer.
  bool ler(const velk::xml::v6::element& ret_evento, velk::core::v6::result::stack& stack);

 private:
  ambiente ambiente_ = ambiente::homologacao;
  std::string versao_aplicativo_;
  std::uint16_t codigo_orgao_ = 0;
  std::uint16_t codigo_status_ = 0;
  std::string motivo_;
  velk::core::v6::optional<chave_acesso> chave_;
  std::string tipo_evento_;
  std::string descricao_evento_;
  velk::core::v6::optional<std::uint32_t> numero_sequencial_;
  std::string email_destinatario_;
  velk::core::v6::datetime data_registro_;
  velk::core::v6::optional<std::uint64_t> numero_protocolo_;
  velk::xml::v6::element xml_;
};

// One class per kind, so that a visitor can tell them apart.
template <class Self>
class resposta_evento : public retorno_evento {
 public:
  static Self from_xml(const velk::xml::v6::element& ret_evento, velk::core::v6::result::stack& stack) {
    Self r;
    if (!r.ler(ret_evento, stack)) return Self();
    return r;
  }
  static Self from_xml(const velk::xml::v6::document& doc, velk::core::v6::result::stack& stack);
};

}  // namespace detail

class cancelamento : public detail::resposta_evento<cancelamento> {};
class cancelamento_insucesso_entrega_nfe : public detail::resposta_evento<cancelamento_insucesso_entrega_nfe> {};
class carta_correcao : public detail::resposta_evento<carta_correcao> {};
class epec_nfe : public detail::resposta_evento<epec_nfe> {};
class evento_ibs_cbs : public detail::resposta_evento<evento_ibs_cbs> {};
class insucesso_entrega_nfe : public detail::resposta_evento<insucesso_entrega_nfe> {};
class manifestacao_destinatario : public detail::resposta_evento<manifestacao_destinatario> {};
class ator_interessado : public detail::resposta_evento<ator_interessado> {};

// The answer to one event, by kind.
using evento = velk::core::v6::variant<velk::core::v6::monostate, cancelamento, cancelamento_insucesso_entrega_nfe,
                                       carta_correcao, epec_nfe, evento_ibs_cbs, insucesso_entrega_nfe,
                                       manifestacao_destinatario, ator_interessado>;

// Reads a retEvento as the kind of its event type (tipo_evento when the
// answer omits it; monostate for a kind with no answer class).
evento ler_resposta_evento(const velk::xml::v6::element& ret_evento, const std::string& tipo_evento,
                           velk::core::v6::result::stack& stack);

// The XML of any answer; an empty element for monostate.
velk::xml::v6::element get_xml(const evento& resposta);

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::resposta
