// What only the interested-party event does: its XML row decides whether
// the event is sent, the party and the kind as stored, the owner check.
#include <gtest/gtest.h>

#include <string>

#include "ambiente.h"
#include "operacoes.h"

namespace tovra::test::evento {
namespace {

using tipo = app::servico::requisicao::ator_interessado::tipo_autorizacao_evento;

class ator_interessado_test : public testing::Test {
 protected:
  void SetUp() override {
    chave = m.nova_chave();
    m.criar_documento(chave);
    m.sefaz().registrar_autorizada(mundo::texto(chave));
  }
  QVariant linha(const char* coluna, int sequencial = 1) {
    return m.consultar_xml(QString("SELECT %1 FROM doce_ator_interessado_xml WHERE chave = ").arg(coluna) +
                           sql_chave(chave) + " AND numero_sequencial = " + QString::number(sequencial));
  }
  app::servico::resposta::ator_interessado enviar(const app::servico::requisicao::ator_interessado& r) {
    pilha.reset();
    return app::servico::ator_interessado(r, pilha);
  }
  std::size_t enviados() { return m.sefaz().requisicoes().size(); }

  mundo& m = mundo::obter();
  velk::erp::v10::erfb::chave_acesso chave;
  velk::core::v6::result::stack pilha;
};

TEST_F(ator_interessado_test, a_registered_event_is_not_sent_again) {
  auto pedido = pedido_ator(chave, 3);
  const auto r = enviar(pedido);
  ASSERT_FALSE(pilha.failed()) << descrever(pilha);
  ASSERT_TRUE(r.protocolo.has_value());
  EXPECT_EQ(linha("protocolo", 3).toString().toStdString(), std::to_string(*r.protocolo));
  EXPECT_FALSE(linha("data", 3).isNull());
  // The request's sequence number and the company as author, at the national environment.
  const std::string envio = bytes(linha("xml_envio", 3));
  EXPECT_NE(envio.find("<nSeqEvento>3</nSeqEvento>"), std::string::npos) << envio.substr(0, 500);
  EXPECT_NE(envio.find("<cOrgao>91</cOrgao>"), std::string::npos);
  EXPECT_NE(envio.find("<CNPJ>11222333000181</CNPJ>"), std::string::npos);

  const std::size_t antes = enviados();
  const auto de_novo = enviar(pedido);
  ASSERT_EQ(pilha.size(), 1u);
  EXPECT_STREQ(pilha.get_category().name(), "tovra-app-servico-geral");
  EXPECT_EQ(pilha.get_value(), 3);
  EXPECT_EQ(de_novo.codigo_resposta, 0);
  EXPECT_FALSE(de_novo.protocolo.has_value());
  EXPECT_EQ(enviados(), antes);
}

// A refused event keeps its row without answer: the next request sends again,
// with its own party, while the row keeps the identity of the first.
TEST_F(ator_interessado_test, a_row_without_answer_is_sent_again) {
  sefaz::regra r;
  r.chave = mundo::texto(chave);
  r.acao.t = sefaz::cenario::tipo::rejeitar;
  r.acao.codigo = 594;
  r.vezes = 1;
  m.sefaz().adicionar_regra(r);
  enviar(pedido_ator(chave));
  ASSERT_TRUE(pilha.failed());
  EXPECT_EQ(pilha.get_value(), 10);
  EXPECT_TRUE(linha("xml_resposta").isNull());

  auto pedido = pedido_ator(chave);
  ::tovra::util::cpf_texto cpf;
  ASSERT_TRUE(cpf.from_string("52998224725"));
  pedido.id_ator_interessado = cpf;
  const std::size_t antes = enviados();
  const auto segundo = enviar(pedido);
  ASSERT_FALSE(pilha.failed()) << descrever(pilha);
  EXPECT_EQ(segundo.codigo_resposta, 135);
  EXPECT_EQ(enviados(), antes + 1);
  EXPECT_NE(bytes(linha("xml_envio")).find("<CPF>52998224725</CPF>"), std::string::npos);
  EXPECT_EQ(linha("id_ator_interessado").toString(), QStringLiteral("11444777000161"));
  EXPECT_EQ(linha("tipo_id_ator_interessado").toInt(), 1);
  EXPECT_FALSE(bytes(linha("xml_resposta")).empty());
}

TEST_F(ator_interessado_test, the_party_and_the_kind_as_stored) {
  struct caso {
    const char* nome;
    bool cpf;
    velk::core::v6::optional<tipo> autorizacao;
    int tipo_id;
    const char* id;
    int tipo_autorizacao;  // 0 for NULL
  };
  const caso casos[] = {
      {"CNPJ, kind 0", false, tipo::nao_permite, 1, "11444777000161", 1},
      {"CPF, kind 1", true, tipo::permite, 2, "52998224725", 2},
      {"no kind", false, velk::core::v6::nullopt, 1, "11444777000161", 0},
      {"kind outside the table", true, static_cast<tipo>(2), 2, "52998224725", 0},
  };
  int sequencial = 10;
  for (const caso& c : casos) {
    SCOPED_TRACE(c.nome);
    auto pedido = pedido_ator(chave, static_cast<std::uint8_t>(sequencial));
    if (c.cpf) {
      ::tovra::util::cpf_texto cpf;
      ASSERT_TRUE(cpf.from_string(c.id));
      pedido.id_ator_interessado = cpf;
    }
    pedido.tipo_autorizacao = c.autorizacao;
    enviar(pedido);
    ASSERT_FALSE(pilha.failed()) << descrever(pilha);
    EXPECT_EQ(linha("tipo_id_ator_interessado", sequencial).toInt(), c.tipo_id);
    EXPECT_EQ(linha("id_ator_interessado", sequencial).toString().toStdString(), c.id);
    EXPECT_EQ(linha("cnpj_autor", sequencial).toString(), QStringLiteral("11222333000181"));
    const QVariant autorizacao = linha("tipo_autorizacao", sequencial);
    if (c.tipo_autorizacao == 0) {
      EXPECT_TRUE(autorizacao.isNull());
    } else {
      EXPECT_EQ(autorizacao.toInt(), c.tipo_autorizacao);
    }
    const std::string envio = bytes(linha("xml_envio", sequencial));
    EXPECT_EQ(envio.find("<tpAutorizacao>") != std::string::npos, c.tipo_autorizacao != 0);
    ++sequencial;
  }
}

TEST_F(ator_interessado_test, refusals_before_sending) {
  // A key text that is no access key.
  auto pedido = pedido_ator(chave);
  pedido.chave = "3524051122233300018155001";
  enviar(pedido);
  ASSERT_EQ(pilha.size(), 1u);
  EXPECT_STREQ(pilha.get_category().name(), "velk-core-converter");

  // A party that is no valid CPF: the converter's item, code 12 on top.
  pedido = pedido_ator(chave);
  ::tovra::util::cpf_texto invalido;
  ASSERT_TRUE(invalido.from_string("12345678900"));
  pedido.id_ator_interessado = invalido;
  enviar(pedido);
  ASSERT_EQ(pilha.size(), 2u);
  EXPECT_EQ(pilha.get_value(), 12);
  EXPECT_EQ(pilha.get_argument_range()[0].get_value(), "id_ator_interessado");
  EXPECT_FALSE(linha("chave").isValid());

  // A document of another company: code 18, nothing sent.
  m.executar(
      "INSERT IGNORE INTO empresa (cnpj, razao_social, idgrupo, uf, email) SELECT '11444777000161', 'Outra', idgrupo, "
      "'SP', '' FROM empresa WHERE cnpj = '11222333000181'");
  const QString outra = m.consultar("SELECT id FROM empresa WHERE cnpj = '11444777000161'").toString();
  m.executar("UPDATE documento_eletronico SET idempresa = " + outra.toStdString() + " WHERE chave = '" +
             mundo::texto(chave) + "'");
  const std::size_t antes = enviados();
  enviar(pedido_ator(chave));
  ASSERT_EQ(pilha.size(), 1u);
  EXPECT_EQ(pilha.get_value(), 18);
  EXPECT_EQ(enviados(), antes);
}

}  // namespace
}  // namespace tovra::test::evento
