#include "repository/entity/ator_interessado.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <functional>
#include <string>

#include "bases_teste.h"
#include "chave_recusada.h"
#include "configuration/database_type.h"
#include "db/updater.h"
#include "sql/test_url.h"
#include "support/mariadb.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::result::stack;
using chave_acesso = velk::erp::v10::erfb::chave_acesso;
using tipo_autorizacao = ator_interessado::tipo_autorizacao;

using test::chave_valida;

const velk::erp::v10::cnpj autor = velk::erp::v10::cnpj::from_string("11222333000181").value();
const velk::erp::v10::cnpj parte = velk::erp::v10::cnpj::from_string("11444777000161").value();

class AtorInteressado : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xml.open(test::sql_url(base_xml), s));
    db::updater::criar(xml, tovra::configuration::database_type::xml, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    auto admin = base_xml.connect();
    test::execute(admin.get(), "INSERT INTO doce_xml (chave) VALUES ('" + chave_valida(1).to_string() + "')");
  }

  QVariant consulta(const QString& sql) {
    stack local;
    auto r = xml.exec(sql, local);
    EXPECT_FALSE(local.failed()) << local.get_message();
    if (!r.next(local)) return {};
    return r.row().value(std::size_t{0});
  }

  test::fresh_database base_xml{"tovra_atorx"};
  TOVRA::Sql::Database xml;
  stack s;
};

TEST_F(AtorInteressado, AnswerCreatesTheRowThenIdentityIsKept) {
  EXPECT_FALSE(ator_interessado::obter(xml, chave_valida(1), 1, s).has_value());
  EXPECT_FALSE(s.failed());
  ator_interessado a(autor, chave_valida(1), parte, tipo_autorizacao::permite, 1);
  EXPECT_FALSE(a.obter_xml_resposta(xml, s).has_value());
  const QDateTime quando(QDate(2024, 5, 1), QTime(10, 0, 0));
  EXPECT_TRUE(a.salvar_resposta(xml, quando, 135240000000009ull,
                                velk::core::v6::byte_array::from_string("<retEvento/>"),
                                velk::core::v6::byte_array::from_string("<evento/>"), true, s));
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(consulta(QStringLiteral("SELECT tipo_autorizacao FROM doce_ator_interessado_xml")).toUInt(), 2u);
  EXPECT_EQ(consulta(QStringLiteral("SELECT tipo_id_ator_interessado FROM doce_ator_interessado_xml")).toUInt(), 1u);

  auto lido = ator_interessado::obter(xml, chave_valida(1), 1, s);
  ASSERT_TRUE(lido.has_value());
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(lido->get_cnpj_autor(), autor);
  EXPECT_EQ(lido->get_chave(), chave_valida(1));
  const auto id_lido = lido->get_id_ator_interessado();
  ASSERT_NE(velk::core::v6::get_if<velk::erp::v10::cnpj>(&id_lido), nullptr);
  EXPECT_EQ(*velk::core::v6::get_if<velk::erp::v10::cnpj>(&id_lido), parte);
  EXPECT_EQ(lido->get_tipo_autorizacao().value(), tipo_autorizacao::permite);
  EXPECT_EQ(lido->get_data().value(), quando);
  EXPECT_EQ(lido->get_protocolo().value(), 135240000000009ull);
  EXPECT_EQ(lido->get_numero_sequencial(), 1u);
  const auto resposta = a.obter_xml_resposta(xml, s).value();
  EXPECT_EQ(std::string(resposta.chars(), resposta.size()), "<retEvento/>");

  // Another identity for the same row: nothing is rewritten.
  util::cpf_texto cpf;
  cpf.from_string("12345678909");
  ator_interessado outro(autor, chave_valida(1), cpf, {}, 1);
  EXPECT_TRUE(outro.inserir_se_ausente(xml, s));
  EXPECT_EQ(consulta(QStringLiteral("SELECT tipo_id_ator_interessado FROM doce_ator_interessado_xml")).toUInt(), 1u);
  // A key without a doce_xml row cannot have an event.
  ator_interessado sem_xml(autor, chave_valida(2), cpf, {}, 1);
  EXPECT_FALSE(sem_xml.inserir_se_ausente(xml, s));
  EXPECT_TRUE(s.failed());
}

// Two requests of one event at the same moment: whatever order their saves
// land in, the stored request and answer stay the first registration's pair.
TEST_F(AtorInteressado, ARegisteredPairIsNeverWrittenOver) {
  ator_interessado a(autor, chave_valida(1), parte, tipo_autorizacao::permite, 1);
  const QDateTime quando(QDate(2024, 5, 1), QTime(10, 0, 0));
  auto bytes = [](const char* texto) { return velk::core::v6::byte_array::from_string(texto); };
  auto guardado = [&](const char* coluna) {
    const auto b = consulta(QStringLiteral("SELECT %1 FROM doce_ator_interessado_xml").arg(QLatin1String(coluna)))
                       .value<TOVRA::Sql::ByteVector>();
    return std::string(b.begin(), b.end());
  };
  ASSERT_TRUE(a.salvar_xml_envio(xml, bytes("<evento>1</evento>"), s)) << s.get_message();
  ASSERT_TRUE(a.salvar_resposta(xml, quando, 111ull, bytes("<ret>111</ret>"), bytes("<evento>1</evento>"), true, s))
      << s.get_message();
  struct caso {
    const char* nome;
    std::function<bool()> salvar;
    bool gravou;
    const char* envio;
    const char* resposta;
  };
  const caso casos[] = {
      {"a later request before sending", [&] { return a.salvar_xml_envio(xml, bytes("<evento>2</evento>"), s); }, false,
       "<evento>1</evento>", "<ret>111</ret>"},
      {"another registration, completed",
       [&] {
         return a.salvar_resposta(xml, quando, 222ull, bytes("<ret>222</ret>"), bytes("<evento>2</evento>"), true, s);
       },
       false, "<evento>1</evento>", "<ret>111</ret>"},
      {"another registration, answered",
       [&] {
         return a.salvar_resposta(xml, quando, 222ull, bytes("<ret>222</ret>"), bytes("<evento>2</evento>"), false, s);
       },
       false, "<evento>1</evento>", "<ret>111</ret>"},
      {"the same registration, completed",
       [&] {
         return a.salvar_resposta(xml, quando, 111ull, bytes("<ret>111b</ret>"), bytes("<evento>1</evento>"), true, s);
       },
       false, "<evento>1</evento>", "<ret>111</ret>"},
      {"the same registration, answered",
       [&] {
         return a.salvar_resposta(xml, quando, 111ull, bytes("<ret>111b</ret>"), bytes("<evento>1b</evento>"), false,
                                  s);
       },
       true, "<evento>1b</evento>", "<ret>111b</ret>"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(c.salvar(), c.gravou) << c.nome;
    EXPECT_FALSE(s.failed()) << c.nome << ": " << s.get_message();
    EXPECT_EQ(guardado("xml_envio"), c.envio) << c.nome;
    EXPECT_EQ(guardado("xml_resposta"), c.resposta) << c.nome;
    s.reset();
  }
  EXPECT_EQ(ator_interessado::obter(xml, chave_valida(1), 1, s)->get_protocolo().value(), 111u);
}

TEST_F(AtorInteressado, StoredValuesAndTheirFailures) {
  util::cpf_texto cpf;
  cpf.from_string("12345678909");
  ator_interessado a(autor, chave_valida(1), cpf, {}, 1);
  ASSERT_TRUE(a.inserir_se_ausente(xml, s)) << s.get_message();
  auto lido = ator_interessado::obter(xml, chave_valida(1), 1, s);
  ASSERT_FALSE(s.failed());
  EXPECT_FALSE(lido->get_tipo_autorizacao().has_value());
  EXPECT_FALSE(lido->get_data().has_value());
  const auto id_lido = lido->get_id_ator_interessado();
  ASSERT_NE(velk::core::v6::get_if<util::cpf_texto>(&id_lido), nullptr);
  EXPECT_EQ(velk::core::v6::get_if<util::cpf_texto>(&id_lido)->get_texto(), "12345678909");

  auto admin = base_xml.connect();
  struct caso {
    const char* sql;
    std::string categoria;
    int codigo;
    const char* argumento;
  };
  const caso casos[] = {
      {"UPDATE doce_ator_interessado_xml SET tipo_autorizacao = 3", "tovra-app-servico-geral", 12, "tipo_autorizacao"},
      {"UPDATE doce_ator_interessado_xml SET tipo_autorizacao = 1, tipo_id_ator_interessado = 3",
       "tovra-app-servico-geral", 12, "tipo_id_ator_interessado"},
      {"UPDATE doce_ator_interessado_xml SET tipo_id_ator_interessado = 1, id_ator_interessado = '11444777000160'",
       "tovra-ator_interessado-result_category", 1, "11444777000160"},
      {"UPDATE doce_ator_interessado_xml SET cnpj_autor = '11222333000180'", "tovra-db-entity-ator_interessado", 1,
       "11222333000180"},
  };
  for (const auto& c : casos) {
    test::execute(admin.get(), c.sql);
    auto r = ator_interessado::obter(xml, chave_valida(1), 1, s);
    EXPECT_TRUE(r.has_value()) << c.sql;
    ASSERT_TRUE(s.failed()) << c.sql;
    EXPECT_EQ(s.get_category().name(), c.categoria) << c.sql;
    EXPECT_EQ(s.get_value(), c.codigo);
    EXPECT_EQ(s.get_argument_range().at(0).get_value(), c.argumento);
    s.reset();
  }
  test::execute(admin.get(),
                "UPDATE doce_ator_interessado_xml SET cnpj_autor = '11222333000181', "
                "id_ator_interessado = '11444777000161', protocolo = 'x'");
  EXPECT_EQ(ator_interessado::obter(xml, chave_valida(1), 1, s)->get_protocolo().value(), 0u);
  EXPECT_EQ(ator_interessado::obter(xml, chave_valida(1), 1, s)->get_tipo_autorizacao().value(),
            tipo_autorizacao::nao_permite);
}

TEST_F(AtorInteressado, AnEmptyKeyFailsWithTheConverterCodeAndWritesNothing) {
  ator_interessado a(autor, chave_acesso{}, parte, tipo_autorizacao::permite, 1);
  const auto xml_evento = velk::core::v6::byte_array::from_string("<evento/>");
  test::esperar_chave_recusada(
      s, {
             [&] { EXPECT_FALSE(ator_interessado::obter(xml, chave_acesso{}, 1, s).has_value()); },
             [&] { EXPECT_FALSE(a.obter_xml_resposta(xml, s).has_value()); },
             [&] { EXPECT_FALSE(a.inserir_se_ausente(xml, s)); },
             [&] { EXPECT_FALSE(a.salvar_xml_envio(xml, xml_evento, s)); },
             [&] {
               EXPECT_FALSE(a.salvar_resposta(xml, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)), {}, xml_evento,
                                              xml_evento, true, s));
             },
         });
  EXPECT_EQ(consulta(QStringLiteral("SELECT COUNT(*) FROM doce_ator_interessado_xml")).toUInt(), 0u);
}

}  // namespace
}  // namespace tovra::repository::entity
