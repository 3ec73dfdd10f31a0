#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/servico/transporte.h"
#include "velk/erp/erfb/nfe/web_server_info.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::servico {

// The SOAP 1.2 envelope with the message in nfeDadosMsg, in the namespace
// (and prefix, when given) of the web service.
std::string montar_envelope(const web_server_info& ws, const std::string& mensagem);

// Takes the message out of an answer envelope: the first element inside
// nfeResultMsg. An HTTP status other than 200, a SOAP fault or anything
// that is not such an envelope fails the stack with code 2.
velk::xml::v6::element ler_envelope(const resposta_http& resposta, velk::core::v6::result::stack& stack);

// What the watcher gives an exchange it lets go.
struct troca_vigiada {
  // Kept for the exchange, released once it is over whatever its outcome.
  std::shared_ptr<void> retido;
  // configuracao_transporte's members of the same names.
  std::optional<std::chrono::steady_clock::time_point> prazo_conexao;
  std::function<bool(velk::core::v6::result::stack&)> pode_enviar;
  std::function<void()> enviado;
  bool envio_anterior = false;
};

// Asked before each exchange with the endpoint's address: true lets it go
// as `troca` says; false refuses it, its reason pushed on the stack, and
// nothing is sent.
using vigia_troca =
    std::function<bool(const std::string& url, troca_vigiada& troca, velk::core::v6::result::stack& stack)>;
// Installs the watcher of every later exchange (none by default; an empty
// one removes it). Safe to call from any thread.
void definir_vigia_troca(vigia_troca vigia);

// One exchange: the message element serialised into the envelope, sent to
// the endpoint with the service's action, the answer's message returned.
// No endpoint gives code 5; a watcher's refusal, before the exchange or at
// its check before the request's first byte, leaves its own item. Fails
// exactly when no usable answer came.
velk::xml::v6::element chamar(transporte& t, const web_server_info& ws, const velk::xml::v6::element& mensagem,
                              const configuracao_transporte& configuracao, velk::core::v6::result::stack& stack);
// The same with the message already written as text.
velk::xml::v6::element chamar(transporte& t, const web_server_info& ws, const std::string& mensagem,
                              const configuracao_transporte& configuracao, velk::core::v6::result::stack& stack);

}  // namespace velk::erp::v10::erfb::nfe::servico
