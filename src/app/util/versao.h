#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace tovra::util {

// A version as a list of integers, most significant first (1.0 is 1, 0).
class versao {
 public:
  versao() = default;
  explicit versao(std::int32_t major) : numeros_{major} {}
  versao(std::int32_t major, std::int32_t minor) : numeros_{major, minor} {}
  versao(std::int32_t major, std::int32_t minor, std::int32_t patch) : numeros_{major, minor, patch} {}

  std::int32_t get_major() const noexcept { return elemento(0); }
  std::int32_t get_minor() const noexcept { return elemento(1); }
  std::int32_t get_patch() const noexcept { return elemento(2); }
  const std::vector<std::int32_t>& get_numeros() const noexcept { return numeros_; }

  bool operator==(const versao& outra) const;
  bool operator!=(const versao& outra) const;

 private:
  std::int32_t elemento(std::size_t i) const noexcept { return i < numeros_.size() ? numeros_[i] : 0; }
  std::vector<std::int32_t> numeros_;
};

// Negative, zero or positive as a is lower, equal or higher; a longer list
// with an equal common part is higher even when its next element is 0.
std::int32_t comparar_versao(const versao& a, const versao& b);

// "2.13.1"; the empty list gives the empty text.
QString juntar_numeros(const versao& valor);

}  // namespace tovra::util
