#pragma once

#include "servico/xml/requisicao.h"
#include "servico/xml/resposta.h"
#include "velk/core/result.h"

namespace tovra::app::servico {

// The XML kept of one document: the distribution XML of its authorisation,
// cancellation and last correction letter, with its stored situation. The
// key must be one of the asking company (same CNPJ root).
resposta::recuperar_xml recuperar_xml(const requisicao::recuperar_xml& requisicao,
                                      velk::core::v6::result::stack& stack);

// Packs the company's stored XML that the filters select into a new archive
// file of the download directory and answers its path.
resposta::download_xml download_xml(const requisicao::download_xml& requisicao, velk::core::v6::result::stack& stack);

// Stores documents and voided ranges processed elsewhere, each on its own;
// the failed ones are listed with their own stacks.
resposta::importar_xml importar_xml(const requisicao::importar_xml& requisicao);

}  // namespace tovra::app::servico
