#include "db/updater.h"

#include "app/log/categorias.h"
#include "db/sql_error_arguments.h"
#include "db/tables.h"
#include "db/updater_status.h"
#include "db/upgrade.h"

#include <velk/log/logger.h>

namespace tovra::db::updater {

namespace {

using configuration::database_type;
using status::result_category;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;

// A database name as a quoted identifier: backticks around it, each backtick
// inside doubled.
QString identificador(const std::string& nome) {
  QString texto = QString::fromStdString(nome);
  texto.replace(QLatin1Char('`'), QStringLiteral("``"));
  return QLatin1Char('`') + texto + QLatin1Char('`');
}

void log_info(const char* padrao, database_type tipo) {
  velk::log::v6::information(tovra::app::log::categoria::db_updater, padrao, detail::texto_tipo(tipo))
      << velk::log::v6::flush;
}

void atualizar_aberto(TOVRA::Sql::Database& database, database_type tipo, const std::string& nome, stack& s) {
  TOVRA::Sql::Error error;
  auto bancos = database.exec(QStringLiteral("SHOW DATABASES"), error);
  if (error.hasError()) {
    push<result_category, 5>(s, tipo, nome, error);
    return;
  }
  bool existe = false;
  const QString procurado = QString::fromStdString(nome);
  while (bancos.next(error)) {
    if (bancos.row().value(std::size_t{0}).toString() == procurado) {
      existe = true;
      break;
    }
  }
  if (error.hasError()) {
    push<result_category, 5>(s, tipo, nome, error);
    return;
  }

  const QString use = QStringLiteral("USE ") + identificador(nome);
  if (!existe) {
    database.exec(QStringLiteral("CREATE DATABASE ") + identificador(nome), error);
    if (error.hasError()) {
      push<result_category, 7>(s, tipo, nome, error);
      return;
    }
    database.exec(use, error);
    if (error.hasError()) {
      push<result_category, 6>(s, tipo, nome, error);
      return;
    }
    criar(database, tipo, s);
    return;
  }

  database.exec(use, error);
  if (error.hasError()) {
    push<result_category, 6>(s, tipo, nome, error);
    return;
  }
  auto tabelas = database.exec(QStringLiteral("SHOW TABLES"), error);
  if (error.hasError()) {
    push<result_category, 16>(s, tipo, error);
    return;
  }
  if (!tabelas.next(error)) {
    if (error.hasError()) {
      push<result_category, 17>(s, tipo, error);
    } else {
      criar(database, tipo, s);
    }
    return;
  }

  std::uint64_t versao = 1;
  if (tipo == database_type::data) {
    auto linhas = database.exec(QStringLiteral("SELECT versao_bd FROM meta_informacoes"), error);
    if (!error.hasError() && !linhas.next(error) && !error.hasError()) {
      database.exec(QStringLiteral("INSERT INTO meta_informacoes ( versao_bd ) VALUES ( '1' )"), error);
    }
    if (error.hasError()) {
      push<result_category, 8>(s, tipo, error);
      return;
    }
    versao = obter_versao(database, s);
  } else {
    auto meta = database.exec(QStringLiteral("SHOW TABLES LIKE 'meta_informacoes'"), error);
    if (error.hasError()) {
      push<result_category, 18>(s, tipo, std::string("meta_informacoes"), error);
      return;
    }
    const bool tem_meta = meta.next(error);
    if (error.hasError()) {
      push<result_category, 19>(s, tipo, std::string("meta_informacoes"), error);
      return;
    }
    if (tem_meta) {
      versao = obter_versao(database, s);
    }
  }
  if (s.failed()) {
    return;
  }

  const std::uint64_t ultima = get_lastest_database_version(tipo);
  if (versao == 0) {
    push<result_category, 10>(s, tipo, versao);
    return;
  }
  if (versao > ultima) {
    push<result_category, 11>(s, tipo, versao, ultima);
    return;
  }
  if (versao == ultima) {
    return;
  }

  const auto passos = get_upgrade_list(tipo);
  log_info("Iniciando a atualização do banco {0}...", tipo);
  for (std::uint64_t n = versao + 1; n <= ultima; ++n) {
    const auto passo = passos.find(n);
    if (passo == passos.end()) {
      break;
    }
    if (!passo->second->upgrade(database, s)) {
      return;
    }
    database.exec(QStringLiteral("UPDATE meta_informacoes SET versao_bd = '%1'").arg(n), error);
    if (error.hasError()) {
      push<result_category, 13>(s, tipo, error);
      return;
    }
  }
  log_info("Banco {0} atualizado com sucesso", tipo);
}

}  // namespace

QUrl montar_url(const configuration::type::database_connection& entrada, stack& s) {
  if (entrada.user().empty() || entrada.password().empty() || entrada.host().empty() || entrada.name().empty()) {
    push<result_category, 3>(s, entrada.database_type());
    return QUrl();
  }
  QUrl url;
  url.setScheme(QStringLiteral("mysql"));
  url.setUserName(QString::fromStdString(entrada.user()), QUrl::DecodedMode);
  url.setPassword(QString::fromStdString(entrada.password()), QUrl::DecodedMode);
  url.setHost(QString::fromStdString(entrada.host()), QUrl::DecodedMode);
  url.setPort(static_cast<int>(entrada.port()));
  url.setPath(QLatin1Char('/') + QString::fromStdString(entrada.name()), QUrl::DecodedMode);
  return url;
}

std::uint64_t obter_versao(TOVRA::Sql::Database& database, stack& s) {
  TOVRA::Sql::Error error;
  auto result = database.exec(QStringLiteral("SELECT versao_bd FROM meta_informacoes"), error);
  if (error.hasError()) {
    push<result_category, 20>(s, std::string("meta_informacoes"), error);
    return 0;
  }
  if (!result.next(s)) {
    if (!s.failed()) {
      push<result_category, 9>(s);
    }
    return 0;
  }
  bool ok = false;
  const std::uint64_t versao = result.row().value(QStringLiteral("versao_bd")).toULongLong(&ok);
  return ok ? versao : 0;
}

QUrl verificar(const configuration::type::database_connection& entrada, stack& s) {
  const QUrl url = montar_url(entrada, s);
  if (s.failed()) {
    return QUrl();
  }
  const database_type tipo = entrada.database_type();
  TOVRA::Sql::Database database;
  TOVRA::Sql::Error error;
  if (!database.open(url, error)) {
    const auto details = error.driverError();
    if (details && details->code() == QStringLiteral("1049")) {
      push<result_category, 5>(s, tipo, entrada.name(), error);
    } else {
      push<result_category, 4>(s, tipo, error);
    }
    return QUrl();
  }
  const std::uint64_t versao = obter_versao(database, s);
  database.close();
  if (s.failed()) {
    return QUrl();
  }
  const std::uint64_t ultima = get_lastest_database_version(tipo);
  if (versao > ultima) {
    push<result_category, 11>(s, tipo, versao, ultima);
    return QUrl();
  }
  if (versao < ultima) {
    push<result_category, 12>(s, tipo, versao, ultima);
    return QUrl();
  }
  return url;
}

void criar(TOVRA::Sql::Database& database, database_type tipo, stack& s) {
  log_info("Iniciando a criação do banco {0}...", tipo);
  TOVRA::Sql::Error error;
  for (const auto& [tabela, sql] : get_table_list(tipo)) {
    database.exec(QString::fromStdString(sql), error);
    if (error.hasError()) {
      push<result_category, 14>(s, tipo, tabela, error);
      return;
    }
  }
  database.exec(QStringLiteral("INSERT INTO meta_informacoes ( versao_bd ) VALUES ( '%1' )")
                    .arg(get_lastest_database_version(tipo)),
                error);
  if (error.hasError()) {
    push<result_category, 15>(s, tipo, std::string("meta_informacoes"), error);
    return;
  }
  log_info("Banco {0} criado com sucesso", tipo);
}

void atualizar(database_type tipo, const std::string& nome, const QUrl& url, stack& s) {
  // No read or write time-out: a table rebuild may run long without a
  // byte on the wire, and cutting it off would leave a step half applied.
  QUrl sem_banco = url;
  sem_banco.setPath(QString());
  sem_banco.setQuery(QStringLiteral("read_timeout=0&write_timeout=0"));
  TOVRA::Sql::Database database;
  TOVRA::Sql::Error error;
  if (!database.open(sem_banco, error)) {
    push<result_category, 4>(s, tipo, error);
    return;
  }
  atualizar_aberto(database, tipo, nome, s);
  database.close();
}

database_urls atualizar_todos(const configuration::type::database& configuracao, stack& s) {
  const auto principal = configuracao.main_database();
  const QUrl url_principal = montar_url(principal, s);
  if (s.failed()) {
    return {};
  }
  atualizar(principal.database_type(), principal.name(), url_principal, s);
  if (s.failed()) {
    return {};
  }
  const auto xml = configuracao.xml_database();
  const QUrl url_xml = montar_url(xml, s);
  if (s.failed()) {
    return {};
  }
  atualizar(xml.database_type(), xml.name(), url_xml, s);
  if (s.failed()) {
    return {};
  }
  return {url_principal, url_xml};
}

}  // namespace tovra::db::updater
