// The main road over kanten on one connection, requests pipelined on one
// connection, and a thousand connections authorising at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/configuracoes.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "velk/erp/erfb/nfe/servico/transporte.h"

namespace tovra::test::kanten {
namespace {

using std::chrono::milliseconds;
using velk::erp::v10::erfb::modelo;

// The shared requests, for the world's company.
const std::string empresa = "11222333000181";
nk::message autorizar_nfce(std::uint32_t numero) { return pedidos::autorizar_nfce(empresa, numero); }
nk::message autorizar_nfe(std::uint32_t numero) { return pedidos::autorizar_nfe(empresa, numero); }
nk::message autorizar_xml_nfe(std::uint32_t numero) { return pedidos::autorizar_xml_nfe(empresa, numero); }
nk::message cancelar(const velk::erp::v10::erfb::chave_acesso& chave) { return pedidos::cancelar(empresa, chave); }
nk::message inutilizar(std::uint32_t serie, std::uint32_t inicial, std::uint32_t final_) {
  return pedidos::inutilizar(empresa, serie, inicial, final_);
}

class estrada : public testing::Test {
 protected:
  void SetUp() override {
    m.servicos().sefaz().limpar_regras();
    m.servicos().executar("DELETE FROM standby");
    cancelamento::gravar_prazo(0);
    cancelamento::carregar_arquivo_prazo();
    tovra::app::definir_timeout_receita_nfe(20000);
    tovra::app::definir_timeout_receita_nfce(20000);
  }
  void TearDown() override {
    for (const auto& f : m.servicos().sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }
  mundo& m = mundo::obter();
};

// Authorise from data and from XML, cancel, void: one connection, one request after the other.
TEST_F(estrada, autorizar_cancelar_inutilizar) {
  for (const auto versao : {versao_mais_antiga, versao_mais_nova}) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const auto nfe = proximo_numero();
    const auto r1 = trocar(c, autorizar_nfe(nfe), versao);
    ASSERT_TRUE(r1 && r1->como<58>());
    EXPECT_EQ(r1->como<58>()->codigo_status, 100);
    const auto nfce = proximo_numero();
    const auto r2 = trocar(c, autorizar_nfce(nfce), versao);
    ASSERT_TRUE(r2 && r2->como<56>());
    EXPECT_EQ(r2->como<56>()->codigo_status, 100);
    const auto xml = proximo_numero();
    const auto r3 = trocar(c, autorizar_xml_nfe(xml), versao);
    ASSERT_TRUE(r3 && r3->como<58>());
    EXPECT_EQ(r3->como<58>()->codigo_status, 100);

    const auto r4 = trocar(c, cancelar(chave_de(modelo::nfe, nfe)), versao);
    ASSERT_TRUE(r4.has_value());
    EXPECT_EQ(r4->tipo, 23);
    EXPECT_TRUE(m.servicos().sefaz().cancelada(chave_de(modelo::nfe, nfe).to_string()));
    EXPECT_EQ(m.servicos().ler(chave_de(modelo::nfe, nfe)).get_situacao(),
              repository::entity::documento_eletronico::situacao::cancelado);

    const auto serie = 600 + versao;
    const auto r5 = trocar(c, inutilizar(serie, 1, 5), versao);
    ASSERT_TRUE(r5 && r5->como<91>());
    EXPECT_EQ(r5->como<91>()->texto.rfind("102 - ", 0), 0u);
    EXPECT_TRUE(m.servicos().sefaz().inutilizada(m.servicos().cnpj.to_string(), serie, 3));
  }
}

// Requests sent together on one connection are answered in their order.
TEST_F(estrada, pedidos_em_sequencia_numa_conexao) {
  const auto versao = versao_mais_nova;
  auto c = m.conectar(versao);
  std::vector<std::uint32_t> numeros;
  std::string lote;
  for (int i = 0; i < 6; ++i) {
    numeros.push_back(proximo_numero());
    lote += pedido(i % 2 ? autorizar_nfce(numeros.back()) : autorizar_nfe(numeros.back()), versao);
  }
  lote += pedido(inutilizar(700, 1, 2), versao);
  ASSERT_TRUE(c.enviar(lote));
  for (int i = 0; i < 6; ++i) {
    const auto r = ler_resposta(c, versao);
    ASSERT_TRUE(r.has_value()) << i;
    const auto esperada = chave_de(i % 2 ? modelo::nfce : modelo::nfe, numeros[i]);
    if (i % 2) {
      ASSERT_NE(r->como<56>(), nullptr) << i;
      EXPECT_EQ(r->como<56>()->chave_acesso, esperada);
    } else {
      ASSERT_NE(r->como<58>(), nullptr) << i;
      EXPECT_EQ(r->como<58>()->chave_acesso, esperada);
    }
  }
  const auto ultima = ler_resposta(c, versao);
  ASSERT_TRUE(ultima && ultima->como<91>());
}

// A thousand connections, each authorising one NFC-e at once: every one gets
// its own answer. A thousand TLS handshakes with the double at once, on two
// busy processors, take longer than the default connect time-out: they, and
// the exchanges, wait as long as the settings allow, as a server meant for
// such a load is set.
TEST_F(estrada, mil_conexoes) {
  constexpr int total = 1000;
  const auto versao = versao_mais_nova;
  velk::erp::v10::erfb::nfe::servico::definir_timeout_conexao_padrao(std::chrono::seconds(60));
  tovra::app::definir_timeout_receita_nfce(60000);
  std::vector<kanten_client> clientes;
  std::vector<std::uint32_t> numeros;
  clientes.reserve(total);
  for (int i = 0; i < total; ++i) {
    clientes.push_back(m.conectar(versao));
    numeros.push_back(proximo_numero());
  }
  for (int i = 0; i < total; ++i) ASSERT_TRUE(clientes[i].enviar(pedido(autorizar_nfce(numeros[i]), versao))) << i;
  int respondidas = 0;
  for (int i = 0; i < total; ++i) {
    const auto r = ler_resposta(clientes[i], versao, milliseconds(120000));
    ASSERT_TRUE(r.has_value()) << i;
    ASSERT_NE(r->como<56>(), nullptr) << i << " " << descrever(r);
    EXPECT_EQ(r->como<56>()->chave_acesso, chave_de(modelo::nfce, numeros[i]));
    EXPECT_EQ(r->como<56>()->codigo_status, 100);
    ++respondidas;
  }
  EXPECT_EQ(respondidas, total);
}

}  // namespace
}  // namespace tovra::test::kanten
