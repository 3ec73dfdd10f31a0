#pragma once

#include <cstdint>

namespace velk::erp::v10::erfb::nfe {

// Status groups of the tax authority's answers.
enum grupo_status_resposta : int {
  grupo_status_sucesso = 0,            // processed: authorised, registered, cancelled, voided
  grupo_status_erro = 1,               // any other status
  grupo_status_servico_paralisado = 2,  // the service cannot process now (108, 109)
  grupo_status_ja_processado = 3,      // the operation was already done before (duplicate)
};

int obter_grupo_status_resposta(std::uint32_t codigo_status);

// Any answer record with get_codigo_status().
template <class Resposta>
  requires requires(const Resposta& r) { r.get_codigo_status(); }
int obter_grupo_status_resposta(const Resposta& resposta) {
  return obter_grupo_status_resposta(static_cast<std::uint32_t>(resposta.get_codigo_status()));
}

}  // namespace velk::erp::v10::erfb::nfe
