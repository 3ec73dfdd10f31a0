#pragma once

#include <cstddef>

namespace tovra::test {

// While one lives, an allocation of `limite` bytes or more made on its thread
// ends the program at once (std::abort, the size on stderr), inside the call
// that asked for it, so that a fuzzer keeps the input and the stack. It sees
// operator new in a program that links support/operador_new.cpp, and every
// allocation, the C heap's included, under AddressSanitizer.
class vigia_alocacao {
 public:
  explicit vigia_alocacao(std::size_t limite) noexcept;
  ~vigia_alocacao();
  vigia_alocacao(const vigia_alocacao&) = delete;
  vigia_alocacao& operator=(const vigia_alocacao&) = delete;

 private:
  std::size_t anterior_;
};

}  // namespace tovra::test
