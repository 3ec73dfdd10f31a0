#include "repository/entity/detail/evento_ibs_cbs.h"

#include <QVariant>

#include <utility>

#include "app/util/data_hora.h"
#include "repository/entity/detail/bind.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/texto_chave.h"
#include "sql/chave_duplicada.h"
#include "sql/retry.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"

namespace tovra::repository::entity::detail {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;

// Whether the table holds the event's row; false with the stack failed
// when it could not be read.
bool linha_existe(TOVRA::Sql::Database& db, const QString& tabela, const velk::erp::v10::erfb::chave_acesso& chave,
                  std::uint8_t numero_sequencial, stack& s) {
  const auto texto = texto_chave(chave, s);
  if (!texto) return false;
  auto result = db.exec(QStringLiteral("SELECT chave FROM %1 WHERE chave = '%2' AND numero_sequencial = %3")
                            .arg(tabela, *texto)
                            .arg(numero_sequencial),
                        s);
  if (s.failed()) return false;
  const bool existe = result.next(s);
  return existe && !s.failed();
}

}  // namespace

velk::core::v6::datetime evento_ibs_cbs::data_lida(const QVariant& v) const {
  return util::converter_de_qdatetime(util::instante_no_fuso(v.toDateTime(), fuso_));
}

Value evento_ibs_cbs::data_gravada(const velk::core::v6::datetime& v) const {
  return Value(v.is_valid() ? util::parede_no_fuso(v, fuso_) : v);
}

evento_ibs_cbs::evento_ibs_cbs(QString nome_tabela)
    : nome_tabela_xml_(QStringLiteral("doce_") + nome_tabela + QStringLiteral("_xml")),
      nome_tabela_(std::move(nome_tabela)) {}

evento_ibs_cbs::evento_ibs_cbs(const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t numero_sequencial,
                               std::uint64_t id_empresa, std::int32_t fuso, QString nome_tabela)
    : evento_ibs_cbs(std::move(nome_tabela)) {
  chave_ = chave;
  numero_sequencial_ = numero_sequencial;
  id_empresa_ = id_empresa;
  fuso_ = fuso;
}

bool evento_ibs_cbs::carregar(TOVRA::Sql::Database& db, const velk::erp::v10::erfb::chave_acesso& chave,
                              std::uint8_t numero_sequencial, std::int32_t fuso, stack& s) {
  fuso_ = fuso;
  // Only the key's digits and a number reach the text.
  const auto texto = texto_chave(chave, s);
  if (!texto) return false;
  auto result = db.exec(QStringLiteral("SELECT chave, numero_sequencial, id_empresa, data_emissao_autorizacao, motivo, "
                                       "data_autorizacao, protocolo_autorizacao, data_emissao_cancelamento, "
                                       "data_cancelamento, protocolo_cancelamento FROM %1 WHERE chave = '%2' AND "
                                       "numero_sequencial = %3")
                            .arg(nome_tabela_, *texto)
                            .arg(numero_sequencial),
                        s);
  if (s.failed() || !result.next(s)) return false;
  return from_row(result.row(), s);
}

bool evento_ibs_cbs::from_row(const TOVRA::Sql::Row& row, stack& s) {
  const QByteArray chave = row.value(QStringLiteral("chave")).toString().toUtf8();
  velk::erp::v10::erfb::chave_acesso lida;
  const int r = velk::core::v6::value_converter<velk::erp::v10::erfb::chave_acesso>::make_value(lida, chave.constData(),
                                                                                                chave.size());
  if (r == 2 || r == 3) {
    using velk::core::v6::converter_result_category;
    stack nova;
    if (r == 2)
      velk::core::v6::result::push<converter_result_category, 1>(nova);
    else
      velk::core::v6::result::push<converter_result_category, 2>(nova);
    s = std::move(nova);
  }
  if (s.failed()) return false;
  chave_ = lida;
  numero_sequencial_ = static_cast<std::uint8_t>(row.value(QStringLiteral("numero_sequencial")).toUInt());
  id_empresa_ = row.value(QStringLiteral("id_empresa")).toULongLong();
  const QVariant motivo = row.value(QStringLiteral("motivo"));
  if (!nulo(motivo)) motivo_ = motivo.toString().toStdString();
  data_emissao_autorizacao_ = data_lida(row.value(QStringLiteral("data_emissao_autorizacao")));
  auto ler_data = [&](const char* nome, optional<velk::core::v6::datetime>& campo) {
    const QVariant v = row.value(QString::fromLatin1(nome));
    if (!nulo(v)) campo = data_lida(v);
  };
  auto ler_protocolo = [&](const char* nome, optional<std::uint64_t>& campo) {
    const QVariant v = row.value(QString::fromLatin1(nome));
    if (nulo(v)) return;
    bool ok = false;
    const std::uint64_t n = v.toString().toULongLong(&ok);
    campo = ok ? n : std::uint64_t{0};
  };
  ler_data("data_autorizacao", data_autorizacao_);
  ler_protocolo("protocolo_autorizacao", protocolo_autorizacao_);
  ler_data("data_emissao_cancelamento", data_emissao_cancelamento_);
  ler_data("data_cancelamento", data_cancelamento_);
  ler_protocolo("protocolo_cancelamento", protocolo_cancelamento_);
  return true;
}

bool evento_ibs_cbs::bind_valores(TOVRA::Sql::PreparedStatement& st, stack& s) const {
  auto bind_data = [&](const QString& nome, const optional<velk::core::v6::datetime>& valor) {
    return st.bindValue(nome, valor.has_value() ? data_gravada(*valor) : Value(TOVRA::Sql::Null{}), s);
  };
  return st.bindValue(QStringLiteral(":data_emissao_autorizacao"), data_gravada(data_emissao_autorizacao_), s) &&
         bind_opcional(st, QStringLiteral(":motivo"), motivo_, s) &&
         bind_data(QStringLiteral(":data_autorizacao"), data_autorizacao_) &&
         bind_opcional(st, QStringLiteral(":protocolo_autorizacao"), protocolo_autorizacao_, s) &&
         bind_data(QStringLiteral(":data_emissao_cancelamento"), data_emissao_cancelamento_) &&
         bind_data(QStringLiteral(":data_cancelamento"), data_cancelamento_) &&
         bind_opcional(st, QStringLiteral(":protocolo_cancelamento"), protocolo_cancelamento_, s);
}

void evento_ibs_cbs::inserir(TOVRA::Sql::Database& db, stack& s) {
  auto st = db.prepare(QStringLiteral("INSERT INTO %1 ( chave, numero_sequencial, id_empresa, "
                                      "data_emissao_autorizacao, motivo, data_autorizacao, protocolo_autorizacao, "
                                      "data_emissao_cancelamento, data_cancelamento, protocolo_cancelamento ) VALUES "
                                      "(:chave, :numero_sequencial, :id_empresa, :data_emissao_autorizacao, :motivo, "
                                      ":data_autorizacao, :protocolo_autorizacao, :data_emissao_cancelamento, "
                                      ":data_cancelamento, :protocolo_cancelamento )")
                           .arg(nome_tabela_),
                       s);
  if (s.failed()) return;
  if (st.bindValue(QStringLiteral(":chave"), Value(chave_), s) &&
      st.bindValue(QStringLiteral(":numero_sequencial"), Value(numero_sequencial_), s) &&
      st.bindValue(QStringLiteral(":id_empresa"), Value(id_empresa_), s) && bind_valores(st, s)) {
    st.execute(s);
  }
}

void evento_ibs_cbs::salvar(TOVRA::Sql::Database& db, stack& s) {
  const bool existe = linha_existe(db, nome_tabela_, chave_, numero_sequencial_, s);
  if (s.failed()) return;
  if (!existe) {
    inserir(db, s);
    return;
  }
  auto st = db.prepare(QStringLiteral("UPDATE %1 SET data_emissao_autorizacao = :data_emissao_autorizacao, motivo = "
                                      ":motivo, data_autorizacao = :data_autorizacao, protocolo_autorizacao = "
                                      ":protocolo_autorizacao, data_emissao_cancelamento = :data_emissao_cancelamento, "
                                      "data_cancelamento = :data_cancelamento, protocolo_cancelamento = "
                                      ":protocolo_cancelamento WHERE chave = :chave AND numero_sequencial = "
                                      ":numero_sequencial")
                           .arg(nome_tabela_),
                       s);
  if (s.failed()) return;
  if (st.bindValue(QStringLiteral(":chave"), Value(chave_), s) &&
      st.bindValue(QStringLiteral(":numero_sequencial"), Value(numero_sequencial_), s) && bind_valores(st, s)) {
    st.execute(s);
  }
}

bool evento_ibs_cbs::salvar_se(TOVRA::Sql::Database& db, condicao c, stack& s) {
  const bool cancelamento = c == condicao::sem_cancelamento || c == condicao::mesmo_cancelamento;
  const optional<std::uint64_t>& protocolo = cancelamento ? protocolo_cancelamento_ : protocolo_autorizacao_;
  const QString coluna =
      cancelamento ? QStringLiteral("protocolo_cancelamento") : QStringLiteral("protocolo_autorizacao");
  const bool mesmo = (c == condicao::mesmo_protocolo || c == condicao::mesmo_cancelamento) && protocolo.has_value();
  const QString guarda = mesmo ? QStringLiteral("(%1 IS NULL OR %1 = :protocolo_guarda)").arg(coluna)
                               : QStringLiteral("%1 IS NULL").arg(coluna);
  bool gravado = false;
  ::tovra::sql::repetir_em_conflito(
      db, nome_tabela_.toStdString(),
      [&](stack& p) {
        gravado = false;
        const bool existe = linha_existe(db, nome_tabela_, chave_, numero_sequencial_, p);
        if (p.failed()) return;
        if (!existe) {
          if (cancelamento) return;
          inserir(db, p);
          // A concurrent request of the same event inserted it first.
          if (::tovra::sql::chave_duplicada(p))
            p.reset();
          else
            gravado = !p.failed();
          return;
        }
        auto st = db.prepare(QStringLiteral("UPDATE %1 SET data_emissao_autorizacao = :data_emissao_autorizacao, "
                                            "motivo = :motivo, data_autorizacao = :data_autorizacao, "
                                            "protocolo_autorizacao = :protocolo_autorizacao, data_emissao_cancelamento "
                                            "= :data_emissao_cancelamento, data_cancelamento = :data_cancelamento, "
                                            "protocolo_cancelamento = :protocolo_cancelamento WHERE chave = :chave AND "
                                            "numero_sequencial = :numero_sequencial AND ")
                                     .arg(nome_tabela_) +
                                 guarda,
                             p);
        if (p.failed()) return;
        if (!st.bindValue(QStringLiteral(":chave"), Value(chave_), p) ||
            !st.bindValue(QStringLiteral(":numero_sequencial"), Value(numero_sequencial_), p) || !bind_valores(st, p) ||
            (mesmo && !st.bindValue(QStringLiteral(":protocolo_guarda"), Value(QString::number(*protocolo)), p)))
          return;
        auto r = st.execute(p);
        // The connection reports the rows matched, changed or not.
        gravado = !p.failed() && r.numRowsAffected() > 0;
      },
      s);
  return gravado && !s.failed();
}

optional<std::uint8_t> sequencial_cancelamento(TOVRA::Sql::Database& db,
                                               const velk::erp::v10::erfb::chave_acesso& chave,
                                               const std::string& tipo_evento, std::uint8_t numero_sequencial,
                                               stack& s) {
  const auto texto = texto_chave(chave, s);
  if (!texto) return {};
  const QString tipo = QString::fromStdString(tipo_evento);
  optional<std::uint8_t> achado;
  // A number another request took meanwhile fails the insert on a key: read
  // again and take the next one free.
  for (int tentativa = 0; tentativa < 100 && !achado.has_value(); ++tentativa) {
    bool cheio = false;
    ::tovra::sql::repetir_em_conflito(
        db, "sequencial_cancelamento_evento",
        [&](stack& p) {
          cheio = false;
          auto st = db.prepare(QStringLiteral("SELECT numero_sequencial, tipo_evento, numero_sequencial_evento FROM "
                                              "sequencial_cancelamento_evento WHERE chave = :chave ORDER BY "
                                              "numero_sequencial"),
                               p);
          if (p.failed() || !st.bindValue(QStringLiteral(":chave"), Value(*texto), p)) return;
          auto r = st.execute(p);
          if (p.failed()) return;
          std::uint8_t livre = 1;
          while (r.next(p)) {
            const auto row = r.row();
            const auto n = static_cast<std::uint8_t>(row.value(QStringLiteral("numero_sequencial")).toUInt());
            if (row.value(QStringLiteral("tipo_evento")).toString() == tipo &&
                row.value(QStringLiteral("numero_sequencial_evento")).toUInt() == numero_sequencial) {
              achado = n;
              return;
            }
            if (n == livre) ++livre;
          }
          if (p.failed()) return;
          if (livre > 99) {
            cheio = true;
            return;
          }
          auto ins = db.prepare(QStringLiteral("INSERT INTO sequencial_cancelamento_evento (chave, numero_sequencial, "
                                               "tipo_evento, numero_sequencial_evento) VALUES (:chave, :numero, "
                                               ":tipo, :evento)"),
                                p);
          if (p.failed() || !ins.bindValue(QStringLiteral(":chave"), Value(*texto), p) ||
              !ins.bindValue(QStringLiteral(":numero"), Value(livre), p) ||
              !ins.bindValue(QStringLiteral(":tipo"), Value(tipo), p) ||
              !ins.bindValue(QStringLiteral(":evento"), Value(numero_sequencial), p))
            return;
          ins.execute(p);
          if (::tovra::sql::chave_duplicada(p)) {
            p.reset();
            return;
          }
          if (!p.failed()) achado = livre;
        },
        s);
    if (s.failed()) return {};
    if (cheio) break;
  }
  return achado;
}

QString nome_coluna_xml(tipo_xml tipo, operacao_xml operacao) {
  return QStringLiteral("xml_") + (tipo == tipo_xml::envio ? QStringLiteral("envio_") : QStringLiteral("resposta_")) +
         (operacao == operacao_xml::autorizacao ? QStringLiteral("autorizacao") : QStringLiteral("cancelamento"));
}

void salvar_xml_evento(const QString& tabela, TOVRA::Sql::Database& xml, tipo_xml tipo, operacao_xml operacao,
                       const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t numero_sequencial,
                       const velk::core::v6::byte_array& conteudo, stack& s) {
  ::tovra::sql::repetir_em_conflito(
      xml, "xml do evento",
      [&](stack& s) {
        const QString coluna = nome_coluna_xml(tipo, operacao);
        const auto texto = texto_chave(chave, s);
        if (!texto) return;
        // Inserted when absent, the one column written when present, in one
        // statement: two requests that find no row both end with one.
        auto st = xml.prepare(QStringLiteral("INSERT INTO %1 (chave, numero_sequencial, %2) VALUES (:chave, "
                                             ":numero_sequencial, :xml) ON DUPLICATE KEY UPDATE %2 = VALUES(%2)")
                                  .arg(tabela, coluna),
                              s);
        if (s.failed()) return;
        if (st.bindValue(QStringLiteral(":xml"), Value(conteudo), s) &&
            st.bindValue(QStringLiteral(":chave"), Value(*texto), s) &&
            st.bindValue(QStringLiteral(":numero_sequencial"), Value(numero_sequencial), s)) {
          st.execute(s);
        }
      },
      s);
}

}  // namespace tovra::repository::entity::detail

namespace tovra::repository::entity::detail {

void salvar_par_xml_evento(const QString& tabela, TOVRA::Sql::Database& xml, operacao_xml operacao,
                           const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t numero_sequencial,
                           const velk::core::v6::byte_array& envio, const velk::core::v6::byte_array& resposta,
                           stack& s) {
  ::tovra::sql::repetir_em_conflito(
      xml, "xml do evento",
      [&](stack& p) {
        const QString coluna_envio = nome_coluna_xml(tipo_xml::envio, operacao);
        const QString coluna_resposta = nome_coluna_xml(tipo_xml::resposta, operacao);
        const auto texto = texto_chave(chave, p);
        if (!texto) return;
        // Inserted when absent, written whole when present, in one statement.
        auto st = xml.prepare(QStringLiteral("INSERT INTO %1 (chave, numero_sequencial, %2, %3) VALUES (:chave, "
                                             ":numero_sequencial, :envio, :resposta) ON DUPLICATE KEY UPDATE %2 = "
                                             "VALUES(%2), %3 = VALUES(%3)")
                                  .arg(tabela, coluna_envio, coluna_resposta),
                              p);
        if (p.failed()) return;
        if (st.bindValue(QStringLiteral(":chave"), Value(*texto), p) &&
            st.bindValue(QStringLiteral(":numero_sequencial"), Value(numero_sequencial), p) &&
            st.bindValue(QStringLiteral(":envio"), Value(envio), p) &&
            st.bindValue(QStringLiteral(":resposta"), Value(resposta), p)) {
          st.execute(p);
        }
      },
      s);
}

}  // namespace tovra::repository::entity::detail
