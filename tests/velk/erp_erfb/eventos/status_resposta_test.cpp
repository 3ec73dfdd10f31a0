#include <gtest/gtest.h>

#include "velk/erp/erfb/nfe/status_resposta.h"

namespace nfe = velk::erp::v10::erfb::nfe;

// The status codes whose group the operations rely on.
TEST(status_resposta, tabela_de_grupos) {
  struct caso {
    std::uint32_t codigo;
    int grupo;
    bool situacao_documento;
  };
  constexpr caso casos[] = {
      {100, 0, true},  {101, 0, true},  {102, 0, false}, {103, 0, false}, {104, 0, false}, {105, 1, false},
      {107, 0, false}, {108, 2, false}, {109, 2, false}, {110, 3, true},  {124, 0, false}, {128, 0, false},
      {135, 0, false}, {136, 0, false}, {150, 0, true},  {151, 0, true},  {155, 0, true},  {204, 3, false},
      {217, 3, false}, {218, 3, false}, {225, 3, false}, {241, 3, false}, {301, 3, false}, {302, 3, false},
      {303, 3, false}, {526, 3, false}, {539, 3, false}, {563, 3, false}, {573, 3, false}, {656, 3, false},
      {999, 1, false}, {0, 1, false},   {99, 1, false},  {113, 1, false}, {200, 1, false}, {1000, 1, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(nfe::obter_grupo_status_resposta(c.codigo), c.grupo) << c.codigo;
    EXPECT_EQ(nfe::is_situacao_documento(c.codigo), c.situacao_documento) << c.codigo;
  }
}
