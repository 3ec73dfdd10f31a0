#include <gtest/gtest.h>

#include "bytes.h"
#include "documento_exemplo.h"
#include "kanten/codec/fiscal_codec.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"
#include "velk/erp/fiscal/produto.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace {

using namespace tovra::network::kanten::detail;
using estado = message_deserializer::estado_leitura;
namespace f = velk::erp::v10::fiscal;
namespace vlog = velk::log::v6;
using velk::core::v6::decimal;

struct leitura_icms {
  f::grupo_icms grupo;
  estado resultado;
  std::uint64_t consumidos;
};

leitura_icms ler(const bytes& b, std::int32_t p) {
  message_deserializer d(b.view(), p);
  leitura_icms r;
  ler_icms(d, r.grupo);
  r.resultado = d.estado();
  r.consumidos = d.consumidos();
  return r;
}

std::vector<std::uint8_t> escrever(const f::grupo_icms& g, std::int32_t p) {
  std::vector<std::uint8_t> area(4096, 0);
  message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), p);
  escrever_icms(s, g);
  EXPECT_EQ(s.estado(), message_serializer::estado_escrita::ok);
  area.resize(s.contagem());
  return area;
}

// Every ICMS alternative at every index: what is read back writes the same
// bytes, and at index 32 the group itself comes back.
TEST(kanten_icms, todas_as_alternativas_em_todos_os_indices) {
  const auto grupos = grupos_icms_exemplo();
  ASSERT_EQ(grupos.size(), 20u);
  for (std::size_t i = 0; i < grupos.size(); ++i) {
    for (std::int32_t p = 0; p <= 32; ++p) {
      const auto b = escrever(grupos[i], p);
      ASSERT_EQ(b[0], i);
      message_deserializer d(velk::io::v6::const_buffer(b.data(), b.size()), p);
      f::grupo_icms lido;
      ler_icms(d, lido);
      ASSERT_TRUE(d.ok()) << i << " p " << p;
      EXPECT_EQ(d.consumidos(), b.size()) << i << " p " << p;
      EXPECT_EQ(lido.index(), i);
      EXPECT_EQ(hex(escrever(lido, p)), hex(b)) << i << " p " << p;
      if (p == 32) {
        EXPECT_TRUE(lido == grupos[i]) << i;
      }
    }
  }
}

// Bytes built by hand: (alternative, index, body) and the size each reads.
TEST(kanten_icms, tamanhos_por_indice) {
  struct caso {
    const char* nome;
    std::int32_t p;
    bytes corpo;
    std::size_t tamanho;
  };
  const caso casos[] = {
      {"40 em 11: origem e cst", 11, bytes().u8(4).u8(1).u8(6), 3},
      {"40 em 12: presenca do desonerado", 12, bytes().u8(4).u8(1).u8(6).u8(0), 4},
      {"102 sempre dois bytes", 32, bytes().u8(10).u8(1).u8(2), 3},
      {"101 sem creditos", 0, bytes().u8(9).u8(1).u8(1).u8(0).u8(0), 5},
      {"90 em 11 sem subgrupos", 11, bytes().u8(8).u8(1).u8(11).u8(0).u8(0), 5},
      {"00 em 12 fcp legado sem base", 12, bytes().u8(0).u8(1).u8(1).u8(4).u8(0).u8(0).u8(0).u8(0).u8(0), 9},
      {"repasse em 15", 15, bytes().u8(15).u8(1).u8(9).dec(1, 0).dec(2, 0).dec(3, 0).dec(4, 0), 39},
      {"repasse em 16", 16, bytes().u8(15).u8(1).u8(9).dec(1, 0).dec(2, 0).dec(3, 0).dec(4, 0).u8(0).u8(0).u8(0).u8(0),
       43},
  };
  for (const auto& c : casos) {
    const auto r = ler(c.corpo, c.p);
    EXPECT_EQ(r.resultado, estado::ok) << c.nome;
    EXPECT_EQ(r.consumidos, c.tamanho) << c.nome;
  }
}

TEST(kanten_icms, grupo_00_legado_so_com_percentual) {
  bytes b;
  b.u8(0).u8(1).u8(1).u8(4).u8(0).u8(0).u8(0).u8(1).dec(2, 0).u8(0);
  const auto r = ler(b, 12);
  ASSERT_EQ(r.resultado, estado::ok);
  const auto& g = std::get<f::grupo_tributacao_icms_00>(r.grupo.base());
  ASSERT_TRUE(g.get_fcp().has_value());
  EXPECT_EQ(g.get_fcp()->get_percentual(), decimal(2, 0));
  EXPECT_EQ(g.get_fcp()->get_valor(), decimal());
  EXPECT_EQ(g.get_modalidade_bc_icms(), f::modalidade_bc_icms::valor_operacao);
}

TEST(kanten_icms, codigos_invalidos) {
  struct caso {
    const char* nome;
    std::int32_t p;
    bytes corpo;
  };
  const caso casos[] = {
      {"alternativa 20", 32, bytes().u8(20)},
      {"cst 16", 32, bytes().u8(4).u8(1).u8(16)},
      {"origem 0", 32, bytes().u8(4).u8(0).u8(1)},
      {"modalidade 5", 0, bytes().u8(0).u8(1).u8(1).u8(5)},
      {"modalidade st 7", 0, bytes().u8(3).u8(1).u8(4).u8(7)},
      {"csosn 11", 0, bytes().u8(10).u8(1).u8(11)},
      {"presenca 2 do credito do 900", 0, bytes().u8(14).u8(1).u8(1).u8(0).u8(0).u8(2)},
      {"motivo 2 da reducao ad rem", 0,
       bytes().u8(17).u8(1).u8(13).u8(0).dec(1, 0).dec(1, 0).u8(0).dec(1, 0).dec(1, 0).u8(1).dec(5, 0).u8(2)},
      {"motivo de desoneracao 10", 12, bytes().u8(4).u8(1).u8(6).u8(1).u8(10)},
  };
  for (const auto& c : casos) EXPECT_EQ(ler(c.corpo, c.p).resultado, estado::invalid_value) << c.nome;

  bytes curto;
  curto.u8(16).u8(1).u8(12).u8(0).dec(5, 0);
  EXPECT_EQ(ler(curto, 32).resultado, estado::short_read);
}

TEST(kanten_icms, tabela_da_modalidade_st_e_reducao_ad_rem) {
  bytes b;
  b.u8(3).u8(1).u8(4).u8(6).u8(0).u8(0).u8(0).u8(0).u8(0);
  const auto r = ler(b, 0);
  ASSERT_EQ(r.resultado, estado::ok);
  EXPECT_EQ(std::get<f::grupo_tributacao_icms_30>(r.grupo.base()).get_modalidade_bc_icms_st(),
            f::modalidade_bc_icms_st::pauta);

  bytes reducao;
  reducao.u8(17).u8(1).u8(13).u8(0).dec(1, 0).dec(1, 0).u8(0).dec(1, 0).dec(1, 0).u8(1).dec(5, 0).u8(9);
  const auto rr = ler(reducao, 0);
  ASSERT_EQ(rr.resultado, estado::ok);
  EXPECT_EQ(std::get<f::grupo_tributacao_icms_15>(rr.grupo.base()).get_reducao_ad_rem()->get_motivo(),
            f::grupo_reducao_ad_rem::motivo_reducao::outros);
}

class retido_legado_60 : public ::testing::Test {
 protected:
  void SetUp() override {
    velk::core::v6::result::stack s;
    vlog::set_backend(vlog::backend::capturing, true, s);
    vlog::capturing::clear();
  }
  void TearDown() override {
    velk::core::v6::result::stack s;
    vlog::set_backend(vlog::backend::capturing, false, s);
  }
  std::vector<std::string> campos() {
    std::vector<std::string> v;
    for (const auto& r : vlog::capturing::get_records()) v.push_back(r.fields.at(0).value);
    return v;
  }
};

TEST_F(retido_legado_60, decimais_ausentes_registram_e_rejeitam) {
  bytes p11;
  p11.u8(6).u8(1).u8(9).u8(1).dec(10, 0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  EXPECT_EQ(ler(p11, 11).resultado, estado::invalid_value);
  EXPECT_EQ(campos(), (std::vector<std::string>{"vICMSSTRet", "pST"}));
  EXPECT_EQ(vlog::capturing::get_records().at(0).message, "ICMS ST retido não possui valor");

  vlog::capturing::clear();
  bytes p5;
  p5.u8(6).u8(1).u8(9).u8(1).dec(10, 0).u8(0);
  EXPECT_EQ(ler(p5, 5).resultado, estado::invalid_value);
  EXPECT_EQ(campos(), (std::vector<std::string>{"vICMSSTRet"}));

  vlog::capturing::clear();
  bytes ausente;
  ausente.u8(6).u8(1).u8(9).u8(0).u8(0);
  EXPECT_EQ(ler(ausente, 5).resultado, estado::ok);
  EXPECT_TRUE(campos().empty());
}

TEST_F(retido_legado_60, bloco_do_500_nao_valida) {
  bytes b;
  b.u8(13).u8(1).u8(9).u8(1).u8(0).u8(0).u8(1).dec(7, 0).u8(0).u8(0).u8(0);
  const auto r = ler(b, 12);
  ASSERT_EQ(r.resultado, estado::ok);
  const auto& g = std::get<f::grupo_tributacao_icms_500>(r.grupo.base());
  ASSERT_TRUE(g.get_icms_st_retido().has_value());
  EXPECT_EQ(g.get_icms_st_retido()->get_aliquota_suportada_consumidor_final(), decimal(7, 0));
  EXPECT_FALSE(g.get_fcp_st_retido_anteriormente().has_value());
  EXPECT_TRUE(campos().empty());
}

TEST(kanten_item, selecao_da_tributacao_por_indice) {
  f::issqn servico;
  const auto item = item_exemplo(f::tributacao(std::in_place_index<1>, servico));
  std::vector<std::uint8_t> area(8192, 0);
  for (std::int32_t p : {18, 19, 31, 32}) {
    message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), p);
    escrever_produto(s, item);
    EXPECT_EQ(s.estado() == message_serializer::estado_escrita::ok, p >= 19) << p;
  }
  // Index 32 lets an item go without a tax situation.
  auto sem = item;
  sem.set_tributacao({});
  message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), 32);
  escrever_produto(s, sem);
  ASSERT_EQ(s.estado(), message_serializer::estado_escrita::ok);
  message_deserializer d(velk::io::v6::const_buffer(area.data(), s.contagem()), 32);
  f::produto lido;
  ler_produto(d, lido);
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(lido.get_tributacao().has_value());
  EXPECT_TRUE(lido == sem);
}

}  // namespace
