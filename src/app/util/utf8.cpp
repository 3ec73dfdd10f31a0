#include "app/util/utf8.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <climits>

#include "app/util/util_result_category.h"

namespace tovra::app::util {

namespace {

std::size_t seguintes(std::uint8_t b, bool& valido) {
  valido = true;
  if (b < 0x80) return 0;
  if ((b & 0xE0) == 0xC0) return 1;
  if ((b & 0xF0) == 0xE0) return 2;
  if ((b & 0xF8) == 0xF0) return 3;
  valido = false;
  return 0;
}

template <int N>
void push(velk::core::v6::result::stack& stack) {
  velk::core::v6::result::push<util_result_category, N>(stack);
}

}  // namespace

bool utf8_valido(const velk::core::v6::byte_array& entrada) {
  const std::size_t tamanho = entrada.size();
  for (std::size_t i = 0; i < tamanho;) {
    bool valido;
    std::size_t n = seguintes(entrada[i], valido);
    if (!valido || tamanho - i - 1 < n) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((entrada[i + k] & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

velk::core::v6::byte_array filtrar_utf8(const velk::core::v6::byte_array& entrada,
                                        velk::core::v6::result::stack& stack) {
  if (utf8_valido(entrada)) return entrada;

  stack = velk::core::v6::result::stack();
  push<4>(stack);

  QTextCodec* codec = QTextCodec::codecForName("UTF-8");
  if (codec == nullptr) {
    push<1>(stack);
    return entrada;
  }

  const std::size_t limite =
      entrada.size() > static_cast<std::size_t>(INT_MAX) ? static_cast<std::size_t>(INT_MAX) : entrada.size();
  QByteArray original(entrada.chars(), static_cast<int>(limite));
  QByteArray recodificado = codec->toUnicode(original).toUtf8();

  if (recodificado.size() < original.size()) {
    push<2>(stack);
    return velk::core::v6::byte_array(original.constData(), static_cast<std::size_t>(original.size()));
  }
  if (recodificado.size() == original.size())
    return velk::core::v6::byte_array(recodificado.constData(), static_cast<std::size_t>(recodificado.size()));

  recodificado.replace(QByteArray("\xEF\xBF\xBD"), QByteArray("?"));
  push<3>(stack);
  return velk::core::v6::byte_array(recodificado.constData(), static_cast<std::size_t>(recodificado.size()));
}

}  // namespace tovra::app::util
