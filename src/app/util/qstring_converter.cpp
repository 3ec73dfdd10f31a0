#include "app/util/qstring_converter.h"

#include <QByteArray>

#include <climits>

namespace velk::core::v6 {

int chars_converter<QString>::make_chars(char* buffer, std::size_t& size, const QString& value) {
  if (value.size() < 0) return 3;
  const QByteArray utf8 = value.toUtf8();
  return copy_chars(buffer, size, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

int value_converter<QString>::make_value(QString& value, const char* text, std::ptrdiff_t length) {
  if (length < 0 || length > INT_MAX) return 3;
  value = QString::fromUtf8(text, static_cast<int>(length));
  return 0;
}

}  // namespace velk::core::v6
