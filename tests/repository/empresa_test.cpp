#include "repository/entity/empresa.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <functional>
#include <string>

#include "app/servico/status/geral_result_category.h"
#include "configuration/database_type.h"
#include "db/updater.h"
#include "repository/entity/grupo.h"
#include "sql/test_url.h"
#include "support/mariadb.h"
#include "velk/log/capturing.h"
#include "velk/log/log.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::result::stack;
using tipo_emissao = velk::erp::v10::fiscal::tipo_emissao;
using versao = velk::erp::v10::erfb::nfe::versao;
using ambiente = velk::erp::v10::erfb::ambiente;
namespace vlog = velk::log::v6;

const velk::erp::v10::cnpj cnpj_a = velk::erp::v10::cnpj::from_string("11222333000181").value();
const velk::erp::v10::cnpj cnpj_b = velk::erp::v10::cnpj::from_string("11444777000161").value();

class Empresa : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(test::sql_url(fresh), s));
    db::updater::criar(db, configuration::database_type::data, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    g.set_token(QStringLiteral("tok"));
    ASSERT_TRUE(g.salvar(db, s)) << s.get_message();
  }

  empresa nova(const velk::erp::v10::cnpj& c = cnpj_a) {
    empresa e(g, c);
    e.set_razao_social(QStringLiteral("Padaria O'Brien \\ Filhos"));
    e.set_uf(QStringLiteral("SP"));
    e.set_fuso_horario(-10800);
    e.set_email(QStringLiteral("fiscal@padaria.com.br"));
    e.set_modo_emissao(tipo_emissao::normal);
    e.set_versao_documento(versao::v4_00);
    e.set_ambiente(ambiente::homologacao);
    return e;
  }

  QVariant consulta(const QString& sql) {
    stack local;
    auto r = db.exec(sql, local);
    EXPECT_FALSE(local.failed()) << local.get_message();
    if (!r.next(local)) return {};
    return r.row().value(std::size_t{0});
  }

  void expect_campo_invalido(const char* campo) {
    ASSERT_TRUE(s.failed()) << campo;
    EXPECT_TRUE(s.get_category() == app::servico::status::geral_result_category::instance());
    EXPECT_EQ(s.get_value(), 12);
    ASSERT_EQ(s.get_argument_range().size(), 1u);
    EXPECT_EQ(s.get_argument_range()[0].get_value(), campo);
    s.reset();
  }

  test::fresh_database fresh{"tovra_emp"};
  TOVRA::Sql::Database db;
  stack s;
  grupo g{7, QStringLiteral("Grupo 7")};
};

TEST_F(Empresa, EveryColumnRoundTripsWithItsStoredCodes) {
  struct caso {
    tipo_emissao modo;
    unsigned codigo_modo;
    versao v;
    unsigned codigo_versao;
    ambiente a;
    unsigned codigo_ambiente;
  };
  const caso casos[] = {
      {tipo_emissao::normal, 1, versao::v4_00, 2, ambiente::homologacao, 2},
      {tipo_emissao::contingencia_fs_ia, 5, versao::v3_10, 1, ambiente::producao, 1},
      {tipo_emissao::contingencia_scan, 2, versao::v4_00, 2, ambiente::producao, 1},
      {tipo_emissao::contingencia_dpec, 3, versao::v4_00, 2, ambiente::homologacao, 2},
      {tipo_emissao::contingencia_fs_da, 4, versao::v4_00, 2, ambiente::homologacao, 2},
      {tipo_emissao::contingencia_svc_an, 6, versao::v4_00, 2, ambiente::homologacao, 2},
      {tipo_emissao::contingencia_svc_rs, 7, versao::v4_00, 2, ambiente::homologacao, 2},
  };
  empresa e = nova();
  ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
  EXPECT_NE(e.get_id(), 0u);
  EXPECT_TRUE(e.get_data_alteracao().isValid());
  for (const auto& c : casos) {
    e.set_modo_emissao(c.modo);
    e.set_versao_documento(c.v);
    e.set_ambiente(c.a);
    ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
    EXPECT_EQ(consulta(QStringLiteral("SELECT modo_emissao FROM configuracao")).toUInt(), c.codigo_modo);
    EXPECT_EQ(consulta(QStringLiteral("SELECT versao_documento FROM configuracao")).toUInt(), c.codigo_versao);
    EXPECT_EQ(consulta(QStringLiteral("SELECT ambiente FROM configuracao")).toUInt(), c.codigo_ambiente);
    auto lida = empresa::obter_por_cnpj(db, cnpj_a, s);
    ASSERT_TRUE(lida.has_value()) << s.get_message();
    EXPECT_EQ(lida->get_modo_emissao(), c.modo) << c.codigo_modo;
    EXPECT_EQ(lida->get_versao_documento(), c.v);
    EXPECT_EQ(lida->get_ambiente(), c.a);
  }
  EXPECT_EQ(consulta(QStringLiteral("SELECT COUNT(*) FROM configuracao")).toUInt(), 1u);

  auto lida = empresa::obter_por_cnpj(db, cnpj_a, s);
  ASSERT_TRUE(lida.has_value());
  EXPECT_EQ(lida->get_id(), e.get_id());
  EXPECT_EQ(lida->get_cnpj(), cnpj_a);
  EXPECT_EQ(lida->get_id_grupo(), g.get_id());
  EXPECT_EQ(lida->get_fuso_horario(), -10800);
  EXPECT_EQ(lida->get_uf(), QStringLiteral("SP"));
  EXPECT_EQ(lida->get_razao_social(), QStringLiteral("Padaria O'Brien \\ Filhos"));
  EXPECT_EQ(lida->get_email().value(), QStringLiteral("fiscal@padaria.com.br"));
  EXPECT_TRUE(lida->get_data_alteracao().isValid());
}

TEST_F(Empresa, AbsentEmailIsStoredEmptyAndUpdateKeepsCnpjAndGroup) {
  empresa e = nova();
  e.set_email(velk::core::v6::nullopt);
  ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
  EXPECT_EQ(consulta(QStringLiteral("SELECT email FROM empresa")).toString(), QString());
  auto lida = empresa::obter_por_cnpj(db, cnpj_a, s);
  ASSERT_TRUE(lida.has_value());
  EXPECT_FALSE(lida->get_email().has_value());

  // A record that names another CNPJ and group updates the same row by id.
  grupo outro(8, QStringLiteral("Outro"));
  ASSERT_TRUE(outro.salvar(db, s));
  empresa copia = *lida;
  copia.set_razao_social(QStringLiteral("Novo nome"));
  copia.set_uf(QStringLiteral("RJ"));
  copia.set_email(QStringLiteral("x@y"));
  copia.set_fuso_horario(-7200);
  ASSERT_TRUE(copia.salvar(db, s)) << s.get_message();
  auto depois = empresa::obter_por_cnpj(db, cnpj_a, s);
  ASSERT_TRUE(depois.has_value());
  EXPECT_EQ(depois->get_razao_social(), QStringLiteral("Novo nome"));
  EXPECT_EQ(depois->get_uf(), QStringLiteral("RJ"));
  EXPECT_EQ(depois->get_email().value(), QStringLiteral("x@y"));
  EXPECT_EQ(depois->get_fuso_horario(), -7200);
  EXPECT_EQ(depois->get_id_grupo(), g.get_id());
}

TEST_F(Empresa, FailedSaveRollsBackBothRowsAndKeepsTheIds) {
  // The configuration insert fails after the company insert ran.
  auto admin = fresh.connect();
  test::execute(admin.get(),
                "CREATE TRIGGER recusa BEFORE INSERT ON configuracao FOR EACH ROW SIGNAL SQLSTATE '45000' SET "
                "MESSAGE_TEXT = 'recusada'");
  empresa e = nova();
  EXPECT_FALSE(e.salvar(db, s));
  EXPECT_TRUE(s.failed());
  s.reset();
  EXPECT_EQ(e.get_id(), 0u);
  EXPECT_FALSE(e.get_data_alteracao().isValid());
  EXPECT_EQ(consulta(QStringLiteral("SELECT COUNT(*) FROM empresa")).toUInt(), 0u);
  test::execute(admin.get(), "DROP TRIGGER recusa");

  ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
  // A second company with the same CNPJ is refused by the unique index.
  empresa dupla = nova();
  EXPECT_FALSE(dupla.salvar(db, s));
  EXPECT_TRUE(s.failed());
  s.reset();
  EXPECT_EQ(dupla.get_id(), 0u);
  EXPECT_EQ(consulta(QStringLiteral("SELECT COUNT(*) FROM empresa")).toUInt(), 1u);
}

// Two records read from one row, each changing its own columns, saved in
// turn: each save writes only what its record set, so both changes stand.
// A layout version is written only over the version read: one saved over
// another change's writes nothing (company code 1) until read again.
TEST_F(Empresa, ASaveWritesOnlyTheColumnsSetAndTheVersionOverTheOneRead) {
  empresa e = nova();
  e.set_versao_documento(versao::v3_10);
  ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
  auto ler = [&] {
    auto lida = empresa::obter_por_cnpj(db, cnpj_a, s);
    EXPECT_TRUE(lida.has_value()) << s.get_message();
    return *lida;
  };
  empresa a = ler(), b = ler();
  a.set_ambiente(ambiente::producao);
  a.set_razao_social(QStringLiteral("Nome de A"));
  b.set_modo_emissao(tipo_emissao::contingencia_svc_an);
  b.set_email(QStringLiteral("b@padaria.com.br"));
  ASSERT_TRUE(a.salvar(db, s)) << s.get_message();
  ASSERT_TRUE(b.salvar(db, s)) << s.get_message();
  auto depois = ler();
  EXPECT_EQ(depois.get_ambiente(), ambiente::producao);
  EXPECT_EQ(depois.get_razao_social(), QStringLiteral("Nome de A"));
  EXPECT_EQ(depois.get_modo_emissao(), tipo_emissao::contingencia_svc_an);
  EXPECT_EQ(depois.get_email().value(), QStringLiteral("b@padaria.com.br"));

  empresa c = ler(), d = ler();
  c.set_versao_documento(versao::v4_00);
  ASSERT_TRUE(c.salvar(db, s)) << s.get_message();
  d.set_versao_documento(versao::v3_10);
  d.set_fuso_horario(3600);
  EXPECT_FALSE(d.salvar(db, s));
  ASSERT_TRUE(s.failed());
  EXPECT_STREQ(s.get_category().name(), "tovra-app-servico-empresa");
  EXPECT_EQ(s.get_value(), 1);
  s.reset();
  EXPECT_EQ(consulta(QStringLiteral("SELECT versao_documento FROM configuracao")).toUInt(), 2u);
  EXPECT_EQ(consulta(QStringLiteral("SELECT fuso_horario FROM configuracao")).toInt(), -10800);
  // A record saved keeps saving: what it wrote is now what it read.
  c.set_fuso_horario(7200);
  c.set_versao_documento(versao::v4_00);
  ASSERT_TRUE(c.salvar(db, s)) << s.get_message();
  EXPECT_EQ(consulta(QStringLiteral("SELECT fuso_horario FROM configuracao")).toInt(), 7200);
}

// A text longer than its column is refused naming the field, before any
// write; the column's size counts characters, not bytes.
TEST_F(Empresa, ATextLongerThanItsColumnIsRefusedNamingIt) {
  empresa e = nova();
  ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
  struct caso {
    std::function<void(empresa&)> mudar;
    int codigo;  // 0: stored
    const char* campo;
  };
  const QString sessenta_acentos = QString(60, QChar(0x00E7));
  const caso casos[] = {
      {[](empresa& x) { x.set_email(QString(49, QLatin1Char('a')) + QStringLiteral("@example.com")); }, 3, "email"},
      {[](empresa& x) { x.set_email(QString(48, QLatin1Char('a')) + QStringLiteral("@example.com")); }, 0, ""},
      {[](empresa& x) { x.set_razao_social(QString(61, QLatin1Char('r'))); }, 2, "razao_social"},
      {[&](empresa& x) { x.set_razao_social(sessenta_acentos); }, 0, ""},
      {[](empresa& x) { x.set_uf(QStringLiteral("SPX")); }, 4, "uf"},
  };
  for (const caso& c : casos) {
    auto lida = empresa::obter_por_cnpj(db, cnpj_a, s);
    ASSERT_TRUE(lida.has_value());
    c.mudar(*lida);
    const QString antes = consulta(QStringLiteral("SELECT CONCAT(razao_social, email, uf) FROM empresa")).toString();
    EXPECT_EQ(lida->salvar(db, s), c.codigo == 0) << c.campo << s.get_message();
    if (c.codigo == 0) {
      EXPECT_FALSE(s.failed());
      continue;
    }
    ASSERT_TRUE(s.failed());
    EXPECT_STREQ(s.get_category().name(), "tovra-app-servico-empresa");
    EXPECT_EQ(s.get_value(), c.codigo);
    ASSERT_FALSE(s.get_argument_range().empty());
    EXPECT_EQ(s.get_argument_range()[0].get_value(), c.campo);
    s.reset();
    EXPECT_EQ(consulta(QStringLiteral("SELECT CONCAT(razao_social, email, uf) FROM empresa")).toString(), antes);
  }
  EXPECT_EQ(consulta(QStringLiteral("SELECT razao_social FROM empresa")).toString(), sessenta_acentos);
}

TEST_F(Empresa, OfflineModeIsRefusedWithoutWriting) {
  empresa e = nova();
  e.set_modo_emissao(tipo_emissao::contingencia_offline);
  EXPECT_FALSE(e.salvar(db, s));
  expect_campo_invalido("modo_emissao");
  EXPECT_EQ(e.get_id(), 0u);
  EXPECT_EQ(consulta(QStringLiteral("SELECT COUNT(*) FROM empresa")).toUInt(), 0u);
}

TEST_F(Empresa, MissingConfigurationOrUnknownCnpjIsAbsentWithACleanStack) {
  auto admin = fresh.connect();
  test::execute(admin.get(),
                "INSERT INTO empresa (cnpj, razao_social, idgrupo, uf, email) VALUES ('11222333000181', 'e', 1, "
                "'SP', '')");
  EXPECT_FALSE(empresa::obter_por_cnpj(db, cnpj_a, s).has_value());
  EXPECT_FALSE(s.failed());
  EXPECT_FALSE(empresa::obter_por_cnpj(db, cnpj_b, s).has_value());
  EXPECT_FALSE(s.failed());
}

TEST_F(Empresa, StoredValuesOutsideTheTablesFailTheReadWithALogLine) {
  empresa e = nova();
  ASSERT_TRUE(e.salvar(db, s));
  auto admin = fresh.connect();
  struct caso {
    const char* corrompe;
    const char* restaura;
    const char* campo;
  };
  const caso casos[] = {
      {"UPDATE configuracao SET modo_emissao = 0", "UPDATE configuracao SET modo_emissao = 1", "modo_emissao"},
      {"UPDATE configuracao SET modo_emissao = 8", "UPDATE configuracao SET modo_emissao = 1", "modo_emissao"},
      {"UPDATE configuracao SET versao_documento = 3", "UPDATE configuracao SET versao_documento = 2",
       "versao_documento"},
      {"UPDATE configuracao SET ambiente = 0", "UPDATE configuracao SET ambiente = 2", "ambiente"},
      {"UPDATE empresa SET cnpj = '11222333000180'", "UPDATE empresa SET cnpj = '11222333000181'", "cnpj"},
  };
  stack log_stack;
  vlog::set_backend(vlog::backend::capturing, true, log_stack);
  for (const auto& c : casos) {
    vlog::capturing::clear();
    test::execute(admin.get(), c.corrompe);
    if (std::string(c.campo) == "cnpj") {
      // A CNPJ that does not parse cannot be asked for; the row is read as the query would.
      auto r = db.exec(QStringLiteral("SELECT empresa.id, empresa.cnpj, empresa.uf, empresa.email, "
                                      "empresa.data_alteracao, empresa.razao_social, grupo.id AS id_grupo, "
                                      "configuracao.id AS id_configuracao, configuracao.modo_emissao, "
                                      "configuracao.fuso_horario, configuracao.ambiente, "
                                      "configuracao.versao_documento FROM empresa INNER JOIN configuracao ON "
                                      "empresa.id = configuracao.idempresa INNER JOIN grupo ON empresa.idgrupo = "
                                      "grupo.id"),
                       s);
      ASSERT_TRUE(r.next(s));
      EXPECT_FALSE(empresa::from_row(r.row(), s).has_value());
    } else {
      EXPECT_FALSE(empresa::obter_por_cnpj(db, cnpj_a, s).has_value());
    }
    expect_campo_invalido(c.campo);
    const auto registros = vlog::capturing::get_records();
    ASSERT_EQ(registros.size(), 1u) << c.campo;
    EXPECT_EQ(registros[0].log_level, vlog::level::error);
    EXPECT_EQ(registros[0].fields.at(1).value, c.campo);
    test::execute(admin.get(), c.restaura);
    EXPECT_TRUE(empresa::obter_por_cnpj(db, cnpj_a, s).has_value()) << c.campo;
  }
  vlog::set_backend(vlog::backend::capturing, false, log_stack);
}

TEST_F(Empresa, GroupTokenAndUpdate) {
  grupo sem(20, QStringLiteral("sem token"));
  ASSERT_TRUE(sem.salvar(db, s));
  grupo vazio(21, QStringLiteral("vazio"));
  vazio.set_token(QString());
  ASSERT_TRUE(vazio.salvar(db, s));
  EXPECT_TRUE(consulta(QStringLiteral("SELECT token FROM grupo WHERE codigo = 20")).isNull());

  auto a = grupo::obter_por_codigo(db, 20, s);
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->get_token().has_value());
  EXPECT_EQ(a->get_nome(), QStringLiteral("sem token"));
  auto b = grupo::obter_por_codigo(db, 21, s);
  ASSERT_TRUE(b.has_value());
  ASSERT_TRUE(b->get_token().has_value());
  EXPECT_TRUE(b->get_token()->isEmpty());
  EXPECT_FALSE(grupo::obter_por_codigo(db, 99, s).has_value());
  EXPECT_FALSE(s.failed());

  a->set_token(QStringLiteral("novo"));
  ASSERT_TRUE(a->salvar(db, s));
  EXPECT_EQ(grupo::obter_por_codigo(db, 20, s)->get_token().value(), QStringLiteral("novo"));
  EXPECT_EQ(consulta(QStringLiteral("SELECT COUNT(*) FROM grupo")).toUInt(), 3u);

  grupo duplo(20, QStringLiteral("duplo"));
  EXPECT_FALSE(duplo.inserir(db, s));
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(duplo.get_id(), 0u);
}

}  // namespace
}  // namespace tovra::repository::entity
