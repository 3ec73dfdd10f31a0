#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "app/configuracoes.h"
#include "repository/entity/detail/reivindicacao.h"
#include "sql/database.h"
#include "sql/error_kind.h"
#include "sql/retry.h"
#include "velk/core/result.h"

namespace tovra::repository::entity::detail {

// A claim stamps its rows (column data_reivindicacao, on the database's
// clock, with its token beside it) in the transaction that marks them sent,
// and holds them so until its owner settles them: confirmed (the reply that
// carried them went out: the stamp is cleared, the rows stay sent) or given
// back (pending again). A claim settled neither way (its session or node
// died, its server was killed, its reply never went out and the give-back
// failed too) lapses once it is older than app::obter_validade_reivindicacao()
// and its rows are pending again, for another claim to take. A reply still
// on its way when its claim lapses may hand its rows out a second time, each
// under a claim of its own.
//
// What follows a queue's table in each of a claim's two reads: the index it
// reads through, named (left to itself the optimizer may take the primary
// key for the id order and read every row the company ever queued, as it
// does while a long transaction keeps the entries of the claims' updates
// from being purged), and the state of the rows it takes, opening the WHERE.
struct leituras_reivindicacao {
  // The pending rows (`marca` 0), through the index of (company, sent flag,
  // id): in id order, so that a claim of ten reads about ten whatever the
  // backlog.
  QString pendentes;
  // The rows of a lapsed claim other than the claim's own, through the index
  // of (company, sent flag, claim stamp), which holds those alone in the
  // stamps' order: the rows sent for good have no stamp. Empty: no such
  // read.
  QString vencidas;
  // The state the rows of `pendentes` are read in, which the claim's update
  // requires of them still (`marca` 0 for pending rows).
  QString estado_pendentes;
};

// The reads of the rows of a queue a claim for `token` may take (`marca` its
// sent flag), through its indexes idx_TABLE_idempresa_MARCA_id and
// idx_TABLE_idempresa_MARCA_reivindicacao.
inline leituras_reivindicacao leituras_pendentes(const char* tabela, const char* marca, const QString& token) {
  const QString t = QLatin1String(tabela), m = QLatin1String(marca);
  return {QStringLiteral(" FORCE INDEX (`idx_%1_idempresa_%2_id`) WHERE %2 = 0").arg(t, m),
          QStringLiteral(" FORCE INDEX (`idx_%1_idempresa_%2_reivindicacao`) WHERE %2 = 1 AND data_reivindicacao < %3 "
                         "AND NOT (token_reivindicacao <=> '%4')")
              .arg(t, m, limite_reivindicacao(app::obter_validade_reivindicacao().count()), token),
          QStringLiteral("%1 = 0").arg(m)};
}

// The reads of the rows of a queue sent for good (`marca` 1, no claim's
// stamp): rows a claim still holds are that claim's to settle, and a
// listing of the sent rows neither lists nor stamps them.
inline leituras_reivindicacao leituras_enviadas(const char* marca) {
  const QString estado = QStringLiteral("%1 = 1 AND data_reivindicacao IS NULL").arg(QLatin1String(marca));
  return {QStringLiteral(" WHERE ") + estado, QString(), estado};
}

// One batch of a queue: up to `tamanho` readable rows, returned in id
// order, with their ids. `consultar(condicao, stack)` runs the queue's
// selection with the extra text appended; the rows read are locked for the
// caller's transaction, and rows another transaction holds are skipped.
// The reading starts at id `inicio` and, when the batch is not full by the
// end of the queue, goes on from its start up to `inicio`. Rows that cannot
// be read stay pending and are stepped over by id, so they never take the
// places of readable ones. Empty with the failure on the stack when a
// statement fails.
template <class Registro, class Consultar>
std::vector<Registro> ler_lote_pendente(std::size_t tamanho, Consultar consultar, QStringList& ids,
                                        velk::core::v6::result::stack& s, std::uint64_t inicio = 0) {
  std::vector<Registro> lista;
  // Two ranges: [inicio, end of queue), then [start of queue, inicio); each
  // is read in id order.
  std::size_t na_primeira = 0;
  struct faixa {
    std::uint64_t depois_de;
    std::uint64_t antes_de;  // 0: no upper bound
  };
  std::vector<faixa> faixas{{inicio == 0 ? 0 : inicio - 1, 0}};
  if (inicio > 1) faixas.push_back({0, inicio});
  for (auto [ultimo_id, limite] : faixas) {
    for (;;) {
      const std::size_t faltam = tamanho - lista.size();
      QString condicao = QStringLiteral(" AND id > %1").arg(ultimo_id);
      if (limite != 0) condicao += QStringLiteral(" AND id < %1").arg(limite);
      condicao += QStringLiteral(" ORDER BY id LIMIT %1 FOR UPDATE SKIP LOCKED").arg(faltam);
      auto result = consultar(condicao, s);
      if (s.failed()) {
        ids.clear();
        return {};
      }
      std::size_t linhas = 0;
      while (result.next(s)) {
        ++linhas;
        ultimo_id = result.row().value(QStringLiteral("id")).toULongLong();
        velk::core::v6::result::stack linha;
        auto registro = Registro::from_row(result.row(), linha);
        if (!registro) continue;  // logged by the read; the row stays pending
        ids << QString::number(registro->get_id());
        lista.push_back(std::move(*registro));
      }
      if (s.failed()) {
        ids.clear();
        return {};
      }
      if (lista.size() == tamanho) break;
      if (linhas < faltam) break;
    }
    if (lista.size() == tamanho) break;
    if (limite == 0) na_primeira = lista.size();
  }
  if (faixas.size() == 1 || na_primeira == 0 || na_primeira == lista.size()) return lista;
  // In id order: the second range's rows come first.
  std::vector<Registro> ordenada;
  ordenada.reserve(lista.size());
  const auto meio = lista.begin() + static_cast<std::ptrdiff_t>(na_primeira);
  ordenada.insert(ordenada.end(), std::make_move_iterator(meio), std::make_move_iterator(lista.end()));
  ordenada.insert(ordenada.end(), std::make_move_iterator(lista.begin()), std::make_move_iterator(meio));
  return ordenada;
}

// The condition of a claim's update on a lapsed claim's row: the stamp and
// token it was read with, read back as text (columns reivindicacao_lida and
// token_reivindicacao of the selection). Empty when they are not the text a
// claim writes, nor a token of letters and digits: such a row is not taken.
inline QString condicao_vencida(const TOVRA::Sql::Row& linha, const char* marca, std::uint64_t id) {
  const QString data = linha.value(QStringLiteral("reivindicacao_lida")).toString();
  const QVariant lido = linha.value(QStringLiteral("token_reivindicacao"));
  const QString token = lido.isNull() ? QString() : lido.toString();
  const auto formato = [&data] {
    static const char molde[] = "0000-00-00 00:00:00.000";
    if (data.size() != static_cast<int>(sizeof(molde) - 1)) return false;
    for (int i = 0; i < data.size(); ++i) {
      if (molde[i] == '0' ? !data[i].isDigit() || data[i].unicode() > 127 : data[i] != QLatin1Char(molde[i]))
        return false;
    }
    return true;
  };
  if (!formato() || token.size() > 32) return {};
  for (QChar c : token) {
    if (c.unicode() > 127 || !c.isLetterOrNumber()) return {};
  }
  return QStringLiteral("(id = %1 AND %2 = 1 AND data_reivindicacao = '%3' AND token_reivindicacao %4)")
      .arg(id)
      .arg(QLatin1String(marca), data, lido.isNull() ? QStringLiteral("IS NULL") : QStringLiteral("= '%1'").arg(token));
}

// The rows of lapsed claims a claim takes: up to `tamanho` readable rows,
// the oldest claim first, with their ids and, for each, the condition its
// update goes by (condicao_vencida). `consultar(condicao, stack)` runs the
// selection of leituras_reivindicacao::vencidas with the extra text
// appended; the rows read are locked for the caller's transaction, and rows
// another transaction holds are skipped. Rows that cannot be read are left
// as they are and stepped over, so they never take the places of readable
// ones. Empty with the failure on the stack when a statement fails.
template <class Registro, class Consultar>
std::vector<Registro> ler_vencidas(std::size_t tamanho, const char* marca, Consultar consultar, QStringList& ids,
                                   QStringList& condicoes, velk::core::v6::result::stack& s) {
  std::vector<Registro> lista;
  QStringList lidos;
  for (;;) {
    const std::size_t faltam = tamanho - lista.size();
    QString condicao;
    if (!lidos.isEmpty()) condicao = QStringLiteral(" AND id NOT IN (%1)").arg(lidos.join(QStringLiteral(", ")));
    condicao += QStringLiteral(" ORDER BY data_reivindicacao, id LIMIT %1 FOR UPDATE SKIP LOCKED").arg(faltam);
    auto result = consultar(condicao, s);
    std::size_t linhas = 0;
    while (!s.failed() && result.next(s)) {
      ++linhas;
      lidos << QString::number(result.row().value(QStringLiteral("id")).toULongLong());
      velk::core::v6::result::stack linha;
      auto registro = Registro::from_row(result.row(), linha);
      if (!registro) continue;  // logged by the read; the row stays as it is
      QString como_lida = condicao_vencida(result.row(), marca, registro->get_id());
      if (como_lida.isEmpty()) continue;
      ids << QString::number(registro->get_id());
      condicoes << std::move(como_lida);
      lista.push_back(std::move(*registro));
    }
    if (s.failed()) {
      ids.clear();
      condicoes.clear();
      return {};
    }
    if (lista.size() == tamanho || linhas < faltam) return lista;
  }
}

// The records in id order, each moved once.
template <class Registro>
std::vector<Registro> em_ordem_de_id(std::vector<Registro> lista) {
  std::vector<std::pair<std::uint64_t, std::size_t>> ordem;
  ordem.reserve(lista.size());
  for (std::size_t i = 0; i < lista.size(); ++i) ordem.emplace_back(lista[i].get_id(), i);
  std::sort(ordem.begin(), ordem.end());
  std::vector<Registro> ordenada;
  ordenada.reserve(lista.size());
  for (const auto& [id, i] : ordem) ordenada.push_back(std::move(lista[i]));
  return ordenada;
}

// Where a claim starts reading: with more pending rows than a batch, at a
// random one of the first batch, read without locks. Servers on different
// nodes of a cluster, whose row locks do not reach each other, then seldom
// pick the same rows; the rows before the start are read after the end.
template <class Consultar>
std::uint64_t inicio_da_reivindicacao(std::size_t tamanho, Consultar consultar, velk::core::v6::result::stack& s) {
  auto result = consultar(QStringLiteral(" AND id > 0 ORDER BY id LIMIT %1").arg(tamanho), s);
  if (s.failed()) return 0;
  std::vector<std::uint64_t> ids;
  while (result.next(s)) ids.push_back(result.row().value(QStringLiteral("id")).toULongLong());
  if (s.failed() || ids.size() < tamanho) return 0;
  thread_local std::mt19937 gerador{std::random_device{}()};
  return ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(gerador)];
}

// Settles the claim of `token` on the rows `ids`: clears their stamp and
// token where that claim still holds them, never where a later claim took
// them over, whatever the two were stamped; `mais` sets further columns
// first (a row given back to pending). Run again when the database refused
// it for a conflict.
inline bool assentar_lote(TOVRA::Sql::Database& db, const char* tabela, const QStringList& ids, const QString& token,
                          velk::core::v6::result::stack& s, const QString& mais = {}) {
  if (ids.empty()) return true;
  const QString sql = QStringLiteral(
                          "UPDATE %1 FORCE INDEX (PRIMARY) SET %4data_reivindicacao = NULL, token_reivindicacao = "
                          "NULL WHERE id IN (%2) AND token_reivindicacao = '%3'")
                          .arg(QLatin1String(tabela), ids.join(QStringLiteral(", ")), token, mais);
  return ::tovra::sql::repetir_em_conflito(
      db, tabela, [&](velk::core::v6::result::stack& p) { db.exec(sql, p); }, s);
}

inline QStringList textos_ids(const std::vector<std::uint64_t>& ids) {
  QStringList lista;
  for (std::uint64_t id : ids) lista << QString::number(id);
  return lista;
}

// The rows of the claim `token` went out with their reply: sent for good.
inline bool confirmar_lote(TOVRA::Sql::Database& db, const char* tabela, const std::vector<std::uint64_t>& ids,
                           const QString& token, velk::core::v6::result::stack& s) {
  return assentar_lote(db, tabela, textos_ids(ids), token, s);
}

// The rows of the claim `token` did not go out: pending again, where that
// claim still holds them.
inline bool devolver_lote(TOVRA::Sql::Database& db, const char* tabela, const char* marca,
                          const std::vector<std::uint64_t>& ids, const QString& token,
                          velk::core::v6::result::stack& s) {
  return assentar_lote(db, tabela, textos_ids(ids), token, s, QStringLiteral("%1 = 0, ").arg(QLatin1String(marca)));
}

// Claims one batch of a queue for the claim `token`: selects it and sets
// `marca` to 1 with the claim's stamp and token on exactly those rows in one
// transaction, each row only in the state it was read in (pending, or the
// lapsed claim's stamp and token), then reads back which of them the claim
// holds once committed (reivindicadas) and returns those alone, so two
// callers, also in two processes on one database or on two nodes of a
// cluster, never get the same row. The rows of lapsed claims come first
// (ler_vencidas), then pending ones (ler_lote_pendente from
// inicio_da_reivindicacao), each read through its own index; the batch is
// in id order. `consultar(de_onde, condicao, stack)` runs the queue's
// selection with one of `leituras` after its table and `condicao` at its
// end. A transaction the database refused for a conflict is run again. The
// rows are returned held by the claim (see leituras_reivindicacao); rows
// another claim took from it are neither returned nor given back. A claim
// whose COMMIT or read-back failed may hold rows all the same (its session
// or node died with the answer on its way): the call fails, and `incertos`
// gets the ids it may hold, which devolver_lote gives back by the token.
template <class Registro, class Consultar>
std::vector<Registro> reivindicar_lote(TOVRA::Sql::Database& db, const char* tabela, const char* marca,
                                       std::size_t tamanho, const leituras_reivindicacao& leituras, Consultar consultar,
                                       const QString& token, std::vector<std::uint64_t>& incertos,
                                       velk::core::v6::result::stack& s) {
  auto desfazer = [&db] {
    velk::core::v6::result::stack ignorada;
    db.exec(QStringLiteral("ROLLBACK"), ignorada);
  };
  const auto pendentes = [&](const QString& condicao, velk::core::v6::result::stack& p) {
    return consultar(leituras.pendentes, condicao, p);
  };
  const auto vencidas = [&](const QString& condicao, velk::core::v6::result::stack& p) {
    return consultar(leituras.vencidas, condicao, p);
  };
  std::vector<Registro> lista;
  QStringList ids;
  incertos.clear();
  const bool feito = ::tovra::sql::repetir_em_conflito(
      db, tabela,
      [&](velk::core::v6::result::stack& p) {
        lista.clear();
        ids.clear();
        incertos.clear();
        const std::uint64_t inicio = inicio_da_reivindicacao(tamanho, pendentes, p);
        if (p.failed()) return;
        db.exec(QStringLiteral("START TRANSACTION"), p);
        if (p.failed()) return;
        QStringList como_lidas;
        if (!leituras.vencidas.isEmpty()) lista = ler_vencidas<Registro>(tamanho, marca, vencidas, ids, como_lidas, p);
        if (p.failed()) return desfazer();
        QStringList ids_pendentes;
        if (lista.size() < tamanho) {
          auto mais = ler_lote_pendente<Registro>(tamanho - lista.size(), pendentes, ids_pendentes, p, inicio);
          if (p.failed()) return desfazer();
          lista.insert(lista.end(), std::make_move_iterator(mais.begin()), std::make_move_iterator(mais.end()));
        }
        lista = em_ordem_de_id(std::move(lista));
        ids << ids_pendentes;
        if (!ids_pendentes.isEmpty())
          como_lidas << QStringLiteral("(id IN (%1) AND %2)")
                            .arg(ids_pendentes.join(QStringLiteral(", ")), leituras.estado_pendentes);
        std::uint64_t tomadas = 0;
        if (!lista.empty()) {
          // By primary key only: a scan of the table would wait on rows
          // other claims hold.
          auto r = db.exec(QStringLiteral("UPDATE %1 FORCE INDEX (PRIMARY) SET %2 = 1, data_reivindicacao = "
                                          "UTC_TIMESTAMP(3), token_reivindicacao = '%3' WHERE id IN (%4) AND (%5)")
                               .arg(QLatin1String(tabela), QLatin1String(marca), token, ids.join(QStringLiteral(", ")),
                                    como_lidas.join(QStringLiteral(" OR "))),
                           p);
          if (p.failed()) return desfazer();
          tomadas = r.numRowsAffected();
        }
        db.exec(QStringLiteral("COMMIT"), p);
        if (p.failed()) {
          for (const auto& r : lista) incertos.push_back(r.get_id());
          return desfazer();
        }
        // None of the rows was still as read: nothing to read back.
        if (tomadas == 0) {
          lista.clear();
          ids.clear();
        }
      },
      s);
  if (!feito) {
    // A conflict refused the transaction before its COMMIT took effect,
    // certification's refusal of the COMMIT included: nothing was claimed.
    if (::tovra::sql::error_kind(s) == TOVRA::Sql::ErrorKind::Conflict) incertos.clear();
    return {};
  }
  if (lista.empty()) return lista;
  const auto proprias = reivindicadas(db, tabela, ids, token, s);
  if (s.failed()) {
    for (const auto& r : lista) incertos.push_back(r.get_id());
    return {};
  }
  if (proprias.size() == lista.size()) return lista;
  std::vector<Registro> so_proprias;
  for (auto& r : lista) {
    if (std::find(proprias.begin(), proprias.end(), r.get_id()) != proprias.end()) so_proprias.push_back(std::move(r));
  }
  avisar_tomadas(tabela, lista.size() - so_proprias.size());
  return so_proprias;
}

// Sets rows sent for good back to pending (`marca` 0), by id, in one
// statement, run again when the database refused it for a conflict. Rows a
// claim holds are left to that claim's settling (confirmar_lote or
// devolver_lote): set pending under it, they would be handed out again
// while its reply carries them.
inline bool liberar_lote(TOVRA::Sql::Database& db, const char* tabela, const char* marca,
                         const std::vector<std::uint64_t>& ids, velk::core::v6::result::stack& s) {
  if (ids.empty()) return true;
  const QString sql = QStringLiteral("UPDATE %1 FORCE INDEX (PRIMARY) SET %2 = 0 WHERE id IN (%3) AND %4")
                          .arg(QLatin1String(tabela), QLatin1String(marca), textos_ids(ids).join(QStringLiteral(", ")),
                               leituras_enviadas(marca).estado_pendentes);
  return ::tovra::sql::repetir_em_conflito(
      db, tabela, [&](velk::core::v6::result::stack& p) { db.exec(sql, p); }, s);
}

}  // namespace tovra::repository::entity::detail
