#pragma once

#include "velk/core/byte_array.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"

namespace tovra::app::servico::detail {

// The stored XML of an event (procEventoNFe of the request and its answer),
// without XML declaration; empty, with the failure on the stack, when it
// cannot be built.
velk::core::v6::byte_array obter_xml_evento(const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& requisicao,
                                            const velk::erp::v10::erfb::nfe::sefaz_data::resposta::evento& resposta,
                                            velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico::detail
