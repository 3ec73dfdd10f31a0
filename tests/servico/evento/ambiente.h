#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <string>

#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "support/mariadb.h"
#include "support/sefaz/sefaz_double.h"
#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace tovra::test::evento {

// One server world for a test program: fresh main and XML databases with a
// company of SP (homologation, UTC-3) and its certificate from the test
// authority, the SEFAZ double over mutual TLS from the same authority, the
// state registry and the web services of SP and of the national
// environment ("AN") pointing at the double. The directories are set in the
// environment before main.
class mundo {
 public:
  static mundo& obter();

  sefaz::sefaz_double& sefaz() { return *duplo_; }
  const repository::entity::empresa& empresa() const { return empresa_.value(); }
  const velk::erp::v10::cnpj cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();

  // A key of the company not used before in this program.
  velk::erp::v10::erfb::chave_acesso nova_chave();
  static std::string texto(const velk::erp::v10::erfb::chave_acesso& chave);

  // A stored NF-e of the key in the situation given, with its doce_xml row.
  repository::entity::documento_eletronico criar_documento(
      const velk::erp::v10::erfb::chave_acesso& chave,
      repository::entity::documento_eletronico::situacao situacao =
          repository::entity::documento_eletronico::situacao::autorizado);

  // The first column of the first row, a null value when there is none.
  QVariant consultar(const QString& sql);
  QVariant consultar_xml(const QString& sql);
  void executar(const std::string& sql);
  void executar_xml(const std::string& sql);

 private:
  mundo();
  std::unique_ptr<fresh_database> principal_;
  std::unique_ptr<fresh_database> xml_;
  std::unique_ptr<sefaz::sefaz_double> duplo_;
  velk::core::v6::optional<repository::entity::empresa> empresa_;
  int proximo_ = 1;
};

}  // namespace tovra::test::evento
