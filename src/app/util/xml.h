#pragma once

#include <string>
#include <string_view>

#include "velk/core/byte_array.h"
#include "velk/core/result.h"
#include "velk/xml/document.h"
#include "velk/xml/element.h"

namespace tovra::util {

// The XML without a leading "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" or
// "<?xml version=\"1.0\"?>" and the blanks after it; otherwise unchanged.
velk::core::v6::byte_array remover_declaracao_xml(const velk::core::v6::byte_array& xml);

// "***ERRO AO TENTAR CONVERTER O DOCUMENTO DA RECEITA PARA UM XML***" and,
// per item, a line feed, its message and its arguments "name: value\n".
velk::core::v6::byte_array texto_erro_conversao_xml(const velk::core::v6::result::stack& stack);

// Writes the bytes to <base name>.xml in the XML log directory (created or
// truncated, mode 0640, never through a symbolic link) and sets `caminho` to
// the file's path. False, with `caminho` untouched, when the file cannot be
// opened or the base name is not a plain file name.
bool salvar_xml_log(std::string_view nome_base, const velk::core::v6::byte_array& xml, std::string& caminho);

// The document serialised, or the error text when it cannot be.
bool salvar_xml_log(std::string_view nome_base, const velk::xml::v6::document& xml, std::string& caminho);

// The element as the root of a new document, or the error text when it cannot be one.
bool salvar_xml_log(std::string_view nome_base, const velk::xml::v6::element& xml, std::string& caminho);

}  // namespace tovra::util
