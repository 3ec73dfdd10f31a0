#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velk/core/converter.h"

namespace tovra::configuration {

// The configuration kinds: the value is the number, the text is what a
// file's "kind" member holds.
enum class kind : std::int32_t {
  database = 0,
  log = 1,
  proxy = 2,
  tovra_backup = 3,
  tovra_cancelamento = 4,
  tovra_contingencia = 5,
  tovra_uf = 6,
  tovra_web_server = 7,
  tovra_service = 8,
  xml_exporter_api_authorization = 9,
  xml_exporter_api_login = 10,
  xml_exporter_api_url = 11,
  xml_exporter_service = 12,
};

// Converter pattern: 0 written (size = length), 1 buffer too small (size =
// bytes needed), 3 invalid value. Any buffer under 30 bytes asks for 30.
int to_chars(char* buffer, std::size_t& size, kind value);

// 0 when the text equals one kind's text exactly, 3 otherwise.
int from_chars(kind& value, const char* text, std::ptrdiff_t length);
int from_chars(kind& value, std::string_view text);

// The kind's text, or the empty text for a value outside the table.
std::string_view texto(kind value);

// The name of the kind's file in the configuration directory, or the empty
// text for a value outside the table.
std::string_view nome_arquivo(kind value);

}  // namespace tovra::configuration

template <>
struct velk::core::v6::chars_converter<tovra::configuration::kind> {
  static int make_chars(char* buffer, std::size_t& size, const tovra::configuration::kind& value) {
    return tovra::configuration::to_chars(buffer, size, value);
  }
};

template <>
struct velk::core::v6::value_converter<tovra::configuration::kind> {
  static int make_value(tovra::configuration::kind& value, const char* text, std::ptrdiff_t length) {
    return tovra::configuration::from_chars(value, text, length);
  }
};
