#include <gtest/gtest.h>

#include <string>

#include "velk/core/converter.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/servidor_emissao.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/erfb/nfe/versao_qrcode.h"

namespace erfb = velk::erp::v10::erfb;
namespace core = velk::core::v6;

namespace {

template <class E>
void ida_e_volta(E valor, const char* esperado) {
  std::string texto;
  ASSERT_TRUE(core::to_text(valor, texto));
  EXPECT_EQ(texto, esperado);
  E lido = static_cast<E>(77);
  EXPECT_EQ(core::from_text(lido, texto), 0) << texto;
  EXPECT_EQ(lido, valor);
}

template <class E>
void recusa(const char* texto, E valor_fora) {
  E lido{};
  EXPECT_EQ(core::from_text(lido, texto), 3) << texto;
  std::string escrito;
  EXPECT_FALSE(core::to_text(valor_fora, escrito));
}

}  // namespace

TEST(enumeracoes, textos) {
  ida_e_volta(erfb::modelo::nfe, "NFe");
  ida_e_volta(erfb::modelo::nfce, "NFCe");
  ida_e_volta(erfb::ambiente::homologacao, "homologacao");
  ida_e_volta(erfb::ambiente::producao, "producao");
  ida_e_volta(erfb::nfe::versao::v3_10, "3.10");
  ida_e_volta(erfb::nfe::versao::v4_00, "4.00");
  ida_e_volta(erfb::nfe::versao_qrcode::v1, "100");
  ida_e_volta(erfb::nfe::versao_qrcode::v2, "200");
  ida_e_volta(erfb::nfe::versao_qrcode::v3, "300");
  ida_e_volta(erfb::nfe::servidor_emissao::proprio, "proprio");
  ida_e_volta(erfb::nfe::servidor_emissao::svc_rs, "svc_rs");
  ida_e_volta(erfb::nfe::servidor_emissao::svc_an, "svc_an");
  ida_e_volta(erfb::nfe::servidor_emissao::ambiente_nacional, "ambiente_nacional");

  recusa("4.0", static_cast<erfb::nfe::versao>(2));
  recusa("Producao", static_cast<erfb::ambiente>(2));
  recusa("57", static_cast<erfb::modelo>(2));
  recusa("400", static_cast<erfb::nfe::versao_qrcode>(3));
  recusa("", static_cast<erfb::nfe::servidor_emissao>(-1));
}

TEST(enumeracoes, codigos_do_leiaute) {
  EXPECT_EQ(erfb::get_codigo_modelo(erfb::modelo::nfe), 55);
  EXPECT_EQ(erfb::get_codigo_modelo(erfb::modelo::nfce), 65);
  erfb::modelo m;
  ASSERT_TRUE(erfb::from_codigo_modelo(65, m));
  EXPECT_EQ(m, erfb::modelo::nfce);
  EXPECT_FALSE(erfb::from_codigo_modelo(57, m));
  EXPECT_EQ(core::from_text(m, std::string("55")), 0);
  EXPECT_EQ(m, erfb::modelo::nfe);
  EXPECT_EQ(erfb::get_codigo_ambiente(erfb::ambiente::producao), 1);
  EXPECT_EQ(erfb::get_codigo_ambiente(erfb::ambiente::homologacao), 2);
}

#include "velk/erp/erfb/nfe/status_resposta.h"

TEST(enumeracoes, grupos_de_status) {
  struct caso {
    std::uint32_t codigo;
    int grupo;
  };
  const caso casos[] = {{100, 0}, {104, 0}, {135, 0}, {150, 0}, {102, 0}, {108, 2}, {109, 2},
                        {105, 1}, {110, 3}, {225, 3}, {539, 3}, {218, 3}, {573, 3}, {0, 1}};
  for (const auto& c : casos) EXPECT_EQ(erfb::nfe::obter_grupo_status_resposta(c.codigo), c.grupo) << c.codigo;
}
