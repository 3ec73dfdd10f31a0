#include <gtest/gtest.h>

#include <string>

#include "kanten/processo/mundo.h"

namespace tovra::test::kanten {
namespace {

nk::message pedido_inutilizacao(std::uint32_t serie, std::uint32_t inicial, std::uint32_t final_,
                                std::uint32_t modelo = 55, std::uint32_t ano = 24,
                                const char* cnpj = "11222333000181") {
  nk::request::inutilizacao r;
  r.cnpj = velk::erp::v10::cnpj::from_string(cnpj).value();
  r.modelo = modelo;
  r.serie = serie;
  r.ano = ano;
  r.numero_inicial = inicial;
  r.numero_final = final_;
  r.justificativa = QStringLiteral("Numeracao pulada por falha no sistema");
  return nk::message(std::in_place_index<38>, r);
}

std::string u8(int v) { return std::string(1, static_cast<char>(v)); }

class inutilizacao_kanten : public testing::Test {
 protected:
  void SetUp() override {
    m.servicos().sefaz().limpar_regras();
    m.servicos().executar("DELETE FROM standby");
  }
  void TearDown() override {
    for (const auto& f : m.servicos().sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }
  mundo& m = mundo::obter();
};

// Type 26 with the status byte first: 1 for success, 5 for failure.
void esperar_status(const std::optional<resposta>& r, int byte, const std::string& texto) {
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->tipo, 26);
  ASSERT_FALSE(r->corpo.empty());
  EXPECT_EQ(r->corpo.substr(0, 1), u8(byte));
  const auto* lida = r->como<91>();
  ASSERT_NE(lida, nullptr);
  EXPECT_EQ(lida->texto, texto);
}

TEST_F(inutilizacao_kanten, faixa_inutilizada_e_depois_ja_inutilizada_em_cada_versao) {
  std::uint32_t serie = 200;
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const auto primeira = trocar(c, pedido_inutilizacao(serie, 1, 10), versao);
    ASSERT_TRUE(primeira.has_value());
    ASSERT_NE(primeira->como<91>(), nullptr) << primeira->tipo;
    EXPECT_EQ(primeira->como<91>()->texto.rfind("102 - ", 0), 0u) << primeira->como<91>()->texto;
    EXPECT_EQ(primeira->corpo.substr(0, 1), u8(1));
    EXPECT_TRUE(m.servicos().sefaz().inutilizada(m.servicos().cnpj.to_string(), serie, 5));
    // The same range again: the service's refusal is answered as a success, never as the error list.
    esperar_status(trocar(c, pedido_inutilizacao(serie, 1, 10), versao), 1, "Numeração já inutilizada");
    ++serie;
  }
}

TEST_F(inutilizacao_kanten, falhas_em_status_ou_lista_de_erros) {
  struct caso {
    const char* nome;
    nk::message mensagem;
    const char* texto;
  };
  // The refused year lies under the operation's internal error; the client
  // reads the year's text.
  const caso casos[] = {
      {"company not registered", pedido_inutilizacao(300, 1, 2, 55, 24, "04252011000110"),
       "A empresa não está cadastrada no servidor"},
      {"year out of range, two items", pedido_inutilizacao(301, 1, 2, 55, 1999), "O ano informado não é válido"},
      {"year 2100", pedido_inutilizacao(302, 1, 2, 65, 2100), "O ano informado não é válido"},
  };
  for (const auto& k : casos) {
    for (const auto versao : versoes_de_teste()) {
      SCOPED_TRACE(std::string(k.nome) + " v" + std::to_string(versao));
      auto c = m.conectar(versao);
      const auto r = trocar(c, k.mensagem, versao);
      ASSERT_TRUE(r.has_value());
      if (indice_de(versao) >= 23) {
        ASSERT_EQ(r->tipo, 87);
        const auto* lista = r->como<84>();
        ASSERT_NE(lista, nullptr);
        ASSERT_FALSE(lista->erros.empty());
        EXPECT_EQ(lista->texto, k.texto);
        EXPECT_EQ(lista->texto, lista->erros.front().mensagem);
        continue;
      }
      ASSERT_EQ(r->tipo, 26);
      EXPECT_EQ(r->corpo.substr(0, 1), u8(5));
      ASSERT_NE(r->como<91>(), nullptr);
      EXPECT_EQ(r->como<91>()->texto, k.texto);
    }
  }
}

TEST_F(inutilizacao_kanten, modelo_invalido_nao_chega_ao_servico) {
  const auto antes = m.servicos().sefaz().requisicoes().size();
  {
    auto c = m.conectar(versao_sem_lista);
    esperar_status(trocar(c, pedido_inutilizacao(400, 1, 2, 57), versao_sem_lista), 5, "Modelo de documento inválido");
  }
  auto c = m.conectar(versao_lista_erros);
  const auto r = trocar(c, pedido_inutilizacao(400, 1, 2, 57), versao_lista_erros);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->tipo, 87);
  const auto* lista = r->como<84>();
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->texto, "Modelo de documento inválido");
  ASSERT_EQ(lista->erros.size(), 1u);
  EXPECT_EQ(lista->erros[0].argumentos, (std::vector<std::pair<std::string, std::string>>{{"campo", "modelo"}}));
  EXPECT_EQ(m.servicos().sefaz().requisicoes().size(), antes);
  // The connection goes on serving.
  const auto depois = trocar(c, pedido_inutilizacao(401, 1, 2, 65), versao_lista_erros);
  ASSERT_TRUE(depois.has_value());
  EXPECT_EQ(depois->tipo, 26);
}

// Several requests sent at once on one connection are answered one by one, in order.
TEST_F(inutilizacao_kanten, pedidos_em_sequencia_respondidos_em_ordem) {
  const auto versao = versao_mais_nova;
  auto c = m.conectar(versao);
  std::string lote;
  lote += pedido(pedido_inutilizacao(500, 1, 3), versao);
  lote += pedido(pedido_inutilizacao(500, 1, 3, 57), versao);
  lote += pedido(pedido_inutilizacao(500, 1, 3), versao);
  lote += pedido(pedido_inutilizacao(501, 1, 3, 65), versao);
  ASSERT_TRUE(c.enviar(lote));
  const auto a = ler_resposta(c, versao);
  const auto b = ler_resposta(c, versao);
  const auto d = ler_resposta(c, versao);
  const auto e = ler_resposta(c, versao);
  ASSERT_TRUE(a && b && d && e);
  ASSERT_NE(a->como<91>(), nullptr);
  EXPECT_EQ(a->como<91>()->texto.rfind("102 - ", 0), 0u);
  ASSERT_NE(b->como<84>(), nullptr);
  EXPECT_EQ(b->como<84>()->texto, "Modelo de documento inválido");
  ASSERT_NE(d->como<91>(), nullptr);
  EXPECT_EQ(d->como<91>()->texto, "Numeração já inutilizada");
  ASSERT_NE(e->como<91>(), nullptr);
  EXPECT_EQ(e->como<91>()->texto.rfind("102 - ", 0), 0u);
}

}  // namespace
}  // namespace tovra::test::kanten
