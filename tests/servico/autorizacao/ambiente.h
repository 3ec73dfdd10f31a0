#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <QString>
#include <QVariant>

#include "repository/entity/empresa.h"
#include "sql/database.h"
#include "support/mariadb.h"
#include "support/sefaz/sefaz_double.h"
#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"

namespace tovra::test::autorizacao {

// The directories of this test binary (configuration, data with its xmllog,
// shared CA certificates, temporary files), set in the environment before main so that the
// server resolves them there.
const std::filesystem::path& diretorio_dados();
std::filesystem::path diretorio_xmllog();

// One server world for a whole test program: fresh main and XML databases
// with a company of SP in homologation and its certificate from the test
// authority, the SEFAZ double over mutual TLS from the same authority, and
// the web-service and state registries pointing at the double.
class mundo {
 public:
  static mundo& obter();

  sefaz::sefaz_double& sefaz() { return *duplo_; }
  const repository::entity::empresa& empresa() const { return empresa_.value(); }
  const velk::erp::v10::cnpj cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();

  // The first column of the first row, a null value when there is none.
  QVariant consultar(const QString& sql);
  QVariant consultar_xml(const QString& sql);
  void executar(const std::string& sql);
  void executar_xml(const std::string& sql);
  // A session of its own on either database, for a test that holds a row.
  mysql_ptr sessao_principal();
  mysql_ptr sessao_xml();
  const fresh_database& base_principal() const { return *principal_; }
  const fresh_database& base_xml() const { return *xml_; }

 private:
  mundo();
  std::unique_ptr<fresh_database> principal_;
  std::unique_ptr<fresh_database> xml_;
  std::unique_ptr<sefaz::sefaz_double> duplo_;
  velk::core::v6::optional<repository::entity::empresa> empresa_;
};

}  // namespace tovra::test::autorizacao
