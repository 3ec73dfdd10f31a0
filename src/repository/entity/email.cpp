#include "repository/entity/email.h"

#include <QStringList>
#include <QVariant>

#include <utility>

#include "app/util/fatal.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/colunas_alteradas.h"
#include "repository/entity/detail/lote_pendente.h"
#include "repository/entity/detail/salvar_repetindo.h"
#include "repository/entity/detail/texto_chave.h"
#include "repository/entity/detail/valor_invalido.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;

// E-mails handed out per call.
constexpr std::size_t tamanho_lote = 10;

const char* const colunas =
    "SELECT id, idempresa, chave, destinatario, cc, cco, anexodanfe, prioridade, enviado, tipo_documento, "
    "CAST(data_reivindicacao AS CHAR) AS reivindicacao_lida, token_reivindicacao FROM email";

std::uint16_t codigo_tipo(email::tipo_documento t) {
  const auto v = static_cast<std::uint16_t>(t);
  if (v > 3) util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_email_obter_tipo_documento", 1);
  return static_cast<std::uint16_t>(v + 1);
}

std::string utf8(const QVariant& v) {
  if (detail::nulo(v)) return {};
  return v.toString().toStdString();
}

}  // namespace

optional<email> email::from_row(const TOVRA::Sql::Row& row, stack& s) {
  email e;
  const QVariant chave = row.value(QStringLiteral("chave"));
  auto lida = velk::erp::v10::erfb::chave_acesso::from_string(utf8(chave));
  if (!lida) {
    detail::valor_invalido(s, "email", "chave", utf8(chave));
    return {};
  }
  e.chave_ = lida.value();
  e.id_ = row.value(QStringLiteral("id")).toULongLong();
  e.idempresa_ = row.value(QStringLiteral("idempresa")).toULongLong();
  e.destinatario_ = utf8(row.value(QStringLiteral("destinatario")));
  e.cc_ = utf8(row.value(QStringLiteral("cc")));
  e.cco_ = utf8(row.value(QStringLiteral("cco")));
  bool ok = false;
  const unsigned anexo = row.value(QStringLiteral("anexodanfe")).toUInt(&ok);
  e.anexodanfe_ = !ok || anexo != 2;
  e.prioridade_ = static_cast<std::uint16_t>(row.value(QStringLiteral("prioridade")).toUInt());
  e.enviado_ = row.value(QStringLiteral("enviado")).toBool();
  const QVariant tipo = row.value(QStringLiteral("tipo_documento"));
  const unsigned codigo = tipo.toUInt(&ok);
  if (!ok || codigo < 1 || codigo > 4) {
    detail::valor_invalido(s, "email", "tipo_documento", utf8(tipo));
    return {};
  }
  e.tipo_documento_ = static_cast<tipo_documento>(codigo - 1);
  return e;
}

bool email::bind_colunas(TOVRA::Sql::PreparedStatement& st, const email& e, unsigned campos, stack& s) {
  auto ligar = [&](unsigned campo, const char* nome, const Value& valor) {
    return (campos & campo) == 0 || st.bindValue(QLatin1String(nome), valor, s);
  };
  if ((campos & c_chave) != 0) {
    const auto chave = detail::texto_chave(e.chave_, s);
    if (!chave || !st.bindValue(QStringLiteral(":chave"), Value(*chave), s)) return false;
  }
  return ligar(c_idempresa, ":idempresa", Value(e.idempresa_)) &&
         ligar(c_destinatario, ":destinatario", Value(e.destinatario_)) && ligar(c_cc, ":cc", Value(e.cc_)) &&
         ligar(c_cco, ":cco", Value(e.cco_)) &&
         ligar(c_anexodanfe, ":anexodanfe", Value(std::uint8_t{e.anexodanfe_ ? std::uint8_t{1} : std::uint8_t{2}})) &&
         ligar(c_prioridade, ":prioridade", Value(e.prioridade_)) && ligar(c_enviado, ":enviado", Value(e.enviado_)) &&
         ligar(c_tipo_documento, ":tipo_documento", Value(codigo_tipo(e.tipo_documento_)));
}

std::uint64_t email::inserir(TOVRA::Sql::Database& db, const email& e, stack& s) {
  auto st = db.prepare(QStringLiteral("INSERT INTO email (idempresa, chave, destinatario, cc, cco, anexodanfe, "
                                      "prioridade, enviado, tipo_documento) VALUES (:idempresa, :chave, "
                                      ":destinatario, :cc, :cco, :anexodanfe, :prioridade, :enviado, :tipo_documento)"),
                       s);
  if (s.failed() || !bind_colunas(st, e, c_todos, s)) return 0;
  auto result = st.execute(s);
  if (s.failed()) return 0;
  return result.lastInsertId();
}

bool email::atualizar(TOVRA::Sql::Database& db, const email& e, stack& s) {
  static constexpr std::pair<unsigned, const char*> colunas_alteraveis[] = {{c_idempresa, "idempresa"},
                                                                            {c_chave, "chave"},
                                                                            {c_destinatario, "destinatario"},
                                                                            {c_cc, "cc"},
                                                                            {c_cco, "cco"},
                                                                            {c_anexodanfe, "anexodanfe"},
                                                                            {c_prioridade, "prioridade"},
                                                                            {c_enviado, "enviado"},
                                                                            {c_tipo_documento, "tipo_documento"}};
  const QString atribuicoes = detail::atribuicoes(e.alterados_, colunas_alteraveis);
  if (atribuicoes.isEmpty()) return true;
  auto st = db.prepare(QStringLiteral("UPDATE email SET %1 WHERE id = :id").arg(atribuicoes), s);
  if (s.failed() || !st.bindValue(QStringLiteral(":id"), Value(e.id_), s) || !bind_colunas(st, e, e.alterados_, s))
    return false;
  st.execute(s);
  return !s.failed();
}

bool email::salvar(TOVRA::Sql::Database& db, stack& s) {
  const bool ok = detail::salvar_repetindo(db, "email", s, [&](stack& s) {
    if (id_ != 0) return atualizar(db, *this, s);
    const std::uint64_t id = inserir(db, *this, s);
    if (s.failed()) return false;
    id_ = id;
    return true;
  });
  if (ok) alterados_ = 0;
  return ok;
}

optional<email> email::obter_por_chave(TOVRA::Sql::Database& db, const velk::erp::v10::erfb::chave_acesso& chave,
                                       stack& s) {
  const auto texto = detail::texto_chave(chave, s);
  if (!texto) return {};
  auto st = db.prepare(QString::fromUtf8(colunas) + QStringLiteral(" WHERE chave = :chave"), s);
  if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(*texto), s)) return {};
  auto result = st.execute(s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row(), s);
}

std::vector<email> email::listar_pendentes(TOVRA::Sql::Database& db, situacao sit, std::uint64_t idempresa,
                                           bool incluir_fsda, const QString& token,
                                           std::vector<std::uint64_t>& incertos, stack& s) {
  detail::leituras_reivindicacao leituras;
  switch (sit) {
    case situacao::enviado:
      leituras = detail::leituras_enviadas("enviado");
      break;
    case situacao::pendente:
      leituras = detail::leituras_pendentes("email", "enviado", token);
      break;
    default:
      util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_email_obter_situacao", 1);
  }
  QString filtro = QStringLiteral(" AND idempresa = %1").arg(idempresa);
  if (!incluir_fsda) filtro += QStringLiteral(" AND email.tipo_documento != 3");
  return detail::reivindicar_lote<email>(
      db, "email", "enviado", tamanho_lote, leituras,
      [&](const QString& de_onde, const QString& condicao, stack& pilha) {
        return db.exec(QString::fromUtf8(colunas) + de_onde + filtro + condicao, pilha);
      },
      token, incertos, s);
}

std::vector<email> email::listar_pendentes(TOVRA::Sql::Database& db, situacao sit, std::uint64_t idempresa,
                                           bool incluir_fsda, stack& s) {
  const QString token = detail::token_reivindicacao();
  std::vector<std::uint64_t> incertos;
  auto lista = listar_pendentes(db, sit, idempresa, incluir_fsda, token, incertos, s);
  std::vector<std::uint64_t> ids;
  for (const auto& e : lista) ids.push_back(e.get_id());
  if (!confirmar(db, ids, token, s)) return {};
  return lista;
}

bool email::confirmar(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, const QString& token, stack& s) {
  return detail::confirmar_lote(db, "email", ids, token, s);
}

bool email::devolver(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, const QString& token, stack& s) {
  return detail::devolver_lote(db, "email", "enviado", ids, token, s);
}

bool email::liberar(TOVRA::Sql::Database& db, const std::vector<std::uint64_t>& ids, stack& s) {
  return detail::liberar_lote(db, "email", "enviado", ids, s);
}

}  // namespace tovra::repository::entity
