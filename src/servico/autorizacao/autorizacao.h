#pragma once

#include "servico/autorizacao/requisicao.h"
#include "servico/autorizacao/resposta.h"
#include "velk/core/result.h"

// Authorisation of NF-e and NFC-e at the tax authority. Each operation runs
// on the caller's thread and blocks it for the whole exchange; the caller
// passes a fresh stack and tests it afterwards.
namespace tovra::app::servico {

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
