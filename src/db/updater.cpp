#include "db/updater.h"

#include "app/log/categorias.h"
#include "db/sql_error_arguments.h"
#include "db/tables.h"
#include "db/updater_status.h"
#include "db/upgrade.h"
#include "sql/error_kind.h"
#include "sql/retry.h"

#include <velk/log/logger.h>

#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace tovra::db::updater {

namespace {

using configuration::database_type;
using status::result_category;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;

// How long a server waits for another one's upgrade of the same database,
// and how often a step that the database refused for a passing reason (a
// conflict with another transaction, a lost session, a cluster node not
// ready) is run again before the start stops.
constexpr std::int64_t espera_outra_atualizacao_segundos = 300;
constexpr int tentativas_passo = 3;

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

// One server creates or upgrades a database while another one started at
// the same time waits, then finds it at the current version. The lock is
// the server's, named after the database, and goes with the connection. On
// a cluster it is only the node's own (GET_LOCK is not replicated, and some
// versions refuse it), and a wait past the bound goes on without it: every
// step can be run again, and the version is read before each step and again
// after one that failed, so two upgrades at once still end in one schema.
void aguardar_outra_atualizacao(TOVRA::Sql::Database& database, database_type tipo, const std::string& nome) {
  if (tovra::db::detail::trava_recusada()) {
    return;
  }
  TOVRA::Sql::Error error;
  auto pedido = database.prepare(QStringLiteral("SELECT GET_LOCK(:nome, :espera)"), error);
  if (error.hasError()) {
    return;
  }
  const QString trava = QStringLiteral("tovra.atualizacao.") + QString::fromStdString(nome);
  // True when held, false when the wait ran out, nothing on a refusal.
  auto travar = [&](std::int64_t segundos) -> std::optional<bool> {
    if (!pedido.bindValue(QStringLiteral(":nome"), TOVRA::Sql::Value(trava), error) ||
        !pedido.bindValue(QStringLiteral(":espera"), TOVRA::Sql::Value(segundos), error)) {
      return std::nullopt;
    }
    auto resposta = pedido.execute(error);
    if (error.hasError() || !resposta.next(error)) {
      return std::nullopt;
    }
    const QVariant valor = resposta.row().value(std::size_t{0});
    if (!valor.isValid()) {
      return std::nullopt;
    }
    return valor.toLongLong() == 1;
  };
  const auto livre = travar(0);
  if (!livre || *livre) {
    return;
  }
  log_info("Aguardando outro servidor terminar a atualização do banco {0}...", tipo);
  const auto obtida = travar(espera_outra_atualizacao_segundos);
  if (obtida && !*obtida) {
    velk::log::v6::warning(tovra::app::log::categoria::db_updater,
                           "Outro servidor não terminou a atualização do banco {0} em {1} s; a atualização segue",
                           detail::texto_tipo(tipo), espera_outra_atualizacao_segundos)
        << velk::log::v6::flush;
  }
}

// The stored version of the selected database. An empty main version table
// is given version 1; an XML database without one is at version 1.
std::uint64_t versao_armazenada(TOVRA::Sql::Database& database, database_type tipo, stack& s) {
  TOVRA::Sql::Error error;
  if (tipo == database_type::data) {
    auto linhas = database.exec(QStringLiteral("SELECT versao_bd FROM meta_informacoes"), error);
    if (!error.hasError() && !linhas.next(error) && !error.hasError()) {
      database.exec(QStringLiteral("INSERT INTO meta_informacoes ( versao_bd ) VALUES ( '1' )"), error);
    }
    if (error.hasError()) {
      push<result_category, 8>(s, tipo, error);
      return 0;
    }
    return obter_versao(database, s);
  }
  auto meta = database.exec(QStringLiteral("SHOW TABLES LIKE 'meta_informacoes'"), error);
  if (error.hasError()) {
    push<result_category, 18>(s, tipo, std::string("meta_informacoes"), error);
    return 0;
  }
  const bool tem_meta = meta.next(error);
  if (error.hasError()) {
    push<result_category, 19>(s, tipo, std::string("meta_informacoes"), error);
    return 0;
  }
  return tem_meta ? obter_versao(database, s) : 1;
}

void desfazer(TOVRA::Sql::Database& database) {
  TOVRA::Sql::Error ignorado;
  database.exec(QStringLiteral("ROLLBACK"), ignorado);
}

// Whether the selected database, which holds `tabelas`, is one whose
// creation was cut off: it holds only tables of the creation and no version
// row, which the creation writes last. An upgraded main database always
// holds `certificado_empresa`, which no creation makes; an XML one of
// version 1 lacks `meta_informacoes`, which the XML creation makes first.
bool criacao_interrompida(TOVRA::Sql::Database& database, database_type tipo, const std::vector<QString>& tabelas,
                          stack& s) {
  std::set<QString> criadas;
  for (const auto& entrada : get_table_list(tipo)) {
    criadas.insert(QString::fromStdString(entrada.first));
  }
  bool tem_meta = false;
  for (const auto& tabela : tabelas) {
    if (criadas.count(tabela) == 0) {
      return false;
    }
    tem_meta = tem_meta || tabela == QLatin1String("meta_informacoes");
  }
  if (!tem_meta) {
    return tipo == database_type::data;
  }
  TOVRA::Sql::Error error;
  auto linhas = database.exec(QStringLiteral("SELECT versao_bd FROM meta_informacoes"), error);
  const bool tem_linha = !error.hasError() && linhas.next(error);
  if (error.hasError()) {
    push<result_category, 20>(s, std::string("meta_informacoes"), error);
    return false;
  }
  return !tem_linha;
}

// Writes version n in one transaction with the data changes of `passo`
// (none for the creation), conditioned on the version read in it: a version
// another server wrote meanwhile is not written over, nor a step's data
// changes made twice. The creation inserts the row into its empty table; a
// step rewrites it. Answers the version now stored (n, or the one that
// other server wrote); 0 on failure.
std::uint64_t gravar_versao(detail::execucao& banco, detail::version_upgrader* passo, database_type tipo,
                            std::uint64_t n, stack& s) {
  TOVRA::Sql::Error error;
  auto falhou = [&] {
    desfazer(banco.banco());
    if (passo != nullptr) {
      push<result_category, 13>(s, tipo, error);
    } else {
      push<result_category, 15>(s, tipo, std::string("meta_informacoes"), error);
    }
    return std::uint64_t{0};
  };
  if (!banco.executar_sem_linhas("START TRANSACTION", error)) {
    return falhou();
  }
  auto linhas = banco.executar("SELECT versao_bd FROM meta_informacoes FOR UPDATE", error);
  if (error.hasError()) {
    return falhou();
  }
  const bool tem_linha = linhas.next(error);
  const std::uint64_t lida = tem_linha ? linhas.row().value(std::size_t{0}).toULongLong() : 0;
  if (error.hasError()) {
    return falhou();
  }
  if (tem_linha && (passo == nullptr || lida >= n)) {
    desfazer(banco.banco());
    return lida;
  }
  if (passo != nullptr && !passo->mover_dados(banco, s)) {
    desfazer(banco.banco());
    return 0;
  }
  const std::string versao = "'" + std::to_string(n) + "'";
  const std::string grava = passo != nullptr ? "UPDATE meta_informacoes SET versao_bd = " + versao
                                             : "INSERT INTO meta_informacoes ( versao_bd ) VALUES ( " + versao + " )";
  if (!banco.executar_sem_linhas(grava, error) || !banco.executar_sem_linhas("COMMIT", error)) {
    return falhou();
  }
  return n;
}

// Step n, then its version.
std::uint64_t executar_passo(detail::execucao& banco, detail::version_upgrader& passo, database_type tipo,
                             std::uint64_t n, stack& s) {
  if (!passo.upgrade(banco, s)) {
    return 0;
  }
  return gravar_versao(banco, &passo, tipo, n, s);
}

// The creation: each table of the list unless it exists, then the version
// row, which two servers creating one database at once so write once.
std::uint64_t executar_criacao(detail::execucao& banco, database_type tipo, stack& s) {
  TOVRA::Sql::Error error;
  for (const auto& [tabela, sql] : get_table_list(tipo)) {
    if (!banco.executar_sem_linhas(se_nao_existir(sql), error)) {
      push<result_category, 14>(s, tipo, tabela, error);
      return 0;
    }
  }
  return gravar_versao(banco, nullptr, tipo, get_lastest_database_version(tipo), s);
}

bool passageira(TOVRA::Sql::ErrorKind tipo) {
  return tipo == TOVRA::Sql::ErrorKind::Conflict || tovra::sql::falha_de_conexao(tipo);
}

// Runs one unit of the schema change, step `passo` or the creation, which
// leaves version `alvo`, until it completes. A unit that failed is looked at
// again through the stored version (`ler`): when another server has
// completed it the change goes on from there, a passing failure runs it
// again, and any other stops the start naming the unit, the statement and
// the database's error; what the unit completed stays, and the next start
// runs it again. Answers the version now stored; nothing after a failure.
std::optional<std::uint64_t> concluir(detail::execucao& banco, const QUrl& sem_banco, database_type tipo,
                                      const std::string& nome, std::uint64_t passo, std::uint64_t alvo,
                                      const std::function<std::uint64_t(stack&)>& executar,
                                      const std::function<std::uint64_t(stack&)>& ler, stack& s) {
  TOVRA::Sql::Database& database = banco.banco();
  for (int tentativa = 1;; ++tentativa) {
    banco.iniciar_passo(passo);
    stack falha;
    const std::uint64_t gravada = executar(falha);
    if (!falha.failed()) {
      return gravada;
    }
    const std::string comando = banco.comando_falho();
    const TOVRA::Sql::Error erro = banco.erro();
    const auto tipo_erro = TOVRA::Sql::errorKind(erro);
    TOVRA::Sql::Error reaberto;
    if (!sem_banco.isEmpty() && !database.looksAlive() && database.open(sem_banco, reaberto)) {
      database.exec(QStringLiteral("USE ") + identificador(nome), reaberto);
    }
    stack releitura;
    const std::uint64_t relida = ler(releitura);
    if (!releitura.failed() && relida >= alvo) {
      return relida;
    }
    if (passageira(tipo_erro) && tentativa < tentativas_passo) {
      std::this_thread::sleep_for(tovra::sql::pausa_reconexao(tentativa));
      continue;
    }
    // The unit's own failure stays the current item, over the line that
    // says the next start runs it again.
    if (passo == detail::criacao) {
      push<result_category, 22>(s, tipo, comando, erro);
    } else {
      push<result_category, 21>(s, tipo, passo, comando, erro);
    }
    s.append(falha);
    return std::nullopt;
  }
}

// The upgrade walk from `versao` to the latest, each step run to its end
// by concluir.
void atualizar_passos(TOVRA::Sql::Database& database, const QUrl& sem_banco, database_type tipo,
                      const std::string& nome, std::uint64_t versao, stack& s) {
  const auto passos = get_upgrade_list(tipo);
  const std::uint64_t ultima = get_lastest_database_version(tipo);
  log_info("Iniciando a atualização do banco {0}...", tipo);
  detail::execucao banco(database);
  const auto ler = [&](stack& r) { return versao_armazenada(database, tipo, r); };
  for (std::uint64_t n = versao + 1; n <= ultima;) {
    const auto passo = passos.find(n);
    if (passo == passos.end()) {
      break;
    }
    // Another server may have gone past this step meanwhile (a cluster
    // node, which takes no lock): a step run again after a later one
    // removed what it adds would add it back.
    stack leitura;
    const std::uint64_t atual = ler(leitura);
    if (!leitura.failed() && atual >= n) {
      n = atual + 1;
      continue;
    }
    const auto gravada = concluir(
        banco, sem_banco, tipo, nome, n, n, [&](stack& f) { return executar_passo(banco, *passo->second, tipo, n, f); },
        ler, s);
    if (!gravada) {
      return;
    }
    n = *gravada + 1;
  }
  log_info("Banco {0} atualizado com sucesso", tipo);
}

// Creates the tables and the version row of the selected database, or
// completes a creation cut off (`retomada`). Another server may have created
// it meanwhile, of another release (on another cluster node): at an older
// version the walk goes on from there, a newer one is refused as at any
// start.
void criar_banco(TOVRA::Sql::Database& database, const QUrl& sem_banco, database_type tipo, const std::string& nome,
                 bool retomada, stack& s) {
  log_info(retomada ? "Retomando a criação do banco {0}..." : "Iniciando a criação do banco {0}...", tipo);
  detail::execucao banco(database);
  const std::uint64_t ultima = get_lastest_database_version(tipo);
  const auto gravada = concluir(
      banco, sem_banco, tipo, nome, detail::criacao, ultima, [&](stack& f) { return executar_criacao(banco, tipo, f); },
      [&](stack& r) { return obter_versao(database, r); }, s);
  if (!gravada) {
    return;
  }
  if (*gravada == 0) {
    push<result_category, 10>(s, tipo, *gravada);
    return;
  }
  if (*gravada > ultima) {
    push<result_category, 11>(s, tipo, *gravada, ultima);
    return;
  }
  log_info("Banco {0} criado com sucesso", tipo);
  if (*gravada < ultima) {
    atualizar_passos(database, sem_banco, tipo, nome, *gravada, s);
  }
}

void atualizar_aberto(TOVRA::Sql::Database& database, const QUrl& sem_banco, database_type tipo,
                      const std::string& nome, stack& s) {
  aguardar_outra_atualizacao(database, tipo, nome);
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
    // A server on another cluster node may create it meanwhile.
    database.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + identificador(nome), error);
    if (error.hasError()) {
      push<result_category, 7>(s, tipo, nome, error);
      return;
    }
    database.exec(use, error);
    if (error.hasError()) {
      push<result_category, 6>(s, tipo, nome, error);
      return;
    }
    criar_banco(database, sem_banco, tipo, nome, false, s);
    return;
  }

  database.exec(use, error);
  if (error.hasError()) {
    push<result_category, 6>(s, tipo, nome, error);
    return;
  }
  auto lista = database.exec(QStringLiteral("SHOW TABLES"), error);
  if (error.hasError()) {
    push<result_category, 16>(s, tipo, error);
    return;
  }
  std::vector<QString> tabelas;
  while (lista.next(error)) {
    tabelas.push_back(lista.row().value(std::size_t{0}).toString());
  }
  if (error.hasError()) {
    push<result_category, 17>(s, tipo, error);
    return;
  }
  if (tabelas.empty()) {
    criar_banco(database, sem_banco, tipo, nome, false, s);
    return;
  }
  const bool interrompida = criacao_interrompida(database, tipo, tabelas, s);
  if (s.failed()) {
    return;
  }
  if (interrompida) {
    criar_banco(database, sem_banco, tipo, nome, true, s);
    return;
  }

  const std::uint64_t versao = versao_armazenada(database, tipo, s);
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
  atualizar_passos(database, sem_banco, tipo, nome, versao, s);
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
  criar_banco(database, QUrl(), tipo, std::string(), false, s);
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
  // Closing the connection also lets go of the upgrade lock.
  atualizar_aberto(database, sem_banco, tipo, nome, s);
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
