#include "repository/entity/pedido_cancelamento.h"

#include <QVariant>

#include <limits>
#include <utility>

#include "app/util/data_hora.h"
#include "app/util/fatal.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/reivindicacao.h"
#include "repository/entity/detail/salvar_repetindo.h"
#include "repository/entity/detail/texto_chave.h"
#include "repository/entity/detail/valor_invalido.h"
#include "sql/error_kind.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;
using chave_acesso = velk::erp::v10::erfb::chave_acesso;

const char* const colunas =
    "SELECT id, cnpj, chave, justificativa, data_pedido, data_resposta, chave_substituta FROM pedido_cancelamento";

std::string utf8(const QVariant& v) { return detail::nulo(v) ? std::string() : v.toString().toStdString(); }

velk::core::v6::datetime data(const QVariant& v) { return util::converter_de_qdatetime(v.toDateTime()); }

}  // namespace

optional<pedido_cancelamento> pedido_cancelamento::from_row(const TOVRA::Sql::Row& row, stack& s) {
  pedido_cancelamento p;
  p.id_ = row.value(QStringLiteral("id")).toULongLong();
  const std::string cnpj = utf8(row.value(QStringLiteral("cnpj")));
  auto lido = velk::erp::v10::cnpj::from_string(cnpj);
  if (!lido) {
    detail::valor_invalido(s, "pedido_cancelamento", "cnpj", cnpj);
    return {};
  }
  p.cnpj_ = lido.value();
  const std::string chave = utf8(row.value(QStringLiteral("chave")));
  auto k = chave_acesso::from_string(chave);
  if (!k) {
    detail::valor_invalido(s, "pedido_cancelamento", "chave", chave);
    return {};
  }
  p.chave_ = k.value();
  const std::string substituta = utf8(row.value(QStringLiteral("chave_substituta")));
  if (!substituta.empty()) {
    auto ks = chave_acesso::from_string(substituta);
    if (!ks) {
      detail::valor_invalido(s, "pedido_cancelamento", "chave_substituta", substituta);
      return {};
    }
    p.chave_substituta_ = ks.value();
  }
  p.data_pedido_ = data(row.value(QStringLiteral("data_pedido")));
  const QVariant resposta = row.value(QStringLiteral("data_resposta"));
  if (!detail::nulo(resposta)) p.data_resposta_ = data(resposta);
  p.pendente_lido_ = !p.data_resposta_.has_value();
  p.justificativa_ = utf8(row.value(QStringLiteral("justificativa")));
  return p;
}

std::vector<pedido_cancelamento> pedido_cancelamento::listar(TOVRA::Sql::Database& db, situacao sit, stack& s) {
  QString condicao;
  switch (sit) {
    case situacao::respondido:
      condicao = QStringLiteral("IS NOT NULL");
      break;
    case situacao::pendente:
      condicao = QStringLiteral("IS NULL");
      break;
    default:
      util::fatal("BUG FOUND! UNREACHABLE: tovra_db_pedidocancelamento_obter_situacao", 1);
  }
  auto result = db.exec(QString::fromUtf8(colunas) + QStringLiteral(" WHERE data_resposta %1").arg(condicao), s);
  if (s.failed()) return {};
  std::vector<pedido_cancelamento> out;
  while (result.next(s)) {
    stack linha;
    auto p = from_row(result.row(), linha);
    if (p) out.push_back(std::move(*p));
  }
  return out;
}

optional<pedido_cancelamento> pedido_cancelamento::obter_por_chave(TOVRA::Sql::Database& db, const chave_acesso& chave,
                                                                   stack& s) {
  // Only the converter's 44 digits reach the text.
  const auto texto = detail::texto_chave(chave, s);
  if (!texto) return {};
  auto result =
      db.exec(QString::fromUtf8(colunas) + QStringLiteral(" WHERE pedido_cancelamento.chave = '%1'").arg(*texto), s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row(), s);
}

bool pedido_cancelamento::bind_colunas(TOVRA::Sql::PreparedStatement& st, const pedido_cancelamento& p, stack& s) {
  return st.bindValue(QStringLiteral(":chave"), Value(p.chave_), s) &&
         st.bindValue(QStringLiteral(":cnpj"), Value(p.cnpj_.to_string()), s) &&
         st.bindValue(QStringLiteral(":justificativa"), Value(p.justificativa_), s) &&
         st.bindValue(QStringLiteral(":chave_substituta"),
                      p.chave_substituta_ ? Value(*p.chave_substituta_) : Value(TOVRA::Sql::Null{}), s) &&
         // The server stamps the answer: stored in UTC, like data_pedido.
         st.bindValue(QStringLiteral(":data_resposta"),
                      p.data_resposta_ ? Value(util::parede_no_fuso(*p.data_resposta_, 0)) : Value(TOVRA::Sql::Null{}),
                      s);
}

std::pair<std::uint64_t, velk::core::v6::datetime> pedido_cancelamento::inserir(TOVRA::Sql::Database& db,
                                                                                const pedido_cancelamento& p,
                                                                                stack& s) {
  auto st = db.prepare(QStringLiteral("INSERT INTO pedido_cancelamento (chave, chave_substituta, cnpj, justificativa, "
                                      "data_resposta ) VALUES ( :chave, :chave_substituta, :cnpj, :justificativa, "
                                      ":data_resposta )"),
                       s);
  if (s.failed() || !bind_colunas(st, p, s)) return {0, {}};
  st.execute(s);
  if (s.failed()) return {0, {}};
  auto result = db.exec(QStringLiteral("SELECT id, data_pedido FROM pedido_cancelamento WHERE chave = '%1'")
                            .arg(QString::fromStdString(p.chave_.to_string())),
                        s);
  if (s.failed() || !result.next(s)) return {0, {}};
  const auto row = result.row();
  return {row.value(QStringLiteral("id")).toULongLong(), data(row.value(QStringLiteral("data_pedido")))};
}

bool pedido_cancelamento::atualizar(TOVRA::Sql::Database& db, const pedido_cancelamento& p, stack& s) {
  auto st = db.prepare(QStringLiteral("UPDATE pedido_cancelamento SET chave = :chave, chave_substituta = "
                                      ":chave_substituta, cnpj = :cnpj, justificativa = :justificativa, data_resposta "
                                      "= :data_resposta WHERE id = :id AND (data_resposta IS NULL) = :pendente"),
                       s);
  if (s.failed() || !st.bindValue(QStringLiteral(":id"), Value(p.id_), s) ||
      !st.bindValue(QStringLiteral(":pendente"), Value(p.pendente_lido_ ? 1 : 0), s) || !bind_colunas(st, p, s))
    return false;
  auto result = st.execute(s);
  if (s.failed()) return false;
  if (result.numRowsAffected() > 0) return true;
  // Nothing changed: the same values, or a row no longer as it was read.
  auto leitura = db.exec(
      QStringLiteral("SELECT data_resposta IS NULL AS pendente FROM pedido_cancelamento WHERE id = %1").arg(p.id_), s);
  if (s.failed()) return false;
  if (!leitura.next(s)) return false;
  return (leitura.row().value(QStringLiteral("pendente")).toInt() != 0) == p.pendente_lido_;
}

bool pedido_cancelamento::salvar(TOVRA::Sql::Database& db, stack& s) {
  return detail::salvar_repetindo(db, "pedido_cancelamento", s, [&](stack& s) {
    if (id_ != 0) {
      if (atualizar(db, *this, s)) {
        pendente_lido_ = !data_resposta_.has_value();
        return true;
      }
      if (s.failed()) return false;
      const auto guardado = obter_por_chave(db, chave_, s);
      if (s.failed()) return false;
      if (guardado.has_value()) {
        // The claim stays this record's to give up.
        const QString token = token_;
        *this = *guardado;
        token_ = token;
      }
      return true;
    }
    auto [id, pedido] = inserir(db, *this, s);
    if (s.failed() || id == 0) return false;
    id_ = id;
    data_pedido_ = pedido;
    pendente_lido_ = !data_resposta_.has_value();
    return true;
  });
}

bool pedido_cancelamento::responder(TOVRA::Sql::Database& db, stack& s) {
  return detail::salvar_repetindo(db, "pedido_cancelamento", s, [&](stack& s) {
    db.exec(QStringLiteral("UPDATE pedido_cancelamento SET data_resposta = UTC_TIMESTAMP() WHERE id = %1 AND "
                           "data_resposta IS NULL")
                .arg(id_),
            s);
    if (s.failed()) return false;
    const auto guardado = obter_por_chave(db, chave_, s);
    if (s.failed()) return false;
    if (guardado.has_value() && guardado->id_ == id_) {
      // The claim stays this record's to give up.
      const QString token = token_;
      *this = *guardado;
      token_ = token;
    }
    return true;
  });
}

bool pedido_cancelamento::reivindicar(TOVRA::Sql::Database& db, stack& s) {
  const QString token = detail::token_reivindicacao();
  const QString limite =
      detail::limite_reivindicacao(std::chrono::duration_cast<std::chrono::seconds>(validade_reivindicacao).count());
  bool tomado = false;
  if (!detail::salvar_repetindo(db, "pedido_cancelamento", s, [&](stack& p) {
        auto r = db.exec(QStringLiteral("UPDATE pedido_cancelamento SET data_reivindicacao = UTC_TIMESTAMP(3), "
                                        "token_reivindicacao = '%1' WHERE id = %2 AND data_resposta IS NULL AND "
                                        "(data_reivindicacao IS NULL OR data_reivindicacao < %3)")
                             .arg(token)
                             .arg(id_)
                             .arg(limite),
                         p);
        if (p.failed()) return false;
        tomado = r.numRowsAffected() > 0;
        return true;
      })) {
    // An update whose answer was lost (its session cut after the server
    // ran it) may hold the request all the same: given up by its token at
    // once, as when the read-back fails, rather than left to lapse. A
    // conflict rolled the update back.
    if (s.failed() && ::tovra::sql::error_kind(s) != TOVRA::Sql::ErrorKind::Conflict) {
      token_ = token;
      stack ignorada;
      liberar(db, ignorada);
    }
    return false;
  }
  if (!tomado) return false;
  token_ = token;
  // Held once committed, as the cluster keeps it (see
  // detail::reivindicadas); a request another claim took from this one is
  // neither worked on nor given back.
  const auto proprias = detail::reivindicadas(db, "pedido_cancelamento", {QString::number(id_)}, token, s);
  if (!s.failed() && proprias.empty()) {
    token_.clear();
    detail::avisar_tomadas("pedido_cancelamento", 1);
    return false;
  }
  auto lido = s.failed() ? optional<pedido_cancelamento>{} : obter_por_chave(db, chave_, s);
  if (s.failed() || !lido.has_value() || lido->id_ != id_) {
    // Not worked on unread; a claim that cannot be given up either expires.
    stack ignorada;
    liberar(db, ignorada);
    return false;
  }
  *this = std::move(*lido);
  token_ = token;
  return true;
}

bool pedido_cancelamento::liberar(TOVRA::Sql::Database& db, stack& s) {
  if (token_.isEmpty()) return true;
  const QString sql = QStringLiteral(
                          "UPDATE pedido_cancelamento SET data_reivindicacao = NULL, token_reivindicacao = NULL WHERE "
                          "id = %1 AND token_reivindicacao = '%2'")
                          .arg(id_)
                          .arg(token_);
  if (!detail::salvar_repetindo(db, "pedido_cancelamento", s, [&](stack& p) {
        db.exec(sql, p);
        return !p.failed();
      }))
    return false;
  token_.clear();
  return true;
}

optional<std::int64_t> pedido_cancelamento::idade_ms(TOVRA::Sql::Database& db, stack& s) const {
  auto result = db.exec(QStringLiteral("SELECT TIMESTAMPDIFF(MICROSECOND, data_pedido, UTC_TIMESTAMP(3)) DIV 1000 AS "
                                       "idade FROM pedido_cancelamento WHERE id = %1")
                            .arg(id_),
                        s);
  if (s.failed()) return {};
  if (!result.next(s)) return {};
  const QVariant idade = result.row().value(QStringLiteral("idade"));
  if (detail::nulo(idade)) return std::numeric_limits<std::int64_t>::max();
  return idade.toLongLong();
}

}  // namespace tovra::repository::entity
