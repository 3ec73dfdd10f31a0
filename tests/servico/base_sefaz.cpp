#include "servico/base_sefaz.h"

#include <stdexcept>

#include "configuration/database_type.h"
#include "configuration/informacoes_adicionais.h"
#include "configuration/type/contingencia.h"
#include "configuration/type/uf.h"
#include "configuration/type/web_server.h"
#include "configuration/web_service_info.h"
#include "db/connections.h"
#include "db/updater.h"
#include "sql/test_url.h"
#include "support/certificates.h"
#include "support/temp_dir.h"
#include "velk/core/byte_array.h"
#include "velk/core/result.h"

namespace tovra::test::servico {

namespace {

void exigir(bool ok, const std::string& o_que) {
  if (!ok) throw std::runtime_error("service test world: " + o_que);
}

velk::core::v6::byte_array bytes(std::string_view texto) { return velk::core::v6::byte_array(std::string(texto)); }

}  // namespace

void criar_bases(const fresh_database& principal, const fresh_database& xml) {
  velk::core::v6::result::stack s;
  TOVRA::Sql::Database db;
  exigir(db.open(sql_url(principal), s), "main database");
  db::updater::criar(db, configuration::database_type::data, s);
  TOVRA::Sql::Database db_xml;
  exigir(db_xml.open(sql_url(xml), s), "XML database");
  db::updater::criar(db_xml, configuration::database_type::xml, s);
  exigir(!s.failed(), "schemas");
  app::database::definir_url_principal(sql_url(principal));
  app::database::definir_url_xml(sql_url(xml));
}

std::unique_ptr<sefaz::sefaz_double> iniciar_duplo(const std::string& schemas_dir, const std::filesystem::path& raiz) {
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = schemas_dir;
  op.autoridade = std::shared_ptr<const certificates::authority>(&certificates::default_authority(),
                                                                 [](const certificates::authority*) {});
  auto duplo = std::make_unique<sefaz::sefaz_double>(op);
  write_file(raiz / "share" / "sefaz-ca.pem", duplo->ca_pem(), 0644);
  return duplo;
}

void carregar_registros(const sefaz::sefaz_double& duplo, std::string_view ufs,
                        std::initializer_list<const char*> autorizadores) {
  auto u = configuration::type::uf::montar(bytes(ufs));
  exigir(u.has_value(), "uf.json");
  app::informacoes_adicionais::definir_ufs(u.value());
  auto c = configuration::type::contingencia::montar(
      bytes(R"({"version": 1, "kind": "tovra_contingencia", "ambiente_nacional": "AN"})"));
  exigir(c.has_value(), "contingencia.json");
  for (const char* nome : autorizadores) {
    auto w = configuration::type::web_server::montar(bytes(duplo.web_server_json(nome)));
    exigir(w.has_value(), "web_server.json");
    app::web_service_info::carregar_tabela(app::web_service_info::obter_tabela(), w.value(), c.value());
  }
}

}  // namespace tovra::test::servico
