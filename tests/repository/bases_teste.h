#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <string>

#include "configuration/database_type.h"
#include "db/updater.h"
#include "repository/entity/empresa.h"
#include "repository/entity/grupo.h"
#include "sql/database.h"
#include "sql/test_url.h"
#include "support/mariadb.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace tovra::test {

// A valid access key of the test company (CNPJ 11222333000181, SP, NF-e
// series 1) whose number field is 100000000 + n.
inline velk::erp::v10::erfb::chave_acesso chave_valida(int n) {
  using velk::erp::v10::erfb::chave_acesso;
  std::string d = "3524051122233300018155001" + std::to_string(100000000 + n) + "1" + "00000123";
  d += std::to_string(chave_acesso::calcular_digito(d));
  return chave_acesso::from_string(d).value();
}

// The rows and index entries the session's statements have asked the
// storage engine for so far, found or not (its Handler_read_* counters):
// read before and after a call on the session, what the call examined.
inline std::uint64_t linhas_lidas(TOVRA::Sql::Database& sessao) {
  velk::core::v6::result::stack local;
  auto r = sessao.exec(QStringLiteral("SELECT CAST(SUM(VARIABLE_VALUE) AS UNSIGNED) FROM "
                                      "information_schema.SESSION_STATUS WHERE VARIABLE_NAME LIKE 'HANDLER_READ%'"),
                       local);
  EXPECT_FALSE(local.failed()) << local.get_message();
  if (!r.next(local)) return 0;
  return r.row().value(std::size_t{0}).toULongLong();
}

// Fresh main and XML databases at the current schema and one registered
// company (CNPJ 11222333000181 in group 1).
class bases_com_empresa : public testing::Test {
 protected:
  explicit bases_com_empresa(const std::string& prefixo) : principal(prefixo), base_xml(prefixo + "x") {}

  void SetUp() override {
    namespace entity = tovra::repository::entity;
    ASSERT_TRUE(db.open(sql_url(principal), s));
    db::updater::criar(db, configuration::database_type::data, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    ASSERT_TRUE(xml.open(sql_url(base_xml), s));
    db::updater::criar(xml, configuration::database_type::xml, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    entity::grupo g(1, QStringLiteral("g"));
    ASSERT_TRUE(g.salvar(db, s));
    entity::empresa nova(g, cnpj);
    ASSERT_TRUE(nova.salvar(db, s)) << s.get_message();
    e.emplace(nova);
  }

  // The first column of the first row, or a null value when there is none.
  QVariant consulta(TOVRA::Sql::Database& base, const QString& sql) {
    velk::core::v6::result::stack local;
    auto r = base.exec(sql, local);
    EXPECT_FALSE(local.failed()) << local.get_message();
    if (!r.next(local)) return {};
    return r.row().value(std::size_t{0});
  }

  const velk::erp::v10::cnpj cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  fresh_database principal;
  fresh_database base_xml;
  TOVRA::Sql::Database db;
  TOVRA::Sql::Database xml;
  velk::core::v6::result::stack s;
  velk::core::v6::optional<tovra::repository::entity::empresa> e;
};

}  // namespace tovra::test
