#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "velk/core/converter.h"
#include "velk/core/expected.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/estado.h"
#include "velk/erp/erfb/modelo.h"

namespace velk::erp::v10::erfb {

// The 44-digit access key of an NF-e/NFC-e:
// cUF(2) AAMM(4) CNPJ(14) mod(2) serie(3) nNF(9) tpEmis(1) cNF(8) cDV(1).
// A default-constructed key is empty; every other key has a known state, the
// model 55 or 65 and a correct modulo-11 check digit.
class chave_acesso {
 public:
  chave_acesso() = default;

  static velk::core::v6::expected<chave_acesso> from_string(std::string_view texto);
  // Builds a key from its fields and computes its check digit. The fields
  // must fit their widths: ano 0-99, mes 1-12, serie 0-999, numero 0-999999999,
  // tipo_emissao 1-9, codigo_numerico 0-99999999.
  static velk::core::v6::expected<chave_acesso> montar(estado uf, int ano, int mes, std::string_view cnpj_ou_cpf,
                                                       modelo m, int serie, std::uint32_t numero, int tipo_emissao,
                                                       std::uint32_t codigo_numerico);
  // The check digit of the first 43 digits.
  static int calcular_digito(std::string_view digitos43);
  static bool validar(std::string_view texto);

  bool is_empty() const { return digitos_[0] == '\0'; }
  // The 44 digits; empty for an empty key.
  std::string to_string() const;

  estado get_estado() const;
  int get_ano() const;  // two digits of the emission year
  int get_mes() const;
  // The emitter's number as written in the key, taken as a CNPJ (its check
  // digits are not verified: a producer's CPF also fits this field).
  cnpj get_cnpj() const;
  std::string_view get_documento_emitente() const { return {digitos_.data() + 6, 14}; }
  modelo get_modelo() const;
  std::uint16_t get_serie() const;
  std::uint32_t get_numero() const;
  int get_tipo_emissao() const;
  std::uint32_t get_codigo_numerico() const;
  int get_digito_verificador() const;

  friend auto operator<=>(const chave_acesso&, const chave_acesso&) = default;
  friend bool operator==(const chave_acesso&, const chave_acesso&) = default;

 private:
  std::uint32_t numero(int inicio, int tamanho) const;
  std::array<char, 44> digitos_{};
};

}  // namespace velk::erp::v10::erfb

// Writes the 44 digits; an empty key gives 3.
template <>
struct velk::core::v6::chars_converter<velk::erp::v10::erfb::chave_acesso> {
  static int make_chars(char* buffer, std::size_t& size, const velk::erp::v10::erfb::chave_acesso& value);
};

// Reads exactly 44 digits forming a valid key; anything else gives 3.
template <>
struct velk::core::v6::value_converter<velk::erp::v10::erfb::chave_acesso> {
  static int make_value(velk::erp::v10::erfb::chave_acesso& value, const char* text, std::ptrdiff_t length);
};
