#pragma once

#include <cstdint>
#include <string>

#include "servico/evento_ibs_cbs/requisicao.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::app::servico {

namespace resposta {

// The tax authority's answer to an IBS/CBS event or to its cancellation. A
// default-constructed record is the empty response of a failure.
struct evento_ibs_cbs {
  std::string motivo;
  std::uint16_t codigo_status = 0;
  velk::core::v6::optional<std::uint64_t> protocolo;
};

}  // namespace resposta

// The tax-reform events of an authorised NF-e. Each stores its event row and
// the signed request before sending, then the answer. An accepted or
// rejected event leaves the stack clean (the status code tells them apart);
// a batch the tax authority did not process leaves service code 10 on the
// stack with the batch's status and reason in the response; any other
// failure leaves the empty response.
resposta::evento_ibs_cbs atualizar_previsao_entrega(const requisicao::atualizar_previsao_entrega& requisicao,
                                                    velk::core::v6::result::stack& stack);
resposta::evento_ibs_cbs fornecimento_nao_realizado(const requisicao::fornecimento_nao_realizado& requisicao,
                                                    velk::core::v6::result::stack& stack);
resposta::evento_ibs_cbs perda_durante_transporte(const requisicao::perda_durante_transporte& requisicao,
                                                  velk::core::v6::result::stack& stack);
resposta::evento_ibs_cbs consumo_pessoal(const requisicao::consumo_pessoal& requisicao,
                                         velk::core::v6::result::stack& stack);
resposta::evento_ibs_cbs importacao_alc_zfm(const requisicao::importacao_alc_zfm& requisicao,
                                            velk::core::v6::result::stack& stack);
resposta::evento_ibs_cbs liberar_credito_presumido(const requisicao::liberar_credito_presumido& requisicao,
                                                   velk::core::v6::result::stack& stack);

// Cancels an event of the six kinds that the tax authority registered; the
// outcome is recorded on that event's own row. A refused cancellation is a
// failure: service code 10 with the answer's status and reason, which the
// response carries too.
resposta::evento_ibs_cbs cancelar_evento(const requisicao::cancelar_evento& requisicao,
                                         velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico
