#pragma once

#include <cstdint>

namespace velk::erp::v10::erfb::nfe {

// Status groups of the tax authority's answers.
enum grupo_status_resposta : int {
  grupo_status_sucesso = 0,             // processed: authorised, registered, cancelled, voided
  grupo_status_nao_catalogado = 1,      // not in the table (999 included) or not a final outcome
  grupo_status_servico_paralisado = 2,  // the service cannot process now (108, 109)
  grupo_status_rejeitado = 3,           // a catalogued rejection or denial
};

int obter_grupo_status_resposta(std::uint32_t codigo_status);
// True for the codes that state a document's final situation at the tax
// authority (authorised, cancelled, denied): the success of a protocol
// query, whatever the situation.
bool is_situacao_documento(std::uint32_t codigo_status);

// Any answer record with get_codigo_status().
template <class Resposta>
requires requires(const Resposta& r) { r.get_codigo_status(); }
int obter_grupo_status_resposta(const Resposta& resposta) {
  return obter_grupo_status_resposta(static_cast<std::uint32_t>(resposta.get_codigo_status()));
}

}  // namespace velk::erp::v10::erfb::nfe
