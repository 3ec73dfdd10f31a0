#include "velk/erp/cnpj.h"

#include <algorithm>

#include "velk/erp/detail/texto.h"
#include "velk/erp/erro.h"

namespace velk::erp::v10 {

namespace {

int digito_de(int soma) {
  const int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

velk::core::v6::error cnpj_invalido() { return velk::core::v6::make_error(erro{"CNPJ inválido"}); }

}  // namespace

cnpj::cnpj(std::string_view digitos) { std::copy_n(digitos.begin(), 14, digitos_.begin()); }

bool cnpj::validar(std::string_view texto) {
  if (texto.size() != 14) return false;
  // One pass over the digits for both check sums: the second one's weights
  // are the first one's a place earlier (every received document item
  // carries some CNPJs, so this runs often).
  static constexpr int pesos[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
  int primeira = 0;
  int segunda = 0;
  unsigned fora = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    const unsigned d = static_cast<unsigned char>(texto[i]) - unsigned{'0'};
    fora |= d > 9 ? 1u : 0u;
    primeira += static_cast<int>(d) * pesos[i + 1];
    segunda += static_cast<int>(d) * pesos[i];
  }
  const unsigned dv1 = static_cast<unsigned char>(texto[12]) - unsigned{'0'};
  const unsigned dv2 = static_cast<unsigned char>(texto[13]) - unsigned{'0'};
  if (fora != 0 || dv1 > 9 || dv2 > 9) return false;
  if (texto == "00000000000000") return false;
  return digito_de(primeira) == static_cast<int>(dv1) &&
         digito_de(segunda + static_cast<int>(dv1) * pesos[12]) == static_cast<int>(dv2);
}

velk::core::v6::expected<cnpj> cnpj::from_string(std::string_view texto) {
  if (!validar(texto)) return cnpj_invalido();
  return cnpj(texto);
}

velk::core::v6::expected<cnpj> cnpj::from_number(std::uint64_t numero) {
  if (numero > 99999999999999ULL) return cnpj_invalido();
  char texto[14];
  for (int i = 13; i >= 0; --i) {
    texto[i] = static_cast<char>('0' + numero % 10);
    numero /= 10;
  }
  return from_string(std::string_view(texto, 14));
}

std::string cnpj::to_string() const { return std::string(digitos_.data(), digitos_.size()); }

std::uint64_t cnpj::to_number() const {
  std::uint64_t n = 0;
  for (char c : digitos_) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

bool cnpj::is_empty() const { return to_number() == 0; }

}  // namespace velk::erp::v10

int velk::core::v6::chars_converter<velk::erp::v10::cnpj>::make_chars(char* buffer, std::size_t& size,
                                                                      const velk::erp::v10::cnpj& value) {
  return velk::core::v6::copy_chars(buffer, size, value.to_string());
}

int velk::core::v6::value_converter<velk::erp::v10::cnpj>::make_value(velk::erp::v10::cnpj& value, const char* text,
                                                                      std::ptrdiff_t length) {
  if (int r = velk::erp::v10::detail::verificar_texto(text, length)) return r;
  auto lido = velk::erp::v10::cnpj::from_string(std::string_view(text, static_cast<std::size_t>(length)));
  if (!lido) return 3;
  value = lido.value();
  return 0;
}
