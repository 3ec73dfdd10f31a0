#pragma once

#include <cstdint>
#include <string>

#include "kanten/processo/frame.h"

namespace tovra::app::kanten::processo {

// Voiding of a range of document numbers (message type 25); answers with
// message type 26: 0 with the authority's status and reason, or with
// "Numeração já inutilizada" for a range already voided; 4 with the failure.
class inutilizacao : public base {
 public:
  using requisicao = nk::request::inutilizacao;
  using resposta_falha = nk::response::inutilizacao;
  static constexpr std::int32_t codigo_falha = 4;

  using base::base;
  void executar(const requisicao& pedido);

 private:
  void responder(std::int32_t codigo, const std::string& texto, const pilha& stack);
};

void registrar_inutilizacao();

}  // namespace tovra::app::kanten::processo
