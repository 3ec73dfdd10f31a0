#pragma once

#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "support/certificates.h"
#include "support/mariadb.h"
#include "support/sefaz/sefaz_double.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"

namespace tovra::test::cancelamento {

// The directories of the test program (configuration, data with xmllog,
// shared CA certificates), set before main. The host's zone is the one the
// program runs under: ctest runs the programs under several.
const std::filesystem::path& diretorio_configuracao();
const std::filesystem::path& diretorio_raiz();
std::filesystem::path diretorio_xmllog();

// Writes "cancelamento.json" with one deadline of SP in homologation.
void gravar_prazo(std::int64_t minutos);
// Reads "cancelamento.json" into the process-wide deadlines, as the start-up does.
void carregar_arquivo_prazo();

// One server world for a test program: fresh databases, a company of SP in
// homologation at UTC-4 with a certificate of the test authority, the SEFAZ
// double over mutual TLS from the same authority and the registries
// pointing at it.
class mundo {
 public:
  static mundo& obter();

  sefaz::sefaz_double& sefaz() { return *duplo_; }
  const repository::entity::empresa& empresa() const { return empresa_.value(); }
  const velk::erp::v10::cnpj cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  static constexpr std::int32_t fuso = -14400;
  // An instant as the server stores a date of the authority: the company's
  // wall-clock, as an SQL literal ('2024-05-07 06:00:00.000' for 10:00 UTC).
  static std::string parede(std::int64_t instante_ms);
  // The same for the moment `atras` before the system clock.
  static std::string parede_ha(std::chrono::seconds atras);

  // A document of the company authorised at the double; its row is stored
  // authorised with the double's protocol.
  repository::entity::documento_eletronico autorizar(velk::erp::v10::erfb::modelo modelo, std::uint32_t numero);
  // A stored row in the situation given, never sent to the double.
  repository::entity::documento_eletronico guardar(
      velk::erp::v10::erfb::modelo modelo, std::uint32_t numero,
      repository::entity::documento_eletronico::situacao situacao,
      velk::core::v6::optional<std::uint64_t> protocolo = 135240000000001ULL,
      velk::core::v6::optional<QDateTime> data_autorizacao = {});
  // Another company of SP with the certificate given.
  repository::entity::empresa registrar_empresa(const std::string& cnpj, const certificates::options& certificado);
  repository::entity::documento_eletronico ler(const velk::erp::v10::erfb::chave_acesso& chave);

  const fresh_database& base_principal() const { return *principal_; }
  const fresh_database& base_xml() const { return *xml_; }
  // The "uf.json" the registries were built from.
  static const char* ufs_json();
  // The start-up files of the real programs (tovra, tovra-canc) in the
  // configuration directory: log on the console, this world's states, the
  // double's web services, its databases; "tovra_service.json" is the
  // caller's.
  void gravar_arquivos_programa();
  // The same with a company of AM beside SP's (cnpj_am, registered once)
  // and both states' web services at the double, one host, AM's under /AM.
  static constexpr const char* cnpj_am = "11444777000161";
  void gravar_arquivos_programa_sp_am();

  QVariant consultar(const QString& sql);
  QVariant consultar_xml(const QString& sql);
  // A column of the key's doce_xml row as text; empty for NULL or no row.
  std::string xml_guardado(const char* coluna, const std::string& chave);
  void executar(const std::string& sql);
  void executar_xml(const std::string& sql);

 private:
  mundo();
  std::unique_ptr<fresh_database> principal_;
  std::unique_ptr<fresh_database> xml_;
  std::unique_ptr<sefaz::sefaz_double> duplo_;
  velk::core::v6::optional<repository::entity::empresa> empresa_;
  std::string pkcs12_;
};

velk::erp::v10::erfb::chave_acesso chave(velk::erp::v10::erfb::modelo modelo, std::uint32_t numero);

// A "main_database"/"xml_database" member of "database.json" for the database.
std::string entrada_banco(const fresh_database& banco);

}  // namespace tovra::test::cancelamento
