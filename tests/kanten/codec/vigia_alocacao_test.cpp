// The fuzz entry point's bound on one allocation: a body whose reading asks
// for 1 MiB or more at once ends the program; just below it, or outside the
// codec's call, nothing does.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bytes.h"
#include "kanten/codec/corpos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho);

namespace {

namespace nk = tovra::network::kanten;

// A print-service connection whose one company text holds `n` bytes, as the
// fuzzer is handed it (alternative, protocol index, body).
std::vector<std::uint8_t> empresa_de(std::size_t n) {
  bytes b;
  b.u8(static_cast<std::uint8_t>(nk::message(std::in_place_type<nk::request::conectar_print_service>).index()));
  b.u8(32);
  b.u32(1).u32(static_cast<std::uint32_t>(n));
  b.raw(std::vector<std::uint8_t>(n, '1'));
  return b.vec();
}

struct caso {
  const char* nome;
  std::size_t texto;
  std::size_t depois;  // bytes allocated once the call has returned
  bool termina;
};

TEST(kanten_fuzz_alocacao, uma_alocacao_de_1_mib_do_codec_termina_o_programa) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const caso casos[] = {
      {"a company text of 1 MiB", std::size_t{1} << 20, 0, true},
      {"a company text 4 KiB short of 1 MiB", (std::size_t{1} << 20) - 4096, 0, false},
      {"2 MiB allocated after the call", 1024, std::size_t{2} << 20, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto entrada = empresa_de(c.texto);
    const auto ler = [&] {
      LLVMFuzzerTestOneInput(entrada.data(), entrada.size());
      const std::unique_ptr<char[]> fora(new char[c.depois + 1]);
      fora[c.depois] = 0;
      std::exit(0);
    };
    if (c.termina) {
      EXPECT_DEATH(ler(), "vigia_alocacao: an allocation of [0-9]+ bytes, the limit is 1048576");
    } else {
      EXPECT_EXIT(ler(), testing::ExitedWithCode(0), "");
    }
  }
}

}  // namespace
