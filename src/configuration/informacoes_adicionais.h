#pragma once

#include <string>

#include "configuration/tipo_servico.h"
#include "configuration/type/uf.h"
#include "velk/core/expected.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/informacoes_adicionais.h"
#include "velk/erp/erfb/nfe/versao_qrcode.h"
#include "velk/erp/estado.h"

// The per-state settings of "uf.json" held for the whole run, and the two
// lookups over them. Written only at start-up by the main thread; read
// afterwards by any thread without a lock.
namespace tovra::app::informacoes_adicionais {

// The stored collection, empty until the start-up stores "uf.json".
const tovra::configuration::type::uf& configuracao_ufs();

// Replaces the stored collection.
void definir_ufs(const tovra::configuration::type::uf& ufs);

// Merges into the stored collection; states merged before a failed grouping
// stay merged.
velk::core::v6::expected<void> juntar_ufs(const tovra::configuration::type::uf& ufs);

// The name of the first authorizer of the state that serves the service, the
// model and the environment. On failure the caller's stack is replaced by
// one holding code 4 ("estado", "modelo", "ambiente", "servico") and the
// empty text is returned.
std::string obter_autorizador(velk::erp::v10::estado estado, velk::erp::v10::erfb::modelo modelo,
                              velk::erp::v10::erfb::ambiente ambiente, tovra::configuration::tipo_servico servico,
                              velk::core::v6::result::stack& rs);

// The state's NFC-e QR-code information for the environment and version.
// On failure the caller's stack is replaced by one holding code 2
// ("estado", "ambiente", "versao") and the returned record is not to be used.
velk::erp::v10::erfb::nfe::informacoes_adicionais obter(velk::erp::v10::estado estado,
                                                        velk::erp::v10::erfb::ambiente ambiente,
                                                        velk::erp::v10::erfb::nfe::versao_qrcode versao,
                                                        velk::core::v6::result::stack& rs);

// The category of these lookups ("tovra-informacoes_adicionais-result_category"),
// so callers can recognise its items.
const velk::core::v6::result::category& categoria();

}  // namespace tovra::app::informacoes_adicionais
