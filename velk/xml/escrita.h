#pragma once

#include <string>

#include "velk/xml/element.h"

namespace velk::xml::v6::detail {

// Writes the element as XML text: no indentation, empty elements as <a/>.
void escrever(const element& e, std::string& saida);

}  // namespace velk::xml::v6::detail
