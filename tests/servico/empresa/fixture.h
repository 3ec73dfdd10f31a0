#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <string>
#include <utility>
#include <vector>

#include "servico/empresa/requisicao.h"
#include "support/certificates.h"
#include "support/mariadb.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/log/record.h"

namespace tovra::test {

inline const velk::erp::v10::cnpj cnpj_teste = velk::erp::v10::cnpj::from_string("11222333000181").value();
// The log category of the authenticator, which the registration and the
// certificate's update push their failures under.
inline const std::string autenticador = "tovra-app-authenticator";

// Fresh main and XML databases for the suite, behind the thread connections;
// each test starts with no company and the log captured.
class servico_empresa : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A registration that succeeds: the test company with a valid certificate.
  static app::servico::requisicao::instalacao requisicao_valida(const certificates::certificate& c);
  // Registers the test company; the stack must stay clean.
  void registrar(const certificates::certificate& c);

  // The first column of the first row; a null value when there is none.
  static QVariant consulta(const std::string& sql);
  // Rows of grupo, empresa, configuracao and certificado.
  static std::vector<int> contagens();

  // Category name and code of each item, newest first.
  static std::vector<std::pair<std::string, int>> itens(const velk::core::v6::result::stack& s);
  // The captured lines with this message.
  static std::vector<velk::log::v6::record> linhas(const std::string& mensagem);
  static std::string campo(const velk::log::v6::record& r, const std::string& nome);

  static fresh_database* principal;
  static fresh_database* xml;
  velk::core::v6::result::stack s;
};

}  // namespace tovra::test
