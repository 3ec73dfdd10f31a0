#pragma once

#include <string_view>

#include "velk/core/expected.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/json/value.h"

// Readers of the fiscal enumerations in configuration files; each takes the
// value's own path and the value.
namespace tovra::configuration {

// "homologacao" or "producao", exactly.
velk::core::v6::expected<velk::erp::v10::erfb::ambiente> converter_ambiente(std::string_view caminho,
                                                                            const velk::json::v6::value& valor);
// The number 55 or 65.
velk::core::v6::expected<velk::erp::v10::erfb::modelo> obter_modelo(std::string_view caminho,
                                                                    const velk::json::v6::value& valor);
// The text "3.10" or "4.00", exactly.
velk::core::v6::expected<velk::erp::v10::erfb::nfe::versao> obter_versao_layout(std::string_view caminho,
                                                                                const velk::json::v6::value& valor);

}  // namespace tovra::configuration
