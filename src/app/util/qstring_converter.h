#pragma once

#include <QString>

#include <cstddef>

#include "velk/core/converter.h"

// QString as text of the velk converters: UTF-8 without a terminating zero.
namespace velk::core::v6 {

template <>
struct chars_converter<QString> {
  static int make_chars(char* buffer, std::size_t& size, const QString& value);
};

template <>
struct value_converter<QString> {
  static int make_value(QString& value, const char* text, std::ptrdiff_t length);
};

}  // namespace velk::core::v6
