#include "repository/entity/insucesso_entrega_nfe.h"

#include <QVariant>

#include <array>
#include <utility>
#include <vector>

#include "repository/entity/detail/bind.h"
#include "repository/entity/detail/coluna.h"
#include "sql/retry.h"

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
  r.marcar_gravado();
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

// The stored columns, in the order of the insert: each compared between
// two records and bound under a parameter name.
struct insucesso_entrega_nfe::colunas {
  using coluna = detail::coluna_mutavel<insucesso_entrega_nfe>;

  // A date-time as its column keeps it: the wall-clock it is stored as,
  // whole seconds. What a save compares must be what it stored.
  static QDateTime como_gravada(const QDateTime& v) {
    if (!v.isValid()) return v;
    const QDateTime parede = v.timeSpec() == Qt::LocalTime ? v.toUTC() : v;
    const QTime t = parede.time();
    return QDateTime(parede.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC);
  }
  static optional<QDateTime> como_gravada(const optional<QDateTime>& v) {
    if (!v.has_value()) return v;
    return como_gravada(*v);
  }
  template <class T>
  static const T& como_gravada(const T& v) {
    return v;
  }

  template <class T>
  static bool vincular_valor(TOVRA::Sql::PreparedStatement& st, const QString& nome, const T& v, stack& s) {
    return st.bindValue(nome, Value(como_gravada(v)), s);
  }
  template <class T>
  static bool vincular_valor(TOVRA::Sql::PreparedStatement& st, const QString& nome, const optional<T>& v, stack& s) {
    return detail::bind_opcional(st, nome, como_gravada(v), s);
  }
  // The protocol columns are text: a number compared with them would be
  // compared as a floating-point value.
  static bool vincular_valor(TOVRA::Sql::PreparedStatement& st, const QString& nome, const optional<std::uint64_t>& v,
                             stack& s) {
    return detail::bind_opcional(st, nome, v ? optional<QString>(QString::number(*v)) : optional<QString>(), s);
  }

  template <auto Membro>
  static constexpr coluna de(const char* nome) {
    return {nome,
            [](const insucesso_entrega_nfe& a, const insucesso_entrega_nfe& b) {
              return como_gravada(a.*Membro) == como_gravada(b.*Membro);
            },
            [](TOVRA::Sql::PreparedStatement& st, const QString& p, const insucesso_entrega_nfe& r, stack& s) {
              return vincular_valor(st, p, r.*Membro, s);
            }};
  }

  static const std::array<coluna, 13> todas;

  static QString parametro(const char* nome) { return QLatin1Char(':') + QLatin1String(nome); }
};

const std::array<insucesso_entrega_nfe::colunas::coluna, 13> insucesso_entrega_nfe::colunas::todas{
    de<&insucesso_entrega_nfe::idempresa_>("idempresa"),
    de<&insucesso_entrega_nfe::chave_>("chave"),
    de<&insucesso_entrega_nfe::numero_sequencial_>("numero_sequencial"),
    de<&insucesso_entrega_nfe::situacao_>("situacao"),
    de<&insucesso_entrega_nfe::data_emissao_autorizacao_>("data_emissao_autorizacao"),
    de<&insucesso_entrega_nfe::data_emissao_cancelamento_>("data_emissao_cancelamento"),
    de<&insucesso_entrega_nfe::data_tentativa_entrega_>("data_tentativa_entrega"),
    de<&insucesso_entrega_nfe::numero_tentativa_entrega_>("numero_tentativa_entrega"),
    de<&insucesso_entrega_nfe::motivo_>("motivo"),
    de<&insucesso_entrega_nfe::data_autorizacao_>("data_autorizacao"),
    de<&insucesso_entrega_nfe::protocolo_autorizacao_>("protocolo_autorizacao"),
    de<&insucesso_entrega_nfe::data_cancelamento_>("data_cancelamento"),
    de<&insucesso_entrega_nfe::protocolo_cancelamento_>("protocolo_cancelamento"),
};

bool insucesso_entrega_nfe::bind_colunas(TOVRA::Sql::PreparedStatement& st, stack& s) const {
  for (const auto& c : colunas::todas) {
    if (!c.vincular(st, colunas::parametro(c.nome), *this, s)) return false;
  }
  return true;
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
  marcar_gravado();
  return true;
}

insucesso_entrega_nfe::gravacao insucesso_entrega_nfe::reler(TOVRA::Sql::Database& db, stack& s) {
  auto st = db.prepare(QStringLiteral("SELECT id, idempresa, chave, numero_sequencial, situacao, "
                                      "data_emissao_autorizacao, data_emissao_cancelamento, data_tentativa_entrega, "
                                      "numero_tentativa_entrega, motivo, data_autorizacao, protocolo_autorizacao, "
                                      "data_cancelamento, protocolo_cancelamento FROM doce_insucesso_entrega_nfe "
                                      "WHERE id = :id"),
                       s);
  if (s.failed() || !st.bindValue(QStringLiteral(":id"), Value(id_), s)) return gravacao::falhou;
  auto result = st.execute(s);
  if (s.failed()) return gravacao::falhou;
  const bool existe = result.next(s);
  if (s.failed()) return gravacao::falhou;
  if (!existe) return gravacao::ausente;
  *this = from_row(result.row());
  return gravacao::prevaleceu;
}

insucesso_entrega_nfe::gravacao insucesso_entrega_nfe::atualizar(TOVRA::Sql::Database& db, stack& s) {
  if (!gravado_) {
    // Not read from the table: every column is written, by id alone.
    auto st = db.prepare(
        QStringLiteral(
            "UPDATE doce_insucesso_entrega_nfe SET idempresa = :idempresa, chave = :chave, numero_sequencial "
            "= :numero_sequencial, situacao = :situacao, data_emissao_autorizacao = "
            ":data_emissao_autorizacao, data_emissao_cancelamento = :data_emissao_cancelamento, "
            "data_tentativa_entrega = :data_tentativa_entrega, numero_tentativa_entrega = "
            ":numero_tentativa_entrega, motivo = :motivo, data_autorizacao = :data_autorizacao, "
            "protocolo_autorizacao = :protocolo_autorizacao, data_cancelamento = :data_cancelamento, "
            "protocolo_cancelamento = :protocolo_cancelamento WHERE id = :id"),
        s);
    if (s.failed() || !bind_colunas(st, s) || !st.bindValue(QStringLiteral(":id"), Value(id_), s))
      return gravacao::falhou;
    st.execute(s);
    if (s.failed()) return gravacao::falhou;
    marcar_gravado();
    return gravacao::gravada;
  }
  const auto mudadas = detail::alteradas(colunas::todas, *this, *gravado_);
  if (mudadas.empty()) return gravacao::gravada;
  const auto casadas =
      detail::atualizar_condicional(db, "doce_insucesso_entrega_nfe", id_, mudadas, *this, *gravado_, s);
  if (!casadas.has_value()) return gravacao::falhou;
  if (*casadas > 0) {
    marcar_gravado();
    return gravacao::gravada;
  }
  // Another request changed the row since it was read: it stands, and the
  // record takes it; when it already holds every value meant, the save is done.
  const insucesso_entrega_nfe pretendido = *this;
  const gravacao lida = reler(db, s);
  if (lida != gravacao::prevaleceu) {
    if (lida == gravacao::ausente) *this = pretendido;
    return lida;
  }
  return detail::iguais(mudadas, *this, pretendido) ? gravacao::gravada : gravacao::prevaleceu;
}

insucesso_entrega_nfe::gravacao insucesso_entrega_nfe::remover(TOVRA::Sql::Database& db, stack& s) {
  detail::colunas_mutaveis<insucesso_entrega_nfe> todas;
  if (gravado_) {
    for (const auto& c : colunas::todas) todas.push_back(&c);
  }
  auto st = db.prepare(
      QStringLiteral("DELETE FROM doce_insucesso_entrega_nfe WHERE id = :id") + detail::condicao_lidos(todas), s);
  if (s.failed() || !st.bindValue(QStringLiteral(":id"), Value(id_), s) ||
      (gravado_ && !detail::vincular_lidos(st, todas, *gravado_, s)))
    return gravacao::falhou;
  auto result = st.execute(s);
  if (s.failed()) return gravacao::falhou;
  if (result.numRowsAffected() == 0) {
    const insucesso_entrega_nfe antes = *this;
    const gravacao lida = reler(db, s);
    if (lida == gravacao::ausente) *this = antes;
    if (lida != gravacao::prevaleceu) return lida;
    return gravacao::prevaleceu;
  }
  id_ = 0;
  gravado_.reset();
  return gravacao::gravada;
}

void insucesso_entrega_nfe::marcar_gravado() {
  gravado_.reset();
  gravado_ = std::make_shared<const insucesso_entrega_nfe>(*this);
}

void insucesso_entrega_nfe::restaurar_valores(const insucesso_entrega_nfe& outro) {
  auto gravado = gravado_;
  const std::uint64_t id = id_;
  *this = outro;
  id_ = id;
  gravado_ = std::move(gravado);
}

insucesso_entrega_nfe::gravacao insucesso_entrega_nfe::salvar_transicao(TOVRA::Sql::Database& db, stack& s) {
  gravacao g = gravacao::falhou;
  const bool feito = ::tovra::sql::repetir_em_conflito(
      db, "insucesso_entrega_nfe",
      [&](stack& p) {
        if (id_ == 0) {
          g = inserir(db, p) ? gravacao::gravada : gravacao::falhou;
        } else {
          g = atualizar(db, p);
        }
      },
      s);
  return feito ? g : gravacao::falhou;
}

bool insucesso_entrega_nfe::salvar(TOVRA::Sql::Database& db, stack& s) {
  return salvar_transicao(db, s) == gravacao::gravada;
}

}  // namespace tovra::repository::entity
