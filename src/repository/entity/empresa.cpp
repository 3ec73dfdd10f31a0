#include "repository/entity/empresa.h"

#include <QVariant>

#include <string>
#include <utility>

#include "app/servico/status/geral_result_category.h"
#include "app/util/fatal.h"
#include "app/servico/status/empresa_result_category.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/colunas_alteradas.h"
#include "repository/entity/detail/salvar_repetindo.h"
#include "repository/entity/detail/tamanho.h"
#include "repository/entity/detail/valor_invalido.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;
using tipo_emissao = empresa::tipo_emissao;
using versao = empresa::versao;
using ambiente = empresa::ambiente;

const char* const leitura =
    "SELECT empresa.id, empresa.cnpj, empresa.uf, empresa.email, empresa.data_alteracao, empresa.razao_social, "
    "grupo.id AS id_grupo, configuracao.id AS id_configuracao, configuracao.modo_emissao, "
    "configuracao.fuso_horario, configuracao.ambiente, configuracao.versao_documento FROM empresa INNER JOIN "
    "configuracao ON empresa.id = configuracao.idempresa INNER JOIN grupo ON empresa.idgrupo = grupo.id";

// The stored emission-mode codes follow an order of their own, not the
// enumeration's.
bool ler_modo_emissao(std::uint32_t codigo, tipo_emissao& m) {
  switch (codigo) {
    case 1:
      m = tipo_emissao::normal;
      return true;
    case 2:
      m = tipo_emissao::contingencia_scan;
      return true;
    case 3:
      m = tipo_emissao::contingencia_dpec;
      return true;
    case 4:
      m = tipo_emissao::contingencia_fs_da;
      return true;
    case 5:
      m = tipo_emissao::contingencia_fs_ia;
      return true;
    case 6:
      m = tipo_emissao::contingencia_svc_an;
      return true;
    case 7:
      m = tipo_emissao::contingencia_svc_rs;
      return true;
    default:
      return false;
  }
}

// 0 for the off-line mode, which has no stored code.
std::uint32_t codigo_modo_emissao(tipo_emissao m) {
  switch (m) {
    case tipo_emissao::normal:
      return 1;
    case tipo_emissao::contingencia_fs_ia:
      return 5;
    case tipo_emissao::contingencia_scan:
      return 2;
    case tipo_emissao::contingencia_dpec:
      return 3;
    case tipo_emissao::contingencia_fs_da:
      return 4;
    case tipo_emissao::contingencia_svc_an:
      return 6;
    case tipo_emissao::contingencia_svc_rs:
      return 7;
    case tipo_emissao::contingencia_offline:
      return 0;
  }
  util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_empresa_obtercodigomodoemissao", 1);
}

std::uint16_t codigo_versao(versao v) {
  switch (v) {
    case versao::v3_10:
      return 1;
    case versao::v4_00:
      return 2;
  }
  util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_empresa_obtercodigoversaodocumento", 1);
}

std::uint32_t codigo_ambiente(ambiente a) {
  switch (a) {
    case ambiente::homologacao:
      return 2;
    case ambiente::producao:
      return 1;
  }
  util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_empresa_obtercodigotipoambiente", 1);
}

// The off-line mode has no stored code: the stack is set to general code 12.
bool recusar_sem_codigo(tipo_emissao m, stack& s) {
  if (codigo_modo_emissao(m) != 0) return false;
  stack nova;
  velk::core::v6::result::push<app::servico::status::geral_result_category, 12>(nova, std::string_view("modo_emissao"));
  s = std::move(nova);
  return true;
}

std::string texto(const QVariant& v) { return detail::nulo(v) ? std::string("NULL") : v.toString().toStdString(); }

// Runs on a stack of its own; its outcome is not looked at.
void desfazer(TOVRA::Sql::Database& db) {
  stack local;
  db.exec(QStringLiteral("ROLLBACK"), local);
}

// `todas` binds every column.
constexpr unsigned todas = ~0u;
constexpr unsigned b_razao_social = empresa::c_razao_social, b_uf = empresa::c_uf, b_email = empresa::c_email,
                   b_modo_emissao = empresa::c_modo_emissao, b_versao_documento = empresa::c_versao_documento,
                   b_fuso_horario = empresa::c_fuso_horario, b_ambiente = empresa::c_ambiente;

constexpr std::pair<unsigned, const char*> colunas_empresa[] = {
    {b_razao_social, "razao_social"}, {b_uf, "uf"}, {b_email, "email"}};
constexpr std::pair<unsigned, const char*> colunas_configuracao[] = {{b_modo_emissao, "modo_emissao"},
                                                                     {b_versao_documento, "versao_documento"},
                                                                     {b_fuso_horario, "fuso_horario"},
                                                                     {b_ambiente, "ambiente"}};

// Binds the named parameter when its bit is among `campos`.
bool ligar(TOVRA::Sql::PreparedStatement& st, unsigned campos, unsigned campo, const char* nome, const Value& valor,
           stack& s) {
  return (campos & campo) == 0 || st.bindValue(QLatin1String(nome), valor, s);
}

bool bind_configuracao(TOVRA::Sql::PreparedStatement& st, const empresa& e, unsigned campos, stack& s) {
  return ligar(st, campos, b_modo_emissao, ":modo_emissao", Value(codigo_modo_emissao(e.get_modo_emissao())), s) &&
         ligar(st, campos, b_versao_documento, ":versao_documento", Value(codigo_versao(e.get_versao_documento())),
               s) &&
         ligar(st, campos, b_fuso_horario, ":fuso_horario", Value(e.get_fuso_horario()), s) &&
         ligar(st, campos, b_ambiente, ":ambiente", Value(codigo_ambiente(e.get_ambiente())), s);
}

bool bind_empresa(TOVRA::Sql::PreparedStatement& st, const empresa& e, unsigned campos, stack& s) {
  const auto email = e.get_email();
  return ligar(st, campos, b_razao_social, ":razao_social", Value(e.get_razao_social()), s) &&
         ligar(st, campos, b_uf, ":uf", Value(e.get_uf()), s) &&
         ligar(st, campos, b_email, ":email", Value(email.has_value() ? *email : QString()), s);
}

}  // namespace

empresa::empresa(const grupo& g, const velk::erp::v10::cnpj& cnpj) : cnpj_(cnpj), id_grupo_(g.get_id()) {}

optional<empresa> empresa::from_row(const TOVRA::Sql::Row& row, stack& s) {
  empresa e;
  e.id_grupo_ = row.value(QStringLiteral("id_grupo")).toULongLong();
  e.id_ = row.value(QStringLiteral("id")).toULongLong();
  e.id_configuracao_ = row.value(QStringLiteral("id_configuracao")).toULongLong();

  const QVariant cnpj = row.value(QStringLiteral("cnpj"));
  auto lido = velk::erp::v10::cnpj::from_string(cnpj.toString().toStdString());
  if (!lido) {
    detail::valor_invalido(s, "empresa", "cnpj", texto(cnpj));
    return {};
  }
  e.cnpj_ = lido.value();
  e.fuso_horario_ = row.value(QStringLiteral("fuso_horario")).toInt();

  bool ok = false;
  const QVariant modo = row.value(QStringLiteral("modo_emissao"));
  const std::uint32_t codigo_modo = modo.toUInt(&ok);
  if (!ok || !ler_modo_emissao(codigo_modo, e.modo_emissao_)) {
    detail::valor_invalido(s, "configuracao", "modo_emissao", texto(modo));
    return {};
  }
  const QVariant versao_documento = row.value(QStringLiteral("versao_documento"));
  const std::uint32_t codigo_versao_documento = versao_documento.toUInt(&ok);
  if (!ok || (codigo_versao_documento != 1 && codigo_versao_documento != 2)) {
    detail::valor_invalido(s, "configuracao", "versao_documento", texto(versao_documento));
    return {};
  }
  e.versao_documento_ = codigo_versao_documento == 1 ? versao::v3_10 : versao::v4_00;
  const QVariant amb = row.value(QStringLiteral("ambiente"));
  const std::uint32_t codigo_amb = amb.toUInt(&ok);
  if (!ok || (codigo_amb != 1 && codigo_amb != 2)) {
    detail::valor_invalido(s, "configuracao", "ambiente", texto(amb));
    return {};
  }
  e.ambiente_ = codigo_amb == 1 ? ambiente::producao : ambiente::homologacao;

  e.uf_ = row.value(QStringLiteral("uf")).toString();
  e.razao_social_ = row.value(QStringLiteral("razao_social")).toString();
  e.data_alteracao_ = row.value(QStringLiteral("data_alteracao")).toDateTime();
  const QVariant email = row.value(QStringLiteral("email"));
  if (!detail::nulo(email) && !email.toString().isEmpty()) e.email_ = email.toString();
  e.versao_lida_ = e.versao_documento_;
  return e;
}

optional<empresa> empresa::obter_por_cnpj(TOVRA::Sql::Database& db, const velk::erp::v10::cnpj& cnpj, stack& s) {
  // Prepared, so that the session keeps the statement for every call.
  auto st = db.prepare(QString::fromUtf8(leitura) + QStringLiteral(" WHERE empresa.cnpj = :cnpj"), s);
  if (s.failed() || !st.bindValue(QStringLiteral(":cnpj"), Value(QString::fromStdString(cnpj.to_string())), s))
    return {};
  auto result = st.execute(s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row(), s);
}

bool empresa::textos_cabem(stack& s) const {
  // The sizes of the columns razao_social, email and uf.
  return detail::cabe<2>(razao_social_, 60, "razao_social", s) &&
         detail::cabe<3>(email_.has_value() ? *email_ : QString(), 60, "email", s) && detail::cabe<4>(uf_, 2, "uf", s);
}

bool empresa::salvar(TOVRA::Sql::Database& db, stack& s) {
  if (recusar_sem_codigo(modo_emissao_, s) || !textos_cabem(s)) return false;
  if (id_ != 0)
    return detail::salvar_repetindo(db, "empresa", s, [&](stack& p) { return atualizar_linhas(db, true, p); });
  const std::uint64_t id = id_;
  const std::uint64_t id_configuracao = id_configuracao_;
  const QDateTime data_alteracao = data_alteracao_;
  bool ok = false;
  try {
    db.exec(QStringLiteral("START TRANSACTION"), s);
    ok = !s.failed() && inserir_linhas(db, s);
    if (ok) {
      // A COMMIT that fails leaves nothing stored.
      db.exec(QStringLiteral("COMMIT"), s);
      ok = !s.failed();
    }
  } catch (...) {
    desfazer(db);
    id_ = id;
    id_configuracao_ = id_configuracao;
    data_alteracao_ = data_alteracao;
    throw;
  }
  if (!ok) {
    desfazer(db);
    id_ = id;
    id_configuracao_ = id_configuracao;
    data_alteracao_ = data_alteracao;
    return false;
  }
  alterados_ = 0;
  versao_lida_ = versao_documento_;
  return true;
}

bool empresa::salvar_em_transacao(TOVRA::Sql::Database& db, stack& s) {
  if (recusar_sem_codigo(modo_emissao_, s) || !textos_cabem(s)) return false;
  const std::uint64_t id = id_;
  const std::uint64_t id_configuracao = id_configuracao_;
  const QDateTime data_alteracao = data_alteracao_;
  if (id_ != 0 ? atualizar_linhas(db, false, s) : inserir_linhas(db, s)) {
    alterados_ = 0;
    versao_lida_ = versao_documento_;
    return true;
  }
  id_ = id;
  id_configuracao_ = id_configuracao;
  data_alteracao_ = data_alteracao;
  return false;
}

bool empresa::inserir_linhas(TOVRA::Sql::Database& db, stack& s) {
  auto st = db.prepare(QStringLiteral("INSERT INTO empresa (idgrupo, cnpj, razao_social, uf, email) VALUES "
                                      "(:idgrupo, :cnpj, :razao_social, :uf, :email)"),
                       s);
  if (s.failed()) return false;
  if (!st.bindValue(QStringLiteral(":idgrupo"), Value(id_grupo_), s) ||
      !st.bindValue(QStringLiteral(":cnpj"), Value(cnpj_.to_string()), s) || !bind_empresa(st, *this, todas, s)) {
    return false;
  }
  auto result = st.execute(s);
  if (s.failed()) return false;
  id_ = result.lastInsertId();

  st = db.prepare(QStringLiteral("INSERT INTO configuracao (idempresa, modo_emissao, versao_documento, fuso_horario, "
                                 "ambiente) VALUES (:idempresa, :modo_emissao, :versao_documento, :fuso_horario, "
                                 ":ambiente)"),
                  s);
  if (s.failed()) return false;
  if (!st.bindValue(QStringLiteral(":idempresa"), Value(id_), s) || !bind_configuracao(st, *this, todas, s))
    return false;
  result = st.execute(s);
  if (s.failed()) return false;
  id_configuracao_ = result.lastInsertId();
  return ler_data_alteracao(db, s);
}

// The columns set since the read, the company's and the configuration's in
// one transaction of its own (`propria`) when both have some; then the
// stamp the database gave.
bool empresa::atualizar_linhas(TOVRA::Sql::Database& db, bool propria, stack& s) {
  const bool transacao = propria && (alterados_ & c_empresa) != 0 && (alterados_ & c_configuracao) != 0;
  if (transacao) {
    db.exec(QStringLiteral("START TRANSACTION"), s);
    if (s.failed()) return false;
  }
  bool ok = atualizar_colunas(db, s) && ler_data_alteracao(db, s);
  if (transacao && ok) {
    db.exec(QStringLiteral("COMMIT"), s);
    ok = !s.failed();
  }
  if (transacao && !ok) desfazer(db);
  if (!ok) return false;
  alterados_ = 0;
  versao_lida_ = versao_documento_;
  return true;
}

bool empresa::atualizar_colunas(TOVRA::Sql::Database& db, stack& s) {
  const unsigned empresa_alterada = alterados_ & c_empresa;
  const unsigned configuracao_alterada = alterados_ & c_configuracao;
  if (empresa_alterada != 0) {
    // The CNPJ and the group of a stored company never change.
    auto st = db.prepare(QStringLiteral("UPDATE empresa SET %1 WHERE id = :id")
                             .arg(detail::atribuicoes(empresa_alterada, colunas_empresa)),
                         s);
    if (s.failed()) return false;
    if (!st.bindValue(QStringLiteral(":id"), Value(id_), s) || !bind_empresa(st, *this, empresa_alterada, s))
      return false;
    st.execute(s);
    if (s.failed()) return false;
  }
  if (configuracao_alterada != 0) {
    // The layout version only goes forward from what was read: written
    // while the row still holds it.
    const bool versao = (configuracao_alterada & c_versao_documento) != 0;
    auto st =
        db.prepare(QStringLiteral("UPDATE configuracao SET %1 WHERE id = :id%2")
                       .arg(detail::atribuicoes(configuracao_alterada, colunas_configuracao),
                            versao ? QStringLiteral(" AND versao_documento = :lido_versao_documento") : QString()),
                   s);
    if (s.failed()) return false;
    if (!st.bindValue(QStringLiteral(":id"), Value(id_configuracao_), s) ||
        !bind_configuracao(st, *this, configuracao_alterada, s) ||
        (versao && !st.bindValue(QStringLiteral(":lido_versao_documento"), Value(codigo_versao(versao_lida_)), s))) {
      return false;
    }
    auto result = st.execute(s);
    if (s.failed()) return false;
    if (versao && result.numRowsAffected() == 0) {
      stack nova;
      velk::core::v6::result::push<app::servico::status::empresa_result_category, 1>(nova, cnpj_);
      s = std::move(nova);
      return false;
    }
  }
  return true;
}

bool empresa::ler_data_alteracao(TOVRA::Sql::Database& db, stack& s) {
  auto result = db.exec(QStringLiteral("SELECT data_alteracao FROM empresa WHERE id = '%1'").arg(id_), s);
  if (s.failed()) return false;
  const bool linha = result.next(s);
  if (s.failed()) return false;
  data_alteracao_ = linha ? result.row().value(QStringLiteral("data_alteracao")).toDateTime() : QDateTime();
  return true;
}

}  // namespace tovra::repository::entity
