#include "velk/erp/cpf.h"

#include <algorithm>

#include "velk/erp/detail/texto.h"
#include "velk/erp/erro.h"

namespace velk::erp::v10 {

namespace {

int digito(std::string_view base) {
  int soma = 0;
  int peso = static_cast<int>(base.size()) + 1;
  for (char c : base) soma += (c - '0') * peso--;
  int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

velk::core::v6::error cpf_invalido() { return velk::core::v6::make_error(erro{"CPF inválido"}); }

}  // namespace

cpf::cpf(std::string_view digitos) { std::copy_n(digitos.begin(), 11, digitos_.begin()); }

bool cpf::validar(std::string_view texto) {
  if (texto.size() != 11 || !detail::somente_digitos(texto)) return false;
  if (texto == "00000000000") return false;
  return digito(texto.substr(0, 9)) == texto[9] - '0' && digito(texto.substr(0, 10)) == texto[10] - '0';
}

velk::core::v6::expected<cpf> cpf::from_string(std::string_view texto) {
  if (!validar(texto)) return cpf_invalido();
  return cpf(texto);
}

velk::core::v6::expected<cpf> cpf::from_number(std::uint64_t numero) {
  if (numero > 99999999999ULL) return cpf_invalido();
  char texto[11];
  for (int i = 10; i >= 0; --i) {
    texto[i] = static_cast<char>('0' + numero % 10);
    numero /= 10;
  }
  return from_string(std::string_view(texto, 11));
}

std::string cpf::to_string() const { return std::string(digitos_.data(), digitos_.size()); }

std::uint64_t cpf::to_number() const {
  std::uint64_t n = 0;
  for (char c : digitos_) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}

bool cpf::is_empty() const { return to_number() == 0; }

}  // namespace velk::erp::v10

int velk::core::v6::chars_converter<velk::erp::v10::cpf>::make_chars(char* buffer, std::size_t& size,
                                                                     const velk::erp::v10::cpf& value) {
  return velk::core::v6::copy_chars(buffer, size, value.to_string());
}

int velk::core::v6::value_converter<velk::erp::v10::cpf>::make_value(velk::erp::v10::cpf& value, const char* text,
                                                                     std::ptrdiff_t length) {
  if (int r = velk::erp::v10::detail::verificar_texto(text, length)) return r;
  auto lido = velk::erp::v10::cpf::from_string(std::string_view(text, static_cast<std::size_t>(length)));
  if (!lido) return 3;
  value = lido.value();
  return 0;
}
