#pragma once

#include <string>

#include "velk/core/result.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data {

// Validates the element, as a document of its own, against the schema file
// `arquivo` of the folder `pasta`. Each file is loaded once per process and
// shared by every thread. Failures are velk::xml's document_result_category:
// 5 the schema cannot be loaded, 6 the element does not match ("motivo" holds
// the validator's messages).
bool validar_esquema(const std::string& pasta, const std::string& arquivo, const velk::xml::v6::element& e,
                     velk::core::v6::result::stack& stack);

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data
