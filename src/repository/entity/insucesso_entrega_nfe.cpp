#include "repository/entity/insucesso_entrega_nfe.h"

#include <QVariant>

#include <utility>

#include "repository/entity/detail/bind.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/salvar_repetindo.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;

const char* const tabela_xml = "doce_insucesso_entrega_nfe_xml";

optional<QDateTime> data(const QVariant& v) {
  if (detail::nulo(v)) return {};
  return v.toDateTime();
}

optional<std::uint64_t> protocolo(const QVariant& v) {
  if (detail::nulo(v)) return {};
  bool ok = false;
  const std::uint64_t n = v.toString().toULongLong(&ok, 10);
  return ok ? n : std::uint64_t{0};
}

}  // namespace

insucesso_entrega_nfe::insucesso_entrega_nfe() : nome_tabela_xml_(QString::fromLatin1(tabela_xml)) {}

insucesso_entrega_nfe::insucesso_entrega_nfe(std::uint64_t idempresa, QString chave, std::uint8_t numero_sequencial,
                                             QDateTime data_emissao_autorizacao, QDateTime data_tentativa_entrega,
                                             optional<std::uint16_t> numero_tentativa_entrega, std::uint8_t motivo)
    : nome_tabela_xml_(QString::fromLatin1(tabela_xml)),
      idempresa_(idempresa),
      chave_(std::move(chave)),
      numero_sequencial_(numero_sequencial),
      data_emissao_autorizacao_(std::move(data_emissao_autorizacao)),
      data_tentativa_entrega_(std::move(data_tentativa_entrega)),
      numero_tentativa_entrega_(numero_tentativa_entrega),
      motivo_(motivo) {}

insucesso_entrega_nfe insucesso_entrega_nfe::from_row(const TOVRA::Sql::Row& row) {
  insucesso_entrega_nfe r;
  r.id_ = row.value(QStringLiteral("id")).toULongLong();
  r.idempresa_ = row.value(QStringLiteral("idempresa")).toULongLong();
  r.chave_ = row.value(QStringLiteral("chave")).toString();
  r.numero_sequencial_ = static_cast<std::uint8_t>(row.value(QStringLiteral("numero_sequencial")).toUInt());
  r.situacao_ = static_cast<std::uint8_t>(row.value(QStringLiteral("situacao")).toUInt());
  r.motivo_ = static_cast<std::uint8_t>(row.value(QStringLiteral("motivo")).toUInt());
  r.data_emissao_autorizacao_ = row.value(QStringLiteral("data_emissao_autorizacao")).toDateTime();
  r.data_tentativa_entrega_ = row.value(QStringLiteral("data_tentativa_entrega")).toDateTime();
  r.data_emissao_cancelamento_ = data(row.value(QStringLiteral("data_emissao_cancelamento")));
  r.data_autorizacao_ = data(row.value(QStringLiteral("data_autorizacao")));
  r.data_cancelamento_ = data(row.value(QStringLiteral("data_cancelamento")));
  const QVariant tentativas = row.value(QStringLiteral("numero_tentativa_entrega"));
  if (!detail::nulo(tentativas)) r.numero_tentativa_entrega_ = static_cast<std::uint16_t>(tentativas.toUInt());
  r.protocolo_autorizacao_ = protocolo(row.value(QStringLiteral("protocolo_autorizacao")));
  r.protocolo_cancelamento_ = protocolo(row.value(QStringLiteral("protocolo_cancelamento")));
  return r;
}

optional<insucesso_entrega_nfe> insucesso_entrega_nfe::obter(TOVRA::Sql::Database& db, const QString& chave,
                                                             std::uint8_t numero_sequencial, stack& s) {
  auto st = db.prepare(QStringLiteral("SELECT id, idempresa, chave, numero_sequencial, situacao, "
                                      "data_emissao_autorizacao, data_emissao_cancelamento, data_tentativa_entrega, "
                                      "numero_tentativa_entrega, motivo, data_autorizacao, protocolo_autorizacao, "
                                      "data_cancelamento, protocolo_cancelamento FROM doce_insucesso_entrega_nfe "
                                      "WHERE chave = :chave AND numero_sequencial = :numero_sequencial"),
                       s);
  if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(chave), s) ||
      !st.bindValue(QStringLiteral(":numero_sequencial"), Value(numero_sequencial), s)) {
    return {};
  }
  auto result = st.execute(s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row());
}

bool insucesso_entrega_nfe::bind_colunas(TOVRA::Sql::PreparedStatement& st, stack& s) const {
  return st.bindValue(QStringLiteral(":idempresa"), Value(idempresa_), s) &&
         st.bindValue(QStringLiteral(":chave"), Value(chave_), s) &&
         st.bindValue(QStringLiteral(":numero_sequencial"), Value(numero_sequencial_), s) &&
         st.bindValue(QStringLiteral(":situacao"), Value(situacao_), s) &&
         st.bindValue(QStringLiteral(":data_emissao_autorizacao"), Value(data_emissao_autorizacao_), s) &&
         detail::bind_opcional(st, QStringLiteral(":data_emissao_cancelamento"), data_emissao_cancelamento_, s) &&
         st.bindValue(QStringLiteral(":data_tentativa_entrega"), Value(data_tentativa_entrega_), s) &&
         detail::bind_opcional(st, QStringLiteral(":numero_tentativa_entrega"), numero_tentativa_entrega_, s) &&
         st.bindValue(QStringLiteral(":motivo"), Value(motivo_), s) &&
         detail::bind_opcional(st, QStringLiteral(":data_autorizacao"), data_autorizacao_, s) &&
         detail::bind_opcional(st, QStringLiteral(":protocolo_autorizacao"), protocolo_autorizacao_, s) &&
         detail::bind_opcional(st, QStringLiteral(":data_cancelamento"), data_cancelamento_, s) &&
         detail::bind_opcional(st, QStringLiteral(":protocolo_cancelamento"), protocolo_cancelamento_, s);
}

bool insucesso_entrega_nfe::inserir(TOVRA::Sql::Database& db, stack& s) {
  auto st = db.prepare(
      QStringLiteral("INSERT INTO doce_insucesso_entrega_nfe ( idempresa, chave, numero_sequencial, situacao, "
                     "data_emissao_autorizacao, data_emissao_cancelamento, data_tentativa_entrega, "
                     "numero_tentativa_entrega, motivo, data_autorizacao, protocolo_autorizacao, data_cancelamento, "
                     "protocolo_cancelamento) VALUES (:idempresa, :chave, :numero_sequencial, :situacao, "
                     ":data_emissao_autorizacao, :data_emissao_cancelamento, :data_tentativa_entrega, "
                     ":numero_tentativa_entrega, :motivo, :data_autorizacao, :protocolo_autorizacao, "
                     ":data_cancelamento, :protocolo_cancelamento)"),
      s);
  if (s.failed() || !bind_colunas(st, s)) return false;
  auto result = st.execute(s);
  if (s.failed()) return false;
  id_ = result.lastInsertId();
  return true;
}

bool insucesso_entrega_nfe::atualizar(TOVRA::Sql::Database& db, stack& s) {
  auto st = db.prepare(
      QStringLiteral("UPDATE doce_insucesso_entrega_nfe SET idempresa = :idempresa, chave = :chave, numero_sequencial "
                     "= :numero_sequencial, situacao = :situacao, data_emissao_autorizacao = "
                     ":data_emissao_autorizacao, data_emissao_cancelamento = :data_emissao_cancelamento, "
                     "data_tentativa_entrega = :data_tentativa_entrega, numero_tentativa_entrega = "
                     ":numero_tentativa_entrega, motivo = :motivo, data_autorizacao = :data_autorizacao, "
                     "protocolo_autorizacao = :protocolo_autorizacao, data_cancelamento = :data_cancelamento, "
                     "protocolo_cancelamento = :protocolo_cancelamento WHERE id = :id"),
      s);
  if (s.failed() || !bind_colunas(st, s) || !st.bindValue(QStringLiteral(":id"), Value(id_), s)) return false;
  st.execute(s);
  return !s.failed();
}

bool insucesso_entrega_nfe::remover(TOVRA::Sql::Database& db, stack& s) {
  auto st = db.prepare(QStringLiteral("DELETE FROM doce_insucesso_entrega_nfe WHERE id = :id"), s);
  if (s.failed() || !st.bindValue(QStringLiteral(":id"), Value(id_), s)) return false;
  st.execute(s);
  if (s.failed()) return false;
  id_ = 0;
  return true;
}

bool insucesso_entrega_nfe::salvar(TOVRA::Sql::Database& db, stack& s) {
  return detail::salvar_repetindo(db, "insucesso_entrega_nfe", s,
                                  [&](stack& s) { return id_ == 0 ? inserir(db, s) : atualizar(db, s); });
}

}  // namespace tovra::repository::entity
