#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>

#include "velk/core/result.h"

namespace tovra::test {

// Runs each operation on a cleared stack; each must stop with the key
// converter's code 2, the answer for a key that cannot be written.
inline void esperar_chave_recusada(velk::core::v6::result::stack& s,
                                   std::initializer_list<std::function<void()>> operacoes) {
  std::size_t i = 0;
  for (const auto& operacao : operacoes) {
    s.reset();
    operacao();
    EXPECT_TRUE(s.failed()) << "operation " << i;
    if (s.failed()) {
      EXPECT_STREQ(s.get_category().name(), "velk-core-converter") << "operation " << i;
      EXPECT_EQ(s.get_value(), 2) << "operation " << i;
    }
    ++i;
  }
}

}  // namespace tovra::test
