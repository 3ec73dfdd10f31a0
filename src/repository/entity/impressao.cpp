#include "repository/entity/impressao.h"

#include <QVariant>

#include <utility>

#include "app/util/fatal.h"
#include "repository/entity/detail/bind.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/colunas_alteradas.h"
#include "repository/entity/detail/lote_pendente.h"
#include "repository/entity/detail/salvar_repetindo.h"
#include "repository/entity/detail/tamanho.h"
#include "repository/entity/detail/valor_invalido.h"
#include "sql/chave_duplicada.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;

// Print jobs handed out per call.
constexpr std::size_t tamanho_lote = 10;

const char* const colunas =
    "SELECT id, idempresa, chave, prioridade, enviou, impressora, tipo_documento, copias, CAST(data_reivindicacao AS "
    "CHAR) AS reivindicacao_lida, token_reivindicacao FROM impressao";

std::uint16_t codigo_tipo(impressao::tipo_documento t) {
  const auto v = static_cast<std::uint16_t>(t);
  if (v > 2) util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_impressao_obter_tipo_documento", 1);
  return static_cast<std::uint16_t>(v + 1);
}

}  // namespace

optional<impressao> impressao::from_row(const TOVRA::Sql::Row& row, stack& s) {
  impressao i;
  i.id_ = row.value(QStringLiteral("id")).toULongLong();
  i.idempresa_ = row.value(QStringLiteral("idempresa")).toULongLong();
  i.chave_ = row.value(QStringLiteral("chave")).toString();
  i.prioridade_ = static_cast<std::uint16_t>(row.value(QStringLiteral("prioridade")).toUInt());
  i.enviou_ = static_cast<std::uint8_t>(row.value(QStringLiteral("enviou")).toUInt());
  const QVariant impressora = row.value(QStringLiteral("impressora"));
  if (!detail::nulo(impressora)) i.impressora_ = impressora.toString();
  bool ok = false;
  const QVariant tipo = row.value(QStringLiteral("tipo_documento"));
  const unsigned codigo = tipo.toUInt(&ok);
  if (!ok || codigo < 1 || codigo > 3) {
    detail::valor_invalido(s, "impressao", "tipo_documento",
                           detail::nulo(tipo) ? "NULL" : tipo.toString().toStdString());
    return {};
  }
  i.tipo_documento_ = static_cast<tipo_documento>(codigo - 1);
  i.copias_ = static_cast<std::uint16_t>(row.value(QStringLiteral("copias")).toUInt());
  return i;
}

bool impressao::bind_colunas(TOVRA::Sql::PreparedStatement& st, const impressao& i, unsigned campos, stack& s) {
  auto ligar = [&](unsigned campo, const char* nome, const Value& valor) {
    return (campos & campo) == 0 || st.bindValue(QLatin1String(nome), valor, s);
  };
  return ligar(c_idempresa, ":idempresa", Value(i.idempresa_)) &&
         ligar(c_prioridade, ":prioridade", Value(i.prioridade_)) && ligar(c_enviou, ":enviou", Value(i.enviou_)) &&
         ligar(c_tipo_documento, ":tipo_documento", Value(codigo_tipo(i.tipo_documento_))) &&
         ligar(c_copias, ":copias", Value(i.copias_)) &&
         ((campos & c_impressora) == 0 || detail::bind_opcional(st, QStringLiteral(":impressora"), i.impressora_, s));
}

std::uint64_t impressao::inserir(TOVRA::Sql::Database& db, const impressao& i, stack& s) {
  auto st = db.prepare(QStringLiteral("INSERT INTO impressao (idempresa, chave, prioridade, enviou, "
                                      "impressora,tipo_documento,copias ) VALUES (:idempresa, :chave ,:prioridade "
                                      ",:enviou ,:impressora, :tipo_documento,:copias)"),
                       s);
  if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(i.chave_), s) || !bind_colunas(st, i, c_todos, s))
    return 0;
  auto result = st.execute(s);
  if (s.failed()) return 0;
  return result.lastInsertId();
}

bool impressao::atualizar(TOVRA::Sql::Database& db, const impressao& i, stack& s) {
  static constexpr std::pair<unsigned, const char*> colunas_alteraveis[] = {
      {c_idempresa, "idempresa"},   {c_prioridade, "prioridade"},         {c_enviou, "enviou"},
      {c_impressora, "impressora"}, {c_tipo_documento, "tipo_documento"}, {c_copias, "copias"}};
  const QString atribuicoes = detail::atribuicoes(i.alterados_, colunas_alteraveis);
  if (atribuicoes.isEmpty()) return true;
  auto st = db.prepare(QStringLiteral("UPDATE impressao SET %1 WHERE id = :id").arg(atribuicoes), s);
  if (s.failed() || !st.bindValue(QStringLiteral(":id"), Value(i.id_), s) || !bind_colunas(st, i, i.alterados_, s))
    return false;
  st.execute(s);
  return !s.failed();
}

bool impressao::salvar(TOVRA::Sql::Database& db, stack& s) {
  // The size of the column impressora.
  if (impressora_.has_value() && !detail::cabe<8>(*impressora_, 60, "impressora", s)) return false;
  const bool ok = detail::salvar_repetindo(db, "impressao", s, [&](stack& s) {
    if (id_ != 0) return atualizar(db, *this, s);
    const std::uint64_t id = inserir(db, *this, s);
    if (s.failed()) return false;
    id_ = id;
    return true;
  });
  if (ok) alterados_ = 0;
  return ok;
}

bool impressao::enfileirar(TOVRA::Sql::Database& db, stack& s) {
  const bool novo = id_ == 0;
  if (salvar(db, s)) return true;
  if (!novo || !::tovra::sql::chave_duplicada(s)) return false;
  stack releitura;
  auto guardado = obter_por_chave(db, chave_, tipo_documento_, releitura);
  if (releitura.failed()) {
    s = std::move(releitura);
    return false;
  }
  if (!guardado) return false;
  s.reset();
  id_ = guardado->id_;
  return salvar(db, s);
}

optional<impressao> impressao::obter_por_chave(TOVRA::Sql::Database& db, const QString& chave, tipo_documento tipo,
                                               stack& s) {
  const std::uint16_t codigo = codigo_tipo(tipo);
  // The key arrives as text, so it is bound rather than written into the query.
  auto st = db.prepare(
      QString::fromUtf8(colunas) + QStringLiteral(" WHERE chave = :chave AND tipo_documento = %1").arg(codigo), s);
  if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(chave), s)) return {};
  auto result = st.execute(s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row(), s);
}

std::vector<impressao> impressao::listar_pendentes(TOVRA::Sql::Database& db, situacao sit, std::uint64_t idempresa,
                                                   const QStringList& impressoras, bool incluir_fsda,
                                                   const QString& token, std::vector<std::uint64_t>& incertos,
                                                   stack& s) {
  detail::leituras_reivindicacao leituras;
  switch (sit) {
    case situacao::enviada:
      leituras = detail::leituras_enviadas("enviou");
      break;
    case situacao::pendente:
      leituras = detail::leituras_pendentes("impressao", "enviou", token);
      break;
    default:
      util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_impressao_obter_situacao", 1);
  }
  QStringList alternativas{QStringLiteral("impressora IS NULL"), QStringLiteral("impressora = ''")};
  for (int n = 0; n < impressoras.size(); ++n) alternativas << QStringLiteral("impressora = :impressora%1").arg(n);
  QString filtro = QStringLiteral(" AND idempresa = %1 AND (").arg(idempresa) +
                   alternativas.join(QStringLiteral(" OR ")) + QStringLiteral(")");
  if (!incluir_fsda) filtro += QStringLiteral(" AND tipo_documento != 3");
  return detail::reivindicar_lote<impressao>(
      db, "impressao", "enviou", tamanho_lote, leituras,
      [&](const QString& de_onde, const QString& condicao, stack& pilha) {
        auto st = db.prepare(QString::fromUtf8(colunas) + de_onde + filtro + condicao, pilha);
        for (int n = 0; n < impressoras.size() && !pilha.failed(); ++n) {
          st.bindValue(QStringLiteral(":impressora%1").arg(n), Value(impressoras[n]), pilha);
        }
        if (pilha.failed()) return TOVRA::Sql::Result();
        return st.execute(pilha);
      },
      token, incertos, s);
}

std::vector<impressao> impressao::listar_pendentes(TOVRA::Sql::Database& db, situacao sit, std::uint64_t idempresa,
                                                   const QStringList& impressoras, bool incluir_fsda, stack& s) {
  const QString token = detail::token_reivindicacao();
  std::vector<std::uint64_t> incertos;
  auto lista = listar_pendentes(db, sit, idempresa, impressoras, incluir_fsda, token, incertos, s);
  std::vector<std::uint64_t> ids;
  for (const auto& j : lista) ids.push_back(j.get_id());
  if (!confirmar(db, ids, token, s)) return {};
  return lista;
}

bool impressao::confirmar(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, const QString& token,
                          stack& s) {
  return detail::confirmar_lote(db, "impressao", ids, token, s);
}

bool impressao::devolver(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, const QString& token,
                         stack& s) {
  return detail::devolver_lote(db, "impressao", "enviou", ids, token, s);
}

bool impressao::liberar(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, stack& s) {
  return detail::liberar_lote(db, "impressao", "enviou", ids, s);
}

}  // namespace tovra::repository::entity
