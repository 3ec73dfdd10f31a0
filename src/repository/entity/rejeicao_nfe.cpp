#include "repository/entity/rejeicao_nfe.h"

#include <QStringList>
#include <QVariant>

#include <utility>

#include "app/servico/status/geral_result_category.h"
#include "app/util/fatal.h"
#include "repository/entity/detail/bind.h"
#include "repository/entity/detail/salvar_repetindo.h"
#include "repository/entity/detail/valor_invalido.h"

namespace tovra::repository::entity {

namespace {

using velk::core::v6::optional;
using velk::core::v6::result::stack;
using versao = velk::erp::v10::erfb::nfe::versao;
using TOVRA::Sql::Value;

const char* const selecao =
    "SELECT rejeicao_nfe.id, rejeicao_nfe.idempresa, rejeicao_nfe.chave_acesso, rejeicao_nfe.codigo_status, "
    "rejeicao_nfe.motivo, rejeicao_nfe.data_rejeicao, rejeicao_nfe.versao_layout, rejeicao_nfe.servico, "
    "rejeicao_nfe.webservice_id, rejeicao_nfe.info_app, rejeicao_nfe.versao_registro, "
    "rejeicao_nfe.versao_registro_enviado, (SELECT c.fuso_horario FROM configuracao c WHERE c.idempresa = "
    "rejeicao_nfe.idempresa) AS fuso_horario";
const QString colunas = QString::fromUtf8(selecao) + QStringLiteral(" FROM rejeicao_nfe");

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

// With `pagina`, also where the rows read stopped and how many were read.
std::vector<rejeicao_nfe> ler_linhas(TOVRA::Sql::Result& result, linha_ilegivel ilegivel, stack& s,
                                     rejeicao_nfe::pagina_envio* pagina = nullptr, std::uint32_t* lidas = nullptr) {
  std::vector<rejeicao_nfe> out;
  stack local;
  while (result.next(local)) {
    if (pagina != nullptr) {
      ++*lidas;
      pagina->ultima = rejeicao_nfe::posicao_envio{
          result.row().value(QStringLiteral("posicao_envio")).toLongLong(),
          result.row().value(QStringLiteral("id")).toULongLong(),
      };
    }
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

using estado = rejeicao_nfe::estado;

// How the columns keep each kind of value: dates as instants to the second,
// the layout as its stored code.
bool igual_coluna(const optional<QDateTime>& a, const optional<QDateTime>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || a->toSecsSinceEpoch() == b->toSecsSinceEpoch();
}
template <class T>
bool igual_coluna(const T& a, const T& b) {
  return a == b;
}

bool vincular_coluna(TOVRA::Sql::PreparedStatement& st, const QString& n, const optional<QDateTime>& v, stack& s) {
  // A TIMESTAMP column: bound as an instant, so the session's UTC offset is
  // applied, and to the second it keeps, so that a condition on what was
  // written finds it.
  if (v.has_value()) {
    const QDateTime segundo =
        QDateTime::fromSecsSinceEpoch(v->toSecsSinceEpoch(), Qt::OffsetFromUTC, v->offsetFromUtc());
    return st.bindValue(n, Value(TOVRA::Sql::Timestamp{segundo}), s);
  }
  return st.bindValue(n, Value(TOVRA::Sql::Null{}), s);
}
bool vincular_coluna(TOVRA::Sql::PreparedStatement& st, const QString& n, versao v, stack& s) {
  return st.bindValue(n, Value(codigo_versao_layout(v)), s);
}
bool vincular_coluna(TOVRA::Sql::PreparedStatement& st, const QString& n, const QString& v, stack& s) {
  return st.bindValue(n, Value(v), s);
}
template <class T>
bool vincular_coluna(TOVRA::Sql::PreparedStatement& st, const QString& n, const optional<T>& v, stack& s) {
  return detail::bind_opcional(st, n, v, s);
}

// The column `nome` holding the member `Membro` of the image.
template <auto Membro>
constexpr detail::coluna_mutavel<estado> coluna(const char* nome) {
  return {nome, [](const estado& a, const estado& b) { return igual_coluna(a.*Membro, b.*Membro); },
          [](TOVRA::Sql::PreparedStatement& st, const QString& n, const estado& e, stack& s) {
            return vincular_coluna(st, n, e.*Membro, s);
          }};
}

const detail::coluna_mutavel<estado> mutaveis[] = {
    coluna<&estado::codigo_status>("codigo_status"),
    coluna<&estado::motivo>("motivo"),
    coluna<&estado::data_rejeicao>("data_rejeicao"),
    coluna<&estado::versao_layout>("versao_layout"),
    coluna<&estado::webservice_id>("webservice_id"),
    coluna<&estado::info_app>("info_app"),
    coluna<&estado::versao_registro_enviado>("versao_registro_enviado"),
};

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
  r.lido_ = r.imagem();
  return r;
}

rejeicao_nfe::estado rejeicao_nfe::imagem() const {
  return estado{codigo_status_, motivo_,   data_rejeicao_,          versao_layout_,
                webservice_id_, info_app_, versao_registro_enviado_};
}

bool rejeicao_nfe::bind_colunas(TOVRA::Sql::PreparedStatement& st, const rejeicao_nfe& r, stack& s) {
  if (!st.bindValue(QStringLiteral(":idempresa"), Value(r.idempresa_), s) ||
      !st.bindValue(QStringLiteral(":chave_acesso"), Value(r.chave_acesso_), s) ||
      !st.bindValue(QStringLiteral(":servico"), Value(codigo_servico(r.servico_)), s) ||
      !st.bindValue(QStringLiteral(":versao_registro"), Value(r.versao_registro_), s)) {
    return false;
  }
  const estado e = r.imagem();
  for (const auto& c : mutaveis) {
    if (!c.vincular(st, QStringLiteral(":") + QLatin1String(c.nome), e, s)) return false;
  }
  return true;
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
  if (local.failed() || !bind_colunas(st, r, local)) {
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
  auto result = db.exec(colunas + QStringLiteral(" WHERE rejeicao_nfe.id = %1").arg(id), local);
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
  auto st = db.prepare(
      colunas + QStringLiteral(" WHERE rejeicao_nfe.chave_acesso = :chave AND rejeicao_nfe.servico = :servico"), local);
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

rejeicao_nfe::pagina_envio rejeicao_nfe::listar_pagina_para_envio(TOVRA::Sql::Database& db, situacao_envio situacao,
                                                                  std::uint32_t limite,
                                                                  const optional<posicao_envio>& apos, stack& s) {
  // situacao_envio, kept by the database, is 0 for a row never sent and 1
  // for one changed since it was sent; its index holds those rows alone, in
  // the listing's order.
  QString sql =
      QString::fromUtf8(selecao) +
      QStringLiteral(
          ", UNIX_TIMESTAMP(rejeicao_nfe.data_atualizacao_registro) AS posicao_envio FROM "
          "rejeicao_nfe FORCE INDEX (`idx_rejeicao_nfe_situacao_envio`) WHERE rejeicao_nfe.situacao_envio = %1")
          .arg(situacao == situacao_envio::nao_enviada ? 0 : 1);
  if (apos.has_value()) {
    sql += QStringLiteral(
               " AND (rejeicao_nfe.data_atualizacao_registro < FROM_UNIXTIME(%1) OR "
               "(rejeicao_nfe.data_atualizacao_registro = FROM_UNIXTIME(%1) AND rejeicao_nfe.id < %2))")
               .arg(apos->data_atualizacao)
               .arg(apos->id);
  }
  sql += QStringLiteral(" ORDER BY rejeicao_nfe.data_atualizacao_registro DESC, rejeicao_nfe.id DESC LIMIT %1")
             .arg(limite);
  stack local;
  pagina_envio pagina;
  auto result = db.exec(sql, local);
  if (local.failed()) {
    s = std::move(local);
    return {};
  }
  std::uint32_t lidas = 0;
  pagina.linhas = ler_linhas(result, linha_ilegivel::pula, local, &pagina, &lidas);
  if (local.failed()) {
    s = std::move(local);
    return {};
  }
  pagina.completa = limite > 0 && lidas == limite;
  return pagina;
}

std::vector<rejeicao_nfe> rejeicao_nfe::listar_para_envio(TOVRA::Sql::Database& db, situacao_envio situacao,
                                                          std::uint32_t limite, stack& s) {
  return listar_pagina_para_envio(db, situacao, limite, velk::core::v6::nullopt, s).linhas;
}

optional<std::uint64_t> rejeicao_nfe::atualizar_condicional(TOVRA::Sql::Database& db,
                                                            const detail::colunas_mutaveis<estado>& mudadas,
                                                            const estado& agora, stack& s) {
  QStringList atribuicoes;
  for (const auto* c : mudadas) atribuicoes << QStringLiteral("%1 = :%1").arg(QLatin1String(c->nome));
  // The new version is read back through LAST_INSERT_ID, on this connection only.
  if (modificado_) atribuicoes << QStringLiteral("versao_registro = LAST_INSERT_ID(versao_registro + 1)");
  // Nothing to write: the guard alone is checked.
  if (atribuicoes.isEmpty()) atribuicoes << QStringLiteral("versao_registro = versao_registro");
  QString sql = QStringLiteral("UPDATE rejeicao_nfe SET ") + atribuicoes.join(QStringLiteral(", ")) +
                QStringLiteral(" WHERE id = :id") + detail::condicao_lidos(mudadas);
  // The exporter's mark says which version it sent.
  if (!modificado_) sql += QStringLiteral(" AND versao_registro = :versao_lida");
  auto st = db.prepare(sql, s);
  if (s.failed()) return {};
  for (const auto* c : mudadas) {
    if (!c->vincular(st, QStringLiteral(":") + QLatin1String(c->nome), agora, s)) return {};
  }
  if (!st.bindValue(QStringLiteral(":id"), Value(id_), s) || !detail::vincular_lidos(st, mudadas, lido_, s)) return {};
  if (!modificado_ && !st.bindValue(QStringLiteral(":versao_lida"), Value(versao_registro_), s)) return {};
  auto result = st.execute(s);
  if (s.failed()) return {};
  const std::uint64_t casadas = result.numRowsAffected();
  if (casadas > 0 && modificado_) versao_registro_ = result.lastInsertId();
  return casadas;
}

rejeicao_nfe::gravacao rejeicao_nfe::salvar_transicao(TOVRA::Sql::Database& db, stack& s) {
  if (id_ == 0) {
    std::uint64_t id = 0;
    if (!detail::salvar_repetindo(db, "rejeicao_nfe", s, [&](stack& p) {
          id = inserir(db, *this, p);
          return id != 0;
        })) {
      return gravacao::falhou;
    }
    id_ = id;
    modificado_ = false;
    lido_ = imagem();
    return gravacao::gravada;
  }
  const estado agora = imagem();
  const auto mudadas = detail::alteradas(mutaveis, agora, lido_);
  optional<std::uint64_t> casadas;
  if (!detail::salvar_repetindo(db, "rejeicao_nfe", s, [&](stack& p) {
        casadas = atualizar_condicional(db, mudadas, agora, p);
        return casadas.has_value();
      })) {
    return gravacao::falhou;
  }
  if (*casadas > 0) {
    modificado_ = false;
    lido_ = agora;
    return gravacao::gravada;
  }
  // Another write came first: what is stored now decides.
  auto guardado = obter_por_id(db, id_, s);
  if (s.failed()) return gravacao::falhou;
  if (!guardado.has_value()) return gravacao::ausente;
  const bool iguais = detail::iguais(mudadas, agora, guardado->lido_) &&
                      (modificado_ || guardado->versao_registro_ == versao_registro_);
  *this = std::move(*guardado);
  return iguais ? gravacao::gravada : gravacao::prevaleceu;
}

bool rejeicao_nfe::salvar(TOVRA::Sql::Database& db, stack& s) {
  rejeicao_nfe copia = *this;
  switch (copia.salvar_transicao(db, s)) {
    case gravacao::gravada:
      *this = std::move(copia);
      return true;
    case gravacao::prevaleceu:
    case gravacao::ausente:
      conflito(s, id_, versao_registro_);
      return false;
    case gravacao::falhou:
      break;
  }
  return false;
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
