#pragma once

#include <QDateTime>

#include <cstdint>
#include <string>

#include "kanten/processo/frame.h"

// Cancellation of a document now (message type 15) and a stored request to
// cancel it later (76).
namespace tovra::app::kanten::processo {

class cancelar : public base {
 public:
  using requisicao = nk::request::cancelar;
  using resposta_falha = nk::response::cancelar;
  static constexpr std::int32_t codigo_falha = 6;

  using base::base;
  void executar(const requisicao& pedido);
  void responder_falha(const std::string& texto, const pilha& stack);
  // The data answer, never replaced by the error list; its key is always empty.
  void responder_dados(std::uint32_t codigo_interno, std::uint16_t codigo_resposta, const std::string& motivo_receita,
                       const std::string& protocolo, const QDateTime& data_hora);
};

class pedido_cancelamento : public base {
 public:
  using requisicao = nk::request::pedido_cancelamento;
  using resposta_falha = nk::response::pedido_cancelamento;
  static constexpr std::int32_t codigo_falha = 0;

  using base::base;
  void executar(const requisicao& pedido);
};

void registrar_cancelamento();

}  // namespace tovra::app::kanten::processo
