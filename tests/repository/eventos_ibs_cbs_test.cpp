#include "repository/entity/eventos_ibs_cbs.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <functional>
#include <string>

#include "bases_teste.h"
#include "chave_recusada.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/insucesso_entrega_nfe.h"
#include "support/mariadb.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::datetime;
using velk::core::v6::result::stack;
using chave_acesso = velk::erp::v10::erfb::chave_acesso;
using detail::operacao_xml;
using detail::tipo_xml;

const chave_acesso chave = [] {
  std::string d = "3524051122233300018155001000000123100000123";
  d += std::to_string(chave_acesso::calcular_digito(d));
  return chave_acesso::from_string(d).value();
}();

class EventosIbsCbs : public test::bases_com_empresa {
 protected:
  EventosIbsCbs() : bases_com_empresa("tovra_ev") {}

  // Manaus, -04:00.
  static constexpr std::int32_t fuso = -14400;

  // The events' document, authorised, with its stored authorisation XML.
  void SetUp() override {
    bases_com_empresa::SetUp();
    if (HasFatalFailure()) return;
    documento_eletronico d(*e, QString::fromStdString(chave.to_string()), detail::modelo::nfe, 1, 123, 1,
                           documento_eletronico::tipo_emissao::normal);
    d.set_situacao(documento_eletronico::situacao::autorizado);
    ASSERT_TRUE(d.salvar(db, s));
    const TOVRA::Sql::ByteVector nfe{'<', 'N', '/', '>'};
    const documento_eletronico::coluna_xml lista[] = {{"xml_envio_autorizacao", &nfe, nullptr, false}, {}};
    ASSERT_TRUE(documento_eletronico::salvar_xmls(xml, d, lista, s)) << s.get_message();
  }

  // Save, reload, change, save again and the XML columns, for one event class.
  // Dates given at other offsets are kept as the company's wall-clock and
  // read back at its offset, the same instants.
  template <class Evento>
  void exercitar(const char* tabela) {
    SCOPED_TRACE(tabela);
    EXPECT_FALSE(Evento::obter(db, chave, 1, fuso, s).has_value());
    EXPECT_FALSE(s.failed());
    Evento novo(chave, 1, e->get_id(), fuso);
    EXPECT_EQ(novo.get_nome_tabela(), QString::fromLatin1(tabela));
    EXPECT_EQ(novo.get_nome_tabela_xml(), QStringLiteral("doce_%1_xml").arg(QString::fromLatin1(tabela)));
    const datetime emissao = datetime::from_milliseconds_since_epoch(1714557600000);
    novo.set_data_emissao_autorizacao(emissao);
    novo.salvar(db, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    auto lido = Evento::obter(db, chave, 1, fuso, s);
    ASSERT_TRUE(lido.has_value()) << s.get_message();
    EXPECT_EQ(lido->get_data_emissao_autorizacao(),
              datetime(velk::core::v6::date(1, 5, 2024), velk::core::v6::time(6, 0, 0), fuso));
    EXPECT_EQ(lido->get_id_empresa(), e->get_id());
    EXPECT_EQ(lido->get_numero_sequencial(), 1u);
    EXPECT_EQ(lido->get_chave(), chave);
    EXPECT_FALSE(lido->get_motivo().has_value());
    EXPECT_FALSE(lido->get_data_autorizacao().has_value());
    EXPECT_FALSE(lido->get_protocolo_autorizacao().has_value());

    lido->set_motivo(std::string("Evento registrado e vinculado"));
    lido->set_data_autorizacao(datetime::from_milliseconds_since_epoch(1714557660000, -10800));
    lido->set_protocolo_autorizacao(135240000000123ull);
    lido->set_data_cancelamento(datetime::from_milliseconds_since_epoch(1714557720000));
    lido->set_protocolo_cancelamento(7ull);
    lido->salvar(db, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    lido->set_motivo(std::string("Segundo motivo"));
    lido->set_data_cancelamento(velk::core::v6::nullopt);
    lido->salvar(db, s);
    ASSERT_FALSE(s.failed());
    EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(tabela))).toUInt(), 1u);
    auto depois = Evento::obter(db, chave, 1, fuso, s);
    ASSERT_TRUE(depois.has_value());
    EXPECT_EQ(consulta(db, QStringLiteral("SELECT DATE_FORMAT(data_autorizacao, '%Y-%m-%d %H:%i:%s') FROM %1")
                               .arg(QString::fromLatin1(tabela)))
                  .toString(),
              QStringLiteral("2024-05-01 06:01:00"));
    EXPECT_EQ(depois->get_data_autorizacao()->get_offset(), fuso);
    EXPECT_EQ(depois->get_motivo().value(), "Segundo motivo");
    EXPECT_EQ(depois->get_protocolo_autorizacao().value(), 135240000000123ull);
    EXPECT_EQ(depois->get_protocolo_cancelamento().value(), 7ull);
    EXPECT_FALSE(depois->get_data_cancelamento().has_value());
    EXPECT_EQ(depois->get_data_autorizacao()->to_milliseconds_since_epoch(), 1714557660000);

    const QString tabela_xml = depois->get_nome_tabela_xml();
    detail::salvar_xml_evento(tabela_xml, xml, tipo_xml::envio, operacao_xml::autorizacao, chave, 1,
                              velk::core::v6::byte_array::from_string("<envEvento/>"), s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_TRUE(consulta(xml, QStringLiteral("SELECT xml_resposta_autorizacao FROM %1").arg(tabela_xml)).isNull());
    detail::salvar_xml_evento(*depois, xml, tipo_xml::resposta, operacao_xml::autorizacao, chave, 1,
                              velk::core::v6::byte_array::from_string("<retEnvEvento/>"), s);
    detail::salvar_xml_evento(tabela_xml, xml, tipo_xml::envio, operacao_xml::autorizacao, chave, 1,
                              velk::core::v6::byte_array::from_string("<envEvento2/>"), s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(consulta(xml, QStringLiteral("SELECT COUNT(*) FROM %1").arg(tabela_xml)).toUInt(), 1u);
    EXPECT_EQ(consulta(xml, QStringLiteral("SELECT LENGTH(xml_envio_autorizacao) FROM %1").arg(tabela_xml)).toUInt(),
              13u);
    EXPECT_EQ(consulta(xml, QStringLiteral("SELECT LENGTH(xml_resposta_autorizacao) FROM %1").arg(tabela_xml)).toUInt(),
              15u);
    EXPECT_TRUE(consulta(xml, QStringLiteral("SELECT xml_envio_cancelamento FROM %1").arg(tabela_xml)).isNull());
  }
};

TEST_F(EventosIbsCbs, EachEventKeepsToItsOwnTables) {
  exercitar<atualizar_previsao_entrega>("atualizar_previsao_entrega");
  exercitar<consumo_pessoal>("consumo_pessoal");
  exercitar<fornecimento_nao_realizado>("fornecimento_nao_realizado");
  exercitar<importacao_alc_zfm>("importacao_alc_zfm");
  exercitar<liberar_credito_presumido>("liberar_credito_presumido");
  exercitar<perda_durante_transporte>("perda_durante_transporte");
}

TEST_F(EventosIbsCbs, AnEmptyKeyFailsWithTheConverterCodeAndWritesNothing) {
  const chave_acesso vazia;
  test::esperar_chave_recusada(s, {
                                      [&] { EXPECT_FALSE(consumo_pessoal::obter(db, vazia, 1, fuso, s).has_value()); },
                                      [&] {
                                        consumo_pessoal evento(vazia, 1, e->get_id(), fuso);
                                        evento.salvar(db, s);
                                      },
                                      [&] {
                                        detail::salvar_xml_evento(consumo_pessoal().get_nome_tabela_xml(), xml,
                                                                  tipo_xml::envio, operacao_xml::autorizacao, vazia, 1,
                                                                  velk::core::v6::byte_array::from_string("<e/>"), s);
                                      },
                                  });
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM consumo_pessoal")).toUInt(), 0u);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT COUNT(*) FROM doce_consumo_pessoal_xml")).toUInt(), 0u);
}

// The delivery-failure operations hand their record to the same XML writer.
TEST_F(EventosIbsCbs, DeliveryFailureXmlGoesToItsOwnTableThroughTheRecord) {
  const insucesso_entrega_nfe evento(e->get_id(), QString::fromStdString(chave.to_string()), 2, QDateTime(),
                                     QDateTime(), {}, 1);
  struct caso {
    tipo_xml tipo;
    operacao_xml operacao;
    const char* conteudo;
  };
  const caso casos[] = {{tipo_xml::envio, operacao_xml::autorizacao, "<envEvento/>"},
                        {tipo_xml::resposta, operacao_xml::autorizacao, "<retEnvEvento/>"},
                        {tipo_xml::envio, operacao_xml::cancelamento, "<envEventoCanc/>"},
                        {tipo_xml::resposta, operacao_xml::cancelamento, "<retEnvEventoCanc/>"}};
  for (const auto& c : casos) {
    detail::salvar_xml_evento(evento, xml, c.tipo, c.operacao, chave, 2,
                              velk::core::v6::byte_array::from_string(c.conteudo), s);
    ASSERT_FALSE(s.failed()) << s.get_message();
  }
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT COUNT(*) FROM doce_insucesso_entrega_nfe_xml")).toUInt(), 1u);
  for (const auto& c : casos) {
    const QString coluna = detail::nome_coluna_xml(c.tipo, c.operacao);
    EXPECT_EQ(consulta(xml, QStringLiteral("SELECT %1 = '%2' FROM doce_insucesso_entrega_nfe_xml WHERE "
                                           "numero_sequencial = 2")
                                .arg(coluna, QString::fromLatin1(c.conteudo)))
                  .toUInt(),
              1u)
        << coluna.toStdString();
  }
}

TEST(NomeColunaXml, FourColumns) {
  EXPECT_EQ(detail::nome_coluna_xml(tipo_xml::envio, operacao_xml::autorizacao),
            QStringLiteral("xml_envio_autorizacao"));
  EXPECT_EQ(detail::nome_coluna_xml(tipo_xml::resposta, operacao_xml::autorizacao),
            QStringLiteral("xml_resposta_autorizacao"));
  EXPECT_EQ(detail::nome_coluna_xml(tipo_xml::envio, operacao_xml::cancelamento),
            QStringLiteral("xml_envio_cancelamento"));
  EXPECT_EQ(detail::nome_coluna_xml(tipo_xml::resposta, operacao_xml::cancelamento),
            QStringLiteral("xml_resposta_cancelamento"));
}

}  // namespace
}  // namespace tovra::repository::entity
