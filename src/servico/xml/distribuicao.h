#pragma once

#include <cstdint>
#include <vector>

#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::app::servico::detail {

using bytes_xml = std::vector<std::uint8_t>;

// The distribution XML (nfeProc) rebuilt from the stored authorisation
// request and its answer; empty with the failure on the stack. An answer
// whose protNFe neither authorises nor denies is none: code 1 of the
// retrieval's category, as for an answer not stored.
bytes_xml construir_xml_distribuicao_autorizacao(const velk::core::v6::optional<bytes_xml>& envio,
                                                 const velk::core::v6::optional<bytes_xml>& resposta,
                                                 velk::core::v6::result::stack& stack);

// The distribution XML (procEventoNFe) rebuilt from a stored event request
// and its answer, the answer read as the kind the request names; empty with
// the failure on the stack. An answer that did not register the event is
// none: code 2 of the retrieval's category, as for an answer not stored.
bytes_xml construir_xml_distribuicao_evento(const velk::core::v6::optional<bytes_xml>& envio,
                                            const velk::core::v6::optional<bytes_xml>& resposta,
                                            velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico::detail
