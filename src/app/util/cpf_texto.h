#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovra::util {

// A CPF as a client sent it: the number and the text received. Equal when
// the numbers are equal.
class cpf_texto {
 public:
  cpf_texto() = default;

  // Decimal digits with an optional leading "-". On a character that is not
  // a digit: false, `numero` holds what was read up to it, the text is kept.
  bool from_string(std::string_view texto);

  // At most 11 digits, written with leading zeros to 11.
  bool from_numero(std::uint64_t numero);

  std::int64_t get_numero() const noexcept { return numero_; }
  std::string get_texto() const { return texto_; }

  friend bool operator==(const cpf_texto& a, const cpf_texto& b) noexcept { return a.numero_ == b.numero_; }

 private:
  std::int64_t numero_ = 0;
  std::string texto_;
};

}  // namespace tovra::util
