#pragma once

#include <cstdint>

#include "servico/evento/requisicao.h"
#include "servico/evento/resposta.h"
#include "velk/core/result.h"

// The NF-e events other than the tax-reform ones. Each sends one signed
// event to the tax authority's event reception and stores the exchange. A
// stack without failure means the event was registered; a refusal by the
// tax authority answers its status and motive with the failure on the stack.
namespace tovra::app::servico {

resposta::carta_correcao carta_correcao(const requisicao::carta_correcao& requisicao,
                                        velk::core::v6::result::stack& stack);

resposta::insucesso_entrega_nfe insucesso_entrega_nfe(const requisicao::insucesso_entrega_nfe& requisicao,
                                                      velk::core::v6::result::stack& stack);

resposta::cancelar_insucesso_entrega_nfe cancelar_insucesso_entrega_nfe(
    const requisicao::cancelar_insucesso_entrega_nfe& requisicao, velk::core::v6::result::stack& stack);

resposta::ator_interessado ator_interessado(const requisicao::ator_interessado& requisicao,
                                            velk::core::v6::result::stack& stack);

namespace detail {

// The stored reason of a delivery failure: 0 to 3 give 1 to 4; any other
// value replaces the stack with general code 12 ("motivo") and gives 0.
std::uint8_t converter_motivo_insucesso(std::uint32_t motivo, velk::core::v6::result::stack& stack);

// Replaces the stack with general code 7 carrying the event row's situation.
void recusar_situacao_evento(velk::core::v6::result::stack& stack, std::uint8_t situacao);

}  // namespace detail

}  // namespace tovra::app::servico
