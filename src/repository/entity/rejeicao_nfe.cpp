#include "repository/entity/rejeicao_nfe.h"

#include <QVariant>

#include <utility>

#include "app/servico/status/geral_result_category.h"
#include "app/util/fatal.h"
#include "repository/entity/detail/bind.h"
#include "repository/entity/detail/valor_invalido.h"

namespace tovra::repository::entity {

namespace {

using velk::core::v6::optional;
using velk::core::v6::result::stack;
using versao = velk::erp::v10::erfb::nfe::versao;
using TOVRA::Sql::Value;

const char* const colunas =
    "SELECT rejeicao_nfe.id, rejeicao_nfe.idempresa, rejeicao_nfe.chave_acesso, rejeicao_nfe.codigo_status, "
    "rejeicao_nfe.motivo, rejeicao_nfe.data_rejeicao, rejeicao_nfe.versao_layout, rejeicao_nfe.servico, "
    "rejeicao_nfe.webservice_id, rejeicao_nfe.info_app, rejeicao_nfe.versao_registro, "
    "rejeicao_nfe.versao_registro_enviado, (SELECT c.fuso_horario FROM configuracao c WHERE c.idempresa = "
    "rejeicao_nfe.idempresa) AS fuso_horario FROM rejeicao_nfe";

std::int32_t codigo_versao_layout(versao v) {
  switch (v) {
    case versao::v3_10:
      return 1;
    case versao::v4_00:
      return 2;
  }
  util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_rejeicaonfe_obter_codigo_versao_layout", 1);
}

std::int32_t codigo_servico(rejeicao_nfe::servico s) {
  switch (s) {
    case rejeicao_nfe::servico::autorizacao:
      return 1;
  }
  util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_rejeicaonfe_obter_codigo_servico", 1);
}

void conflito(stack& s, std::uint64_t id, std::uint64_t versao_objeto) {
  stack fresh;
  velk::core::v6::result::push<rejeicao_nfe::status_category, 1>(fresh, id, versao_objeto);
  s = std::move(fresh);
}

// A lookup fails on a row it cannot read; a listing skips it (the read
// logs it) so that one bad row does not hold back the others.
enum class linha_ilegivel { falha, pula };

std::vector<rejeicao_nfe> ler_linhas(TOVRA::Sql::Result& result, linha_ilegivel ilegivel, stack& s) {
  std::vector<rejeicao_nfe> out;
  stack local;
  while (result.next(local)) {
    stack linha;
    auto r = rejeicao_nfe::from_row(result.row(), linha);
    if (!r) {
      if (ilegivel == linha_ilegivel::pula) continue;
      local = std::move(linha);
      break;
    }
    out.push_back(std::move(*r));
  }
  if (local.failed()) {
    s = std::move(local);
    return {};
  }
  return out;
}

}  // namespace

const rejeicao_nfe::status_category& rejeicao_nfe::status_category::instance() {
  static const status_category the_instance;
  return the_instance;
}

const char* rejeicao_nfe::status_category::name() const noexcept { return "tovra-db-entity-rejeicao_nfe"; }

const char* rejeicao_nfe::status_category::message(int code) const {
  if (code == 1) return "As informações da rejeição estão desatualizadas";
  show_invalid_value_message_and_exit(code);
}

void rejeicao_nfe::status_category::create(velk::core::v6::result::stack::item& it,
                                           velk::core::v6::result::code<status_category, 1>, std::uint64_t database_id,
                                           std::uint64_t versao_objeto) const {
  it.set_argument("database_id", std::to_string(database_id));
  it.set_argument("versao_objeto", std::to_string(versao_objeto));
}

rejeicao_nfe::rejeicao_nfe(std::uint64_t idempresa, QString chave_acesso, std::int32_t codigo_status, QString motivo,
                           QDateTime data_rejeicao, versao versao_layout, servico s, QString webservice_id)
    : idempresa_(idempresa),
      chave_acesso_(std::move(chave_acesso)),
      codigo_status_(codigo_status),
      motivo_(std::move(motivo)),
      data_rejeicao_(std::move(data_rejeicao)),
      versao_layout_(versao_layout),
      servico_(s),
      webservice_id_(std::move(webservice_id)) {}

rejeicao_nfe::rejeicao_nfe(const empresa& e, QString chave_acesso, std::int32_t codigo_status, QString motivo,
                           QDateTime data_rejeicao, versao versao_layout, servico s, QString webservice_id)
    : rejeicao_nfe(e.get_id(), std::move(chave_acesso), codigo_status, std::move(motivo), std::move(data_rejeicao),
                   versao_layout, s, std::move(webservice_id)) {}

optional<rejeicao_nfe> rejeicao_nfe::from_row(const TOVRA::Sql::Row& row, stack& s) {
  rejeicao_nfe r;
  r.id_ = row.value(QStringLiteral("id")).toULongLong();
  r.idempresa_ = row.value(QStringLiteral("idempresa")).toULongLong();
  r.chave_acesso_ = row.value(QStringLiteral("chave_acesso")).toString();
  bool ok = false;
  const QVariant layout_armazenado = row.value(QStringLiteral("versao_layout"));
  const int layout = layout_armazenado.toInt(&ok);
  if (!ok || (layout != 1 && layout != 2)) {
    detail::valor_invalido(s, "rejeicao_nfe", "versao_layout", layout_armazenado.toString().toStdString());
    return {};
  }
  r.versao_layout_ = layout == 1 ? versao::v3_10 : versao::v4_00;
  const QVariant servico_lido = row.value(QStringLiteral("servico"));
  const int servico_armazenado = servico_lido.toInt(&ok);
  if (!ok || servico_armazenado != 1) {
    detail::valor_invalido(s, "rejeicao_nfe", "servico", servico_lido.toString().toStdString());
    return {};
  }
  r.servico_ = servico::autorizacao;
  r.webservice_id_ = row.value(QStringLiteral("webservice_id")).toString();
  r.info_app_ = row.value(QStringLiteral("info_app")).toString();
  r.versao_registro_ = row.value(QStringLiteral("versao_registro")).toULongLong();
  r.modificado_ = false;
  // SQL NULL is an invalid QVariant; an empty text is a present value.
  const QVariant codigo = row.value(QStringLiteral("codigo_status"));
  if (codigo.isValid()) r.codigo_status_ = codigo.toInt();
  const QVariant motivo = row.value(QStringLiteral("motivo"));
  if (motivo.isValid()) r.motivo_ = motivo.toString();
  const QVariant data = row.value(QStringLiteral("data_rejeicao"));
  // An instant; it is shown at the company's offset (UTC when it has none).
  if (data.isValid())
    r.data_rejeicao_ = data.toDateTime().toOffsetFromUtc(row.value(QStringLiteral("fuso_horario")).toInt());
  const QVariant enviado = row.value(QStringLiteral("versao_registro_enviado"));
  if (enviado.isValid()) r.versao_registro_enviado_ = enviado.toULongLong();
  return r;
}

bool rejeicao_nfe::bind_colunas(TOVRA::Sql::PreparedStatement& st, const rejeicao_nfe& r, bool com_versao, stack& s) {
  return st.bindValue(QStringLiteral(":idempresa"), Value(r.idempresa_), s) &&
         st.bindValue(QStringLiteral(":chave_acesso"), Value(r.chave_acesso_), s) &&
         detail::bind_opcional(st, QStringLiteral(":codigo_status"), r.codigo_status_, s) &&
         detail::bind_opcional(st, QStringLiteral(":motivo"), r.motivo_, s) &&
         // A TIMESTAMP column: bound as an instant, so the session's UTC offset is applied.
         (r.data_rejeicao_.has_value()
              ? st.bindValue(QStringLiteral(":data_rejeicao"), Value(TOVRA::Sql::Timestamp{*r.data_rejeicao_}), s)
              : st.bindValue(QStringLiteral(":data_rejeicao"), Value(TOVRA::Sql::Null{}), s)) &&
         st.bindValue(QStringLiteral(":versao_layout"), Value(codigo_versao_layout(r.versao_layout_)), s) &&
         st.bindValue(QStringLiteral(":servico"), Value(codigo_servico(r.servico_)), s) &&
         st.bindValue(QStringLiteral(":webservice_id"), Value(r.webservice_id_), s) &&
         detail::bind_opcional(st, QStringLiteral(":info_app"), r.info_app_, s) &&
         (!com_versao || st.bindValue(QStringLiteral(":versao_registro"), Value(r.versao_registro_), s)) &&
         detail::bind_opcional(st, QStringLiteral(":versao_registro_enviado"), r.versao_registro_enviado_, s);
}

std::uint64_t rejeicao_nfe::inserir(TOVRA::Sql::Database& db, const rejeicao_nfe& r, stack& s) {
  stack local;
  auto st = db.prepare(
      QStringLiteral("INSERT INTO rejeicao_nfe (idempresa, chave_acesso, codigo_status, motivo, data_rejeicao, "
                     "versao_layout, servico, webservice_id, info_app, versao_registro, "
                     "versao_registro_enviado) VALUES (:idempresa, :chave_acesso, :codigo_status, :motivo, "
                     ":data_rejeicao, :versao_layout, :servico, :webservice_id, :info_app, :versao_registro, "
                     ":versao_registro_enviado)"),
      local);
  if (local.failed() || !bind_colunas(st, r, true, local)) {
    s = std::move(local);
    return 0;
  }
  auto result = st.execute(local);
  if (local.failed()) {
    s = std::move(local);
    return 0;
  }
  return result.lastInsertId();
}

optional<rejeicao_nfe> rejeicao_nfe::obter_por_id(TOVRA::Sql::Database& db, std::uint64_t id, stack& s) {
  stack local;
  auto result = db.exec(QString::fromUtf8(colunas) + QStringLiteral(" WHERE rejeicao_nfe.id = %1").arg(id), local);
  std::vector<rejeicao_nfe> linhas;
  if (!local.failed()) linhas = ler_linhas(result, linha_ilegivel::falha, local);
  if (local.failed()) {
    s = std::move(local);
    return {};
  }
  if (linhas.empty()) return {};
  return std::move(linhas.front());
}

optional<rejeicao_nfe> rejeicao_nfe::obter_por_chave(TOVRA::Sql::Database& db, const QString& chave, servico sv,
                                                     stack& s) {
  stack local;
  auto st =
      db.prepare(QString::fromUtf8(colunas) +
                     QStringLiteral(" WHERE rejeicao_nfe.chave_acesso = :chave AND rejeicao_nfe.servico = :servico"),
                 local);
  if (!local.failed() && st.bindValue(QStringLiteral(":chave"), Value(chave), local) &&
      st.bindValue(QStringLiteral(":servico"), Value(codigo_servico(sv)), local)) {
    auto result = st.execute(local);
    if (!local.failed()) {
      auto linhas = ler_linhas(result, linha_ilegivel::falha, local);
      if (!local.failed()) {
        if (linhas.empty()) return {};
        return std::move(linhas.front());
      }
    }
  }
  s = std::move(local);
  return {};
}

std::vector<rejeicao_nfe> rejeicao_nfe::listar_para_envio(TOVRA::Sql::Database& db, situacao_envio situacao,
                                                          std::uint32_t limite, stack& s) {
  const char* condicao =
      situacao == situacao_envio::nao_enviada
          ? " WHERE rejeicao_nfe.versao_registro_enviado IS NULL ORDER BY rejeicao_nfe.data_atualizacao_registro "
            "DESC LIMIT %1"
          : " WHERE rejeicao_nfe.versao_registro_enviado IS NOT NULL AND rejeicao_nfe.versao_registro_enviado != "
            "rejeicao_nfe.versao_registro ORDER BY rejeicao_nfe.data_atualizacao_registro DESC LIMIT %1";
  stack local;
  auto result = db.exec(QString::fromUtf8(colunas) + QString::fromUtf8(condicao).arg(limite), local);
  if (local.failed()) {
    s = std::move(local);
    return {};
  }
  auto linhas = ler_linhas(result, linha_ilegivel::pula, local);
  if (local.failed()) s = std::move(local);
  return linhas;
}

std::uint64_t rejeicao_nfe::atualizar(TOVRA::Sql::Database& db, const rejeicao_nfe& r, bool aumentar_versao, stack& s) {
  const std::uint64_t atual = r.versao_registro_;
  const std::uint64_t nova = aumentar_versao ? atual + 1 : atual;
  stack local;
  auto st = db.prepare(
      QStringLiteral("UPDATE rejeicao_nfe SET idempresa = :idempresa, chave_acesso = :chave_acesso, codigo_status = "
                     ":codigo_status, motivo = :motivo, data_rejeicao = :data_rejeicao, versao_layout = "
                     ":versao_layout, servico = :servico, webservice_id = :webservice_id, info_app = :info_app, "
                     "versao_registro_enviado = :versao_registro_enviado, versao_registro = :versao_registro_nova "
                     "WHERE id = :id AND versao_registro = :versao_registro_atual"),
      local);
  bool ok = !local.failed() && st.bindValue(QStringLiteral(":id"), Value(r.id_), local) &&
            bind_colunas(st, r, false, local) &&
            st.bindValue(QStringLiteral(":versao_registro_nova"), Value(nova), local) &&
            st.bindValue(QStringLiteral(":versao_registro_atual"), Value(atual), local);
  if (!ok) {
    s = std::move(local);
    return 0;
  }
  auto result = st.execute(local);
  if (local.failed()) {
    s = std::move(local);
    return 0;
  }
  // The connection reports matched rows, so 0 means the guard refused: the
  // row holds another version or is gone.
  if (result.numRowsAffected() == 0) {
    conflito(s, r.id_, atual);
    return 0;
  }
  return nova;
}

bool rejeicao_nfe::salvar(TOVRA::Sql::Database& db, stack& s) {
  if (id_ == 0) {
    const std::uint64_t id = inserir(db, *this, s);
    if (id == 0) return false;
    id_ = id;
  } else {
    const std::uint64_t v = atualizar(db, *this, modificado_, s);
    if (v == 0) return false;
    versao_registro_ = v;
  }
  modificado_ = false;
  return true;
}

bool rejeicao_nfe::remover(TOVRA::Sql::Database& db, stack& s) {
  if (id_ == 0) return true;
  stack local;
  auto result = db.exec(QStringLiteral("DELETE FROM rejeicao_nfe WHERE rejeicao_nfe.id = %1 AND "
                                       "rejeicao_nfe.versao_registro = %2")
                            .arg(id_)
                            .arg(versao_registro_),
                        local);
  if (local.failed()) {
    s = std::move(local);
    return false;
  }
  if (result.numRowsAffected() == 0) {
    conflito(s, id_, versao_registro_);
    return false;
  }
  id_ = 0;
  versao_registro_ = 1;
  versao_registro_enviado_.reset();
  modificado_ = false;
  return true;
}

void rejeicao_nfe::set_codigo_status(optional<std::int32_t> v) {
  codigo_status_ = v;
  modificado_ = true;
}
void rejeicao_nfe::set_motivo(optional<QString> v) {
  motivo_ = std::move(v);
  modificado_ = true;
}
void rejeicao_nfe::set_data_rejeicao(optional<QDateTime> v) {
  data_rejeicao_ = std::move(v);
  modificado_ = true;
}
void rejeicao_nfe::set_versao_layout(versao v) {
  versao_layout_ = v;
  modificado_ = true;
}
void rejeicao_nfe::set_webservice_id(QString v) {
  webservice_id_ = std::move(v);
  modificado_ = true;
}
void rejeicao_nfe::set_info_app(optional<QString> v) {
  info_app_ = std::move(v);
  modificado_ = true;
}

}  // namespace tovra::repository::entity
