#pragma once

#include <string_view>

#include "servico/autorizacao/requisicao.h"
#include "servico/autorizacao/resposta.h"
#include "servico/reserva_envio.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"

// Authorisation of NF-e and NFC-e at the tax authority. Each operation runs
// on the caller's thread and blocks it for the whole exchange; the caller
// passes a fresh stack and tests it afterwards.
namespace tovra::app::servico {

// The place an authorisation holds at its endpoint of the tax authority.
using lugar_envio = detail::vaga_envio;

// The place of an XML authorisation at its endpoint, taken by its front end
// before it reads the document whole, from the beginning of the text (the
// key of its infNFe and the environment of its ide, as the whole reading
// finds them), and held in `lugar` until the authorisation's answer: a call
// its endpoint refuses costs no more than that. Nothing is taken for a text
// whose beginning does not tell them (the authorisation takes the
// document's place once it has read it), nor for an FS-DA document. False,
// with the refusal on the stack, when the call may not go.
bool reservar_autorizacao_xml(std::string_view xml, const velk::erp::v10::cnpj& cnpj, lugar_envio& lugar,
                              velk::core::v6::result::stack& stack);

// The same for an authorisation from data, from the key and environment of
// its document, by its front end before the call's work: nothing is taken
// for a request whose key does not hold or names another company's CNPJ,
// which the authorisation refuses itself.
bool reservar_autorizacao_dados(const requisicao::autorizar& requisicao, lugar_envio& lugar,
                                velk::core::v6::result::stack& stack);

resposta::autorizacao autorizar_xml(const requisicao::autorizar_xml& requisicao, velk::core::v6::result::stack& stack);
resposta::autorizacao autorizar(const requisicao::autorizar& requisicao, velk::core::v6::result::stack& stack);
// Sends again a document the server registered, from its stored request XML.
resposta::autorizacao autorizar_documento_registrado(const requisicao::autorizar_documento_registrado& requisicao,
                                                     velk::core::v6::result::stack& stack);

// The orderly stop: receipt polling in progress gives up at its next pause
// and leaves the document received for the resolver.
void anunciar_encerramento();
bool encerramento_anunciado();

}  // namespace tovra::app::servico
