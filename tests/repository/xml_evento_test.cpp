#include <gtest/gtest.h>

#include <QVariant>

#include <cstring>
#include <string>

#include "configuration/database_type.h"
#include "db/updater.h"
#include "repository/entity/detail/evento_ibs_cbs.h"
#include "repository/entity/insucesso_entrega_nfe.h"
#include "sql/test_url.h"
#include "support/mariadb.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::byte_array;
using velk::core::v6::result::stack;
using chave_acesso = velk::erp::v10::erfb::chave_acesso;
using detail::operacao_xml;
using detail::tipo_xml;

chave_acesso chave_de(int numero) {
  std::string d = "3524051122233300018155001000" + std::to_string(100000 + numero) + "100000123";
  d += std::to_string(chave_acesso::calcular_digito(d));
  return chave_acesso::from_string(d).value();
}

class XmlEvento : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xml.open(test::sql_url(base_xml), s));
    db::updater::criar(xml, tovra::configuration::database_type::xml, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    xml.exec(QStringLiteral("INSERT INTO doce_xml (chave) VALUES ('%1')")
                 .arg(QString::fromStdString(chave.to_string())),
             s);
    ASSERT_FALSE(s.failed()) << s.get_message();
  }

  QVariant consulta(const QString& sql) {
    stack local;
    auto r = xml.exec(sql, local);
    EXPECT_FALSE(local.failed()) << local.get_message();
    if (!r.next(local)) return {};
    return r.row().value(std::size_t{0});
  }

  insucesso_entrega_nfe evento(const chave_acesso& k) {
    return insucesso_entrega_nfe(1, QString::fromStdString(k.to_string()), 2,
                                 QDateTime(QDate(2024, 5, 10), QTime(10, 0)),
                                 QDateTime(QDate(2024, 5, 9), QTime(15, 0)), {}, 1);
  }

  test::fresh_database base_xml{"tovra_xmlev"};
  TOVRA::Sql::Database xml;
  stack s;
  const chave_acesso chave = chave_de(1);
};

// The delivery-failure record names its XML table; each pair of selectors
// writes its own column of the one row of the key and sequence number.
TEST_F(XmlEvento, DeliveryFailureRecordWritesItsOwnTable) {
  const auto registro = evento(chave);
  struct caso {
    tipo_xml tipo;
    operacao_xml operacao;
    const char* conteudo;
    const char* coluna;
  };
  const caso casos[] = {
      {tipo_xml::envio, operacao_xml::autorizacao, "<envEvento/>", "xml_envio_autorizacao"},
      {tipo_xml::resposta, operacao_xml::autorizacao, "<retEnvEvento/>", "xml_resposta_autorizacao"},
      {tipo_xml::envio, operacao_xml::cancelamento, "<envEventoCanc/>", "xml_envio_cancelamento"},
      {tipo_xml::resposta, operacao_xml::cancelamento, "<retEnvEventoCanc/>", "xml_resposta_cancelamento"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.coluna);
    EXPECT_TRUE(consulta(QStringLiteral("SELECT %1 FROM doce_insucesso_entrega_nfe_xml").arg(QLatin1String(c.coluna)))
                    .isNull());
    detail::salvar_xml_evento(registro, xml, c.tipo, c.operacao, chave, registro.get_numero_sequencial(),
                              byte_array::from_string(c.conteudo), s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(consulta(QStringLiteral("SELECT %1 FROM doce_insucesso_entrega_nfe_xml WHERE chave = '%2' AND "
                                      "numero_sequencial = 2")
                           .arg(QLatin1String(c.coluna), QString::fromStdString(chave.to_string())))
                  .value<TOVRA::Sql::ByteVector>(),
              TOVRA::Sql::ByteVector(c.conteudo, c.conteudo + std::strlen(c.conteudo)));
  }
  EXPECT_EQ(consulta(QStringLiteral("SELECT COUNT(*) FROM doce_insucesso_entrega_nfe_xml")).toUInt(), 1u);

  // A key without its doce_xml row is refused and nothing is written.
  const auto outra = chave_de(2);
  detail::salvar_xml_evento(evento(outra), xml, tipo_xml::envio, operacao_xml::autorizacao, outra, 2,
                            byte_array::from_string("<envEvento/>"), s);
  EXPECT_TRUE(s.failed());
  s.reset();
  EXPECT_EQ(consulta(QStringLiteral("SELECT COUNT(*) FROM doce_insucesso_entrega_nfe_xml")).toUInt(), 1u);
}

}  // namespace
}  // namespace tovra::repository::entity
