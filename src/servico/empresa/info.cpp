#include "servico/empresa/info.h"

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/status/geral_result_category.h"
#include "app/versao_compilacao.h"
#include "db/connections.h"
#include "db/informacoes_banco.h"
#include "servico/empresa/comum.h"
#include "velk/core/version.h"
#include "velk/erp/version.h"
#include "velk/io/version.h"
#include "velk/json/version.h"
#include "velk/log/logger.h"
#include "velk/network/version.h"

namespace tovra::app::servico {

namespace {

using velk::core::v6::result::stack;

resposta::obter_status entrada(const char* nome, const repository::informacoes_banco& i) {
  resposta::obter_status r;
  r.database = nome;
  r.mysql_version = i.mysql_version();
  r.max_connections = static_cast<std::int32_t>(i.max_connections());
  r.active_connections = static_cast<std::int32_t>(i.active_connections());
  r.database_version = static_cast<std::int32_t>(i.database_version());
  r.max_connections_latency = static_cast<std::int32_t>(i.max_connections_latency());
  r.active_connections_latency = static_cast<std::int32_t>(i.active_connections_latency());
  r.mysql_version_latency = static_cast<std::int32_t>(i.mysql_version_latency());
  r.database_version_latency = static_cast<std::int32_t>(i.database_version_latency());
  return r;
}

// The information of one database; empty after a failure, which is logged.
velk::core::v6::optional<repository::informacoes_banco> informacoes(
    TOVRA::Sql::Database& (*conexao)(TOVRA::Sql::Error&), const char* falha_conexao, const char* falha_consulta,
    stack& s) {
  const auto& c = log::categoria::servico_status;
  TOVRA::Sql::Error erro;
  auto& db = conexao(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql(c, falha_conexao, erro);
    return {};
  }
  auto info = repository::obter_informacoes_banco(db, s);
  if (s.failed()) {
    log::error_stack(c, falha_consulta, s);
    return {};
  }
  return info;
}

}  // namespace

std::vector<resposta::obter_status> obter_status(stack& s) {
  const auto principal = informacoes(&database::obter_conexao_principal, "Falha ao conectar com o banco de dados tovra",
                                     "Falha ao carregar status do banco de dados tovra", s);
  if (!principal) return {};
  const auto xml = informacoes(&database::obter_conexao_xml, "Falha ao conectar com o banco de dados xml",
                               "Falha ao carregar status do banco de xml", s);
  if (!xml) return {};
  std::vector<resposta::obter_status> lista{entrada("tovra", *principal), entrada("xml", *xml)};
  velk::log::v6::information(log::categoria::servico_status, "Status processado com sucesso") << velk::log::v6::flush;
  return lista;
}

resposta::obter_versao_tovra obter_versao_tovra() {
  resposta::obter_versao_tovra r;
  r.versao_tovra = "2.13.1";
  r.dependencias = {
      {"velk-base", velk::core::v6::get_version_string(), obter_versao_compilacao_velk_base()},
      {"velk-json", velk::json::v6::get_version_string(), obter_versao_compilacao_velk_json()},
      {"velk-io", velk::io::v6::get_version_string(), obter_versao_compilacao_velk_io()},
      {"velk-network", velk::network::v8::get_version_string(), obter_versao_compilacao_velk_network()},
      {"velk-erp", velk::erp::v10::get_version_string(), obter_versao_compilacao_velk_erp()},
  };
  return r;
}

}  // namespace tovra::app::servico
