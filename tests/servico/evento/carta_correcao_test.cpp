// What only the correction letter does: the document's letter fields, the
// print and e-mail jobs, and the last letter's XML pair.
#include <gtest/gtest.h>

#include <QDate>

#include <string>

#include "ambiente.h"
#include "operacoes.h"
#include "db/connections.h"
#include "repository/entity/documento_eletronico.h"
#include "servico/standby/standby_documento.h"

namespace tovra::test::evento {
namespace {

class carta_correcao_test : public testing::Test {
 protected:
  void SetUp() override {
    chave = m.nova_chave();
    m.criar_documento(chave);
    m.sefaz().registrar_autorizada(mundo::texto(chave));
  }

  QVariant documento(const char* coluna) {
    return m.consultar(QString("SELECT %1 FROM documento_eletronico WHERE chave = ").arg(coluna) + sql_chave(chave));
  }
  QVariant impressao(const char* coluna) {
    return m.consultar(QString("SELECT %1 FROM impressao WHERE chave = ").arg(coluna) + sql_chave(chave));
  }
  int emails() { return m.consultar("SELECT COUNT(*) FROM email WHERE chave = " + sql_chave(chave)).toInt(); }
  std::string xml(const char* coluna) {
    return bytes(m.consultar_xml(QString("SELECT %1 FROM doce_xml WHERE chave = ").arg(coluna) + sql_chave(chave)));
  }

  app::servico::resposta::carta_correcao enviar(app::servico::requisicao::carta_correcao r) {
    pilha.reset();
    return app::servico::carta_correcao(r, pilha);
  }

  mundo& m = mundo::obter();
  velk::erp::v10::erfb::chave_acesso chave;
  velk::core::v6::result::stack pilha;
};

TEST_F(carta_correcao_test, a_registered_letter_updates_the_document_and_queues_its_jobs) {
  auto pedido = pedido_carta(chave);
  pedido.imprimir = true;
  pedido.nome_impressora = std::string("Impressora Fiscal 1");
  const auto r = enviar(pedido);
  ASSERT_FALSE(pilha.failed()) << descrever(pilha);
  EXPECT_EQ(r.codigo_resposta, 135);
  ASSERT_TRUE(r.protocolo.has_value());
  EXPECT_EQ(documento("protocolo_carta_correcao").toString().toStdString(), std::to_string(*r.protocolo));
  EXPECT_FALSE(documento("data_autorizacao_carta_correcao").isNull());

  EXPECT_EQ(impressao("tipo_documento").toInt(), 2);
  EXPECT_EQ(impressao("prioridade").toInt(), 10);
  EXPECT_EQ(impressao("enviou").toInt(), 0);
  EXPECT_EQ(impressao("copias").toInt(), 1);
  EXPECT_EQ(impressao("impressora").toString(), QStringLiteral("Impressora Fiscal 1"));
  const QString email = " FROM email WHERE chave = " + sql_chave(chave);
  EXPECT_EQ(emails(), 1);
  EXPECT_EQ(m.consultar("SELECT destinatario" + email).toString(), QStringLiteral("fiscal@example.com"));
  EXPECT_EQ(m.consultar("SELECT anexodanfe" + email).toInt(), 1);
  EXPECT_EQ(m.consultar("SELECT prioridade" + email).toInt(), 10);
  EXPECT_EQ(m.consultar("SELECT tipo_documento" + email).toInt(), 2);
  EXPECT_EQ(m.consultar("SELECT enviado" + email).toInt(), 0);

  // The event carries the clock's time in the company's offset, not the request's.
  const std::string envio = xml("xml_envio_cartacorrecao");
  const std::string ano = std::to_string(QDate::currentDate().year());
  EXPECT_NE(envio.find("<dhEvento>" + ano), std::string::npos) << envio.substr(0, 400);
  EXPECT_NE(envio.find("-03:00</dhEvento>"), std::string::npos);
  EXPECT_NE(envio.find("Rua Dois, 200"), std::string::npos);

  // A second letter puts the same print job back in the queue, keeping its
  // printer, adds an e-mail and replaces the XML pair.
  m.executar("UPDATE impressao SET enviou = 1 WHERE chave = '" + mundo::texto(chave) + "'");
  auto segundo = pedido_carta(chave);
  segundo.numero_sequencial = 2;
  segundo.correcao = "Segunda correção: volume de 3 caixas em vez de 2";
  segundo.imprimir = true;
  const auto r2 = enviar(segundo);
  ASSERT_FALSE(pilha.failed()) << descrever(pilha);
  EXPECT_EQ(m.consultar("SELECT COUNT(*) FROM impressao WHERE chave = " + sql_chave(chave)).toInt(), 1);
  EXPECT_EQ(impressao("enviou").toInt(), 0);
  EXPECT_EQ(impressao("impressora").toString(), QStringLiteral("Impressora Fiscal 1"));
  EXPECT_EQ(emails(), 2);
  EXPECT_NE(xml("xml_envio_cartacorrecao").find("Segunda correção"), std::string::npos);
  EXPECT_NE(xml("xml_resposta_cartacorrecao").find("<nSeqEvento>2</nSeqEvento>"), std::string::npos);
  EXPECT_EQ(documento("protocolo_carta_correcao").toString().toStdString(), std::to_string(*r2.protocolo));
}

TEST_F(carta_correcao_test, without_printing_only_the_email_is_queued) {
  auto pedido = pedido_carta(chave);
  pedido.email_destinatario.clear();
  enviar(pedido);
  ASSERT_FALSE(pilha.failed()) << descrever(pilha);
  EXPECT_FALSE(impressao("id").isValid());
  EXPECT_EQ(emails(), 1);
  EXPECT_EQ(m.consultar("SELECT destinatario FROM email WHERE chave = " + sql_chave(chave)).toString(), QString());
}

// A refused letter leaves the document's letter date and protocol and the
// stored XML pair as the registered letter set them: the distribution XML
// rebuilt from the pair is still that letter's.
TEST_F(carta_correcao_test, a_refused_letter_keeps_the_registered_letter_and_its_xml) {
  const auto primeira = enviar(pedido_carta(chave));
  ASSERT_FALSE(pilha.failed()) << descrever(pilha);
  // A date the refusal's registration time cannot equal.
  m.executar("UPDATE documento_eletronico SET data_autorizacao_carta_correcao = '2024-05-01 10:00:00' WHERE chave = '" +
             mundo::texto(chave) + "'");
  const QVariant data = documento("data_autorizacao_carta_correcao");
  sefaz::regra r;
  r.chave = mundo::texto(chave);
  r.acao.t = sefaz::cenario::tipo::rejeitar;
  r.acao.codigo = 594;
  r.acao.motivo = "Rejeição: Número de sequência do evento maior que o permitido";
  m.sefaz().adicionar_regra(r);
  auto pedido = pedido_carta(chave);
  pedido.numero_sequencial = 2;
  pedido.imprimir = true;
  const auto recusa = enviar(pedido);
  ASSERT_TRUE(pilha.failed());
  EXPECT_EQ(pilha.get_value(), 10);
  EXPECT_EQ(recusa.codigo_resposta, 594);
  EXPECT_EQ(recusa.protocolo.value(), 0u);
  EXPECT_EQ(documento("protocolo_carta_correcao").toString().toStdString(), std::to_string(*primeira.protocolo));
  EXPECT_EQ(documento("data_autorizacao_carta_correcao"), data);
  EXPECT_FALSE(impressao("id").isValid());
  EXPECT_EQ(emails(), 1);

  EXPECT_EQ(xml("xml_envio_cartacorrecao").find("<nSeqEvento>2</nSeqEvento>"), std::string::npos);
  TOVRA::Sql::Error erro;
  velk::core::v6::result::stack s;
  const auto xmls = repository::entity::documento_eletronico::obter_xml_carta_correcao(
      app::database::obter_conexao_xml(erro), QString::fromStdString(mundo::texto(chave)), s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  const std::string distribuicao(xmls[2].chars(), xmls[2].size());
  EXPECT_NE(distribuicao.find("<nProt>" + std::to_string(*primeira.protocolo) + "</nProt>"), std::string::npos)
      << distribuicao.substr(0, 400);
  EXPECT_NE(distribuicao.find("<nSeqEvento>1</nSeqEvento>"), std::string::npos);
  EXPECT_EQ(distribuicao.find("<cStat>594</cStat>"), std::string::npos);

  // A letter registered after the refusal replaces the pair.
  m.sefaz().limpar_regras();
  pedido.numero_sequencial = 3;
  const auto terceira = enviar(pedido);
  ASSERT_FALSE(pilha.failed()) << descrever(pilha);
  EXPECT_NE(xml("xml_envio_cartacorrecao").find("<nSeqEvento>3</nSeqEvento>"), std::string::npos);
  EXPECT_NE(xml("xml_resposta_cartacorrecao").find(std::to_string(*terceira.protocolo)), std::string::npos);
}

TEST_F(carta_correcao_test, refusals_before_sending) {
  // A key of another CNPJ root: nothing is read or written.
  auto pedido = pedido_carta(chave);
  pedido.cnpj = velk::erp::v10::cnpj::from_string("11444777000161").value();
  enviar(pedido);
  ASSERT_EQ(pilha.size(), 1u);
  EXPECT_STREQ(pilha.get_category().name(), "tovra-app-servico-geral");
  EXPECT_EQ(pilha.get_value(), 20);
  EXPECT_TRUE(xml("xml_envio_cartacorrecao").empty());

  // A key the server does not hold.
  enviar(pedido_carta(m.nova_chave()));
  ASSERT_EQ(pilha.size(), 1u);
  EXPECT_EQ(pilha.get_value(), 6);

  // A text the fiscal layer refuses: nothing stored.
  pedido = pedido_carta(chave);
  pedido.correcao = "curta";
  enviar(pedido);
  EXPECT_TRUE(pilha.failed());
  EXPECT_TRUE(xml("xml_envio_cartacorrecao").empty());

  // A document in standby for event reception: stopped after the request
  // was stored, before sending.
  velk::core::v6::result::stack s;
  TOVRA::Sql::Error erro;
  auto doc = repository::entity::documento_eletronico::obter_por_chave(app::database::obter_conexao_principal(erro),
                                                                       QString::fromStdString(mundo::texto(chave)), s);
  ASSERT_TRUE(doc.has_value());
  app::standby_documento::instancia().habilitar(*doc, app::servico_receita::recepcao_evento, 999, s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  const std::size_t antes = m.sefaz().requisicoes().size();
  enviar(pedido_carta(chave));
  ASSERT_EQ(pilha.size(), 1u);
  EXPECT_EQ(pilha.get_value(), 13);
  EXPECT_EQ(pilha.get_argument_range()[0].get_value(), mundo::texto(chave));
  EXPECT_FALSE(xml("xml_envio_cartacorrecao").empty());
  EXPECT_EQ(m.sefaz().requisicoes().size(), antes);
  app::standby_documento::instancia().desabilitar(*doc, app::servico_receita::recepcao_evento, s);
}

}  // namespace
}  // namespace tovra::test::evento
