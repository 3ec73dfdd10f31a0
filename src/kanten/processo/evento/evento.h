#pragma once

#include <cstdint>

#include "kanten/processo/frame.h"

// The kanten processes of the NF-e events (interested party, correction
// letter, delivery failure and its cancellation) and of the IBS/CBS events.
// Each calls its event operation and answers with the tax authority's data;
// which failures still answer with data is told at each class.
namespace tovra::app::kanten::processo {

// Message type 94, answered with type 95 built from what the operation
// returned, whatever its outcome (the error list on a failure where the
// connection takes it).
class ator_interessado : public base {
 public:
  using requisicao = nk::request::ator_interessado;
  using resposta_vazia = nk::response::ator_interessado;
  using base::base;
  void executar(const requisicao& pedido);
};

// Message type 52: type 54 with the authority's answer, a refusal included;
// type 53 with code 3 and the failure text for any other failure.
class carta_correcao : public base {
 public:
  using requisicao = nk::request::carta_correcao;
  using resposta_falha = nk::response::carta_correcao;
  static constexpr std::int32_t codigo_falha = nk::response::carta_correcao::erro;
  using base::base;
  void executar(const requisicao& pedido);
};

// Message type 90, answered with type 91: the authority's answer, a refusal
// included; the empty record for any other failure.
class insucesso_entrega_nfe : public base {
 public:
  using requisicao = nk::request::insucesso_entrega_nfe;
  using resposta_vazia = nk::response::insucesso_entrega_nfe;
  using base::base;
  void executar(const requisicao& pedido);
};

// Message type 92, answered with type 93 as the delivery failure is.
class cancelar_insucesso_entrega_nfe : public base {
 public:
  using requisicao = nk::request::cancelar_insucesso_entrega_nfe;
  using resposta_vazia = nk::response::cancelar_insucesso_entrega_nfe;
  using base::base;
  void executar(const requisicao& pedido);
};

// The IBS/CBS events (types 102, 105, 106) and their cancellation (type
// 104) share one process: the request copied into the operation's record
// and type 103 built from what the operation returned, whatever its
// outcome (the error list on a failure where the connection takes it).
template <class Pedido>
class processo_evento_ibs_cbs : public base {
 public:
  using requisicao = Pedido;
  using resposta_vazia = nk::response::evento_ibs_cbs;
  using base::base;
  void executar(const requisicao& pedido);
};

using cancelar_evento = processo_evento_ibs_cbs<nk::request::cancelar_evento>;
using fornecimento_nao_realizado = processo_evento_ibs_cbs<nk::request::fornecimento_nao_realizado>;
using liberar_credito_presumido = processo_evento_ibs_cbs<nk::request::liberar_credito_presumido>;
using perda_durante_transporte = processo_evento_ibs_cbs<nk::request::perda_durante_transporte>;

void registrar_evento();

}  // namespace tovra::app::kanten::processo
