#include "repository/entity/detail/reivindicacao.h"

#include <atomic>

#include <string>

#include "app/log/categorias.h"
#include "sql/retry.h"
#include "velk/log/logger.h"

namespace tovra::repository::entity::detail {

namespace {

// Whether the server is a node of a Galera cluster (wsrep_on), read once
// per process: a server keeps the node its settings name. -1 while unread.
std::atomic<int> no_de_cluster{-1};

// The text that makes the statement after it wait, on a node of a cluster,
// until the node has applied every write set ordered before it; nothing
// elsewhere. False with the failure on the stack when it could not be told.
bool prefixo_causal(TOVRA::Sql::Database& db, QString& prefixo, velk::core::v6::result::stack& s) {
  int no = no_de_cluster.load();
  if (no < 0) {
    auto r = db.exec(QStringLiteral("SHOW VARIABLES LIKE 'wsrep_on'"), s);
    if (s.failed()) return false;
    no = r.next(s) &&
         r.row().value(QStringLiteral("Value")).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
    if (s.failed()) return false;
    no_de_cluster = no;
  }
  prefixo = no != 0 ? QStringLiteral("SET STATEMENT wsrep_sync_wait = 1 FOR ") : QString();
  return true;
}

}  // namespace

std::vector<std::uint64_t> reivindicadas(TOVRA::Sql::Database& db, const char* tabela, const QStringList& ids,
                                         const QString& token, velk::core::v6::result::stack& s) {
  std::vector<std::uint64_t> lidas;
  if (ids.isEmpty()) return lidas;
  const bool feito = ::tovra::sql::repetir_em_conflito(
      db, tabela,
      [&](velk::core::v6::result::stack& p) {
        lidas.clear();
        QString prefixo;
        if (!prefixo_causal(db, prefixo, p)) return;
        auto r = db.exec(prefixo + QStringLiteral("SELECT id FROM %1 FORCE INDEX (PRIMARY) WHERE id IN (%2) AND "
                                                  "token_reivindicacao = '%3' LOCK IN SHARE MODE")
                                       .arg(QLatin1String(tabela), ids.join(QStringLiteral(", ")), token),
                         p);
        while (r.next(p)) lidas.push_back(r.row().value(QStringLiteral("id")).toULongLong());
      },
      s);
  if (!feito) lidas.clear();
  return lidas;
}

void avisar_tomadas(const char* tabela, std::size_t quantas) {
  auto linha = velk::log::v6::warning(app::log::categoria::database,
                                      "Linhas da reivindicação tomadas por outra reivindicação; não serão entregues");
  linha.add_argument("tabela", tabela);
  linha.add_argument("linhas", std::to_string(quantas));
  linha << velk::log::v6::flush;
}

}  // namespace tovra::repository::entity::detail
