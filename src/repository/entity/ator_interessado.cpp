#include "repository/entity/ator_interessado.h"

#include <QVariant>

#include <string>
#include <utility>

#include "app/util/fatal.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/texto_chave.h"
#include "repository/entity/detail/valor_invalido.h"
#include "sql/chave_duplicada.h"
#include "sql/retry.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;

std::string utf8(const QVariant& v) { return detail::nulo(v) ? std::string() : v.toString().toStdString(); }

template <class Categoria, int N, class... Args>
void substituir(stack& s, const Args&... args) {
  stack nova;
  velk::core::v6::result::push<Categoria, N>(nova, args...);
  s = std::move(nova);
}

}  // namespace

const ator_interessado::status_category& ator_interessado::status_category::instance() {
  static const status_category the_instance;
  return the_instance;
}
const char* ator_interessado::status_category::name() const noexcept { return "tovra-db-entity-ator_interessado"; }
const char* ator_interessado::status_category::message(int code) const {
  if (code == 1) return "CNPJ gravado no banco é inválido";
  show_invalid_value_message_and_exit(code);
}

const ator_interessado::result_category& ator_interessado::result_category::instance() {
  static const result_category the_instance;
  return the_instance;
}
const char* ator_interessado::result_category::name() const noexcept {
  return "tovra-ator_interessado-result_category";
}
const char* ator_interessado::result_category::message(int code) const {
  if (code == 1) return "CNPJ inválido";
  show_invalid_value_message_and_exit(code);
}

ator_interessado::ator_interessado() : id_ator_interessado_(velk::erp::v10::cnpj{}) {}

ator_interessado::ator_interessado(const velk::erp::v10::cnpj& cnpj_autor,
                                   const velk::erp::v10::erfb::chave_acesso& chave, id_ator id_ator_interessado,
                                   optional<tipo_autorizacao> autorizacao, std::uint8_t numero_sequencial)
    : cnpj_autor_(cnpj_autor),
      chave_(chave),
      id_ator_interessado_(std::move(id_ator_interessado)),
      tipo_autorizacao_(autorizacao),
      numero_sequencial_(numero_sequencial) {}

ator_interessado ator_interessado::from_row(const TOVRA::Sql::Row& row, stack& s) {
  ator_interessado a;
  const std::string autor = utf8(row.value(QStringLiteral("cnpj_autor")));
  auto cnpj = velk::erp::v10::cnpj::from_string(autor);
  if (!cnpj) {
    substituir<status_category, 1>(s, std::string_view(autor));
    return a;
  }
  a.cnpj_autor_ = cnpj.value();
  const std::string chave = utf8(row.value(QStringLiteral("chave")));
  const int r = velk::core::v6::value_converter<velk::erp::v10::erfb::chave_acesso>::make_value(
      a.chave_, chave.data(), static_cast<std::ptrdiff_t>(chave.size()));
  if (r == 2) substituir<velk::core::v6::converter_result_category, 1>(s);
  if (r == 3) substituir<velk::core::v6::converter_result_category, 2>(s);
  if (s.failed()) return a;
  a.numero_sequencial_ = static_cast<std::uint8_t>(row.value(QStringLiteral("numero_sequencial")).toUInt());

  const QVariant tipo = row.value(QStringLiteral("tipo_id_ator_interessado"));
  const std::string id = utf8(row.value(QStringLiteral("id_ator_interessado")));
  const unsigned kind = tipo.toUInt();
  if (kind == 1) {
    auto parte = velk::erp::v10::cnpj::from_string(id);
    if (parte) {
      a.id_ator_interessado_ = parte.value();
    } else {
      velk::core::v6::result::push<result_category, 1>(s, std::string_view(id));
      a.id_ator_interessado_ = velk::erp::v10::cnpj{};
    }
  } else if (kind == 2) {
    util::cpf_texto cpf;
    cpf.from_string(id);
    a.id_ator_interessado_ = cpf;
  } else {
    detail::valor_invalido(s, "doce_ator_interessado_xml", "tipo_id_ator_interessado", utf8(tipo));
  }
  if (s.failed()) return a;

  const QVariant autorizacao = row.value(QStringLiteral("tipo_autorizacao"));
  if (!detail::nulo(autorizacao)) {
    bool ok = false;
    const unsigned codigo = autorizacao.toUInt(&ok);
    if (!ok || (codigo != 1 && codigo != 2)) {
      detail::valor_invalido(s, "doce_ator_interessado_xml", "tipo_autorizacao", utf8(autorizacao));
      return a;
    }
    a.tipo_autorizacao_ = codigo == 1 ? tipo_autorizacao::nao_permite : tipo_autorizacao::permite;
  }
  const QVariant data = row.value(QStringLiteral("data"));
  if (!detail::nulo(data)) a.data_ = data.toDateTime();
  const QVariant protocolo = row.value(QStringLiteral("protocolo"));
  if (!detail::nulo(protocolo)) {
    bool ok = false;
    const std::uint64_t n = protocolo.toString().toULongLong(&ok);
    a.protocolo_ = ok ? n : std::uint64_t{0};
  }
  return a;
}

optional<ator_interessado> ator_interessado::obter(TOVRA::Sql::Database& xml,
                                                   const velk::erp::v10::erfb::chave_acesso& chave,
                                                   std::uint8_t numero_sequencial, stack& s) {
  // The key's digits and a number: nothing else reaches the text.
  const auto texto = detail::texto_chave(chave, s);
  if (!texto) return {};
  auto result = xml.exec(QStringLiteral("SELECT cnpj_autor, chave, numero_sequencial, id_ator_interessado, "
                                        "tipo_id_ator_interessado, tipo_autorizacao, data, protocolo FROM "
                                        "doce_ator_interessado_xml WHERE chave = '%1' AND numero_sequencial = %2")
                             .arg(*texto)
                             .arg(numero_sequencial),
                         s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row(), s);
}

bool ator_interessado::inserir_se_ausente(TOVRA::Sql::Database& xml, stack& s) {
  std::uint8_t kind = 0;
  std::string id;
  if (const auto* c = velk::core::v6::get_if<velk::erp::v10::cnpj>(&id_ator_interessado_)) {
    kind = 1;
    id = c->to_string();
  } else if (const auto* cpf = velk::core::v6::get_if<util::cpf_texto>(&id_ator_interessado_)) {
    kind = 2;
    id = cpf->get_texto();
  } else {
    util::fatal("[velk::core::visit]: Valueless variant found", 1);
  }
  const auto texto = detail::texto_chave(chave_, s);
  if (!texto) return false;
  auto result = xml.exec(QStringLiteral("SELECT chave FROM doce_ator_interessado_xml WHERE chave = '%1' AND "
                                        "numero_sequencial = %2")
                             .arg(*texto)
                             .arg(numero_sequencial_),
                         s);
  if (s.failed()) return false;
  const bool existe = result.next(s);
  if (s.failed()) return false;
  if (existe) return true;
  auto st = xml.prepare(QStringLiteral("INSERT INTO doce_ator_interessado_xml ( cnpj_autor, id_ator_interessado, "
                                       "tipo_id_ator_interessado, tipo_autorizacao, chave, numero_sequencial) VALUES "
                                       "(:cnpj_autor, :id_ator_interessado, :tipo_id_ator_interessado, "
                                       ":tipo_autorizacao, :chave, :numero_sequencial)"),
                        s);
  if (s.failed()) return false;
  Value autorizacao = Value(TOVRA::Sql::Null{});
  if (tipo_autorizacao_) {
    switch (*tipo_autorizacao_) {
      case tipo_autorizacao::nao_permite:
        autorizacao = Value(std::uint8_t{1});
        break;
      case tipo_autorizacao::permite:
        autorizacao = Value(std::uint8_t{2});
        break;
      default:
        util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_atorinteressado_obter_codigo_tipo_autorizacao", 1);
    }
  }
  if (!st.bindValue(QStringLiteral(":cnpj_autor"), Value(cnpj_autor_.to_string()), s) ||
      !st.bindValue(QStringLiteral(":id_ator_interessado"), Value(id), s) ||
      !st.bindValue(QStringLiteral(":tipo_id_ator_interessado"), Value(kind), s) ||
      !st.bindValue(QStringLiteral(":tipo_autorizacao"), autorizacao, s) ||
      !st.bindValue(QStringLiteral(":chave"), Value(*texto), s) ||
      !st.bindValue(QStringLiteral(":numero_sequencial"), Value(numero_sequencial_), s)) {
    return false;
  }
  st.execute(s);
  // A concurrent request of the same event inserted the row between the
  // look-up and the insert: it is present, as asked.
  if (tovra::sql::chave_duplicada(s)) s.reset();
  return !s.failed();
}

namespace {

// The party's row, made when absent, then changed by `sql` with the key
// and the columns `ligar` binds; run again whole when the database refused
// it for a conflict. False with a clean stack when the change's condition
// matched no row.
template <class Ligar>
bool gravar_xml(TOVRA::Sql::Database& xml, ator_interessado& a, const QString& sql, Ligar ligar, stack& s) {
  bool casou = false;
  const bool ok = ::tovra::sql::repetir_em_conflito(
      xml, "doce_ator_interessado_xml",
      [&](stack& p) {
        casou = false;
        a.inserir_se_ausente(xml, p);
        if (p.failed()) return;
        auto st = xml.prepare(sql, p);
        if (p.failed()) return;
        if (ligar(st, p) && st.bindValue(QStringLiteral(":chave"), Value(a.get_chave()), p) &&
            st.bindValue(QStringLiteral(":numero_sequencial"), Value(a.get_numero_sequencial()), p)) {
          auto r = st.execute(p);
          // The connection reports the rows matched, changed or not.
          casou = !p.failed() && r.numRowsAffected() > 0;
        }
      },
      s);
  return ok && casou;
}

}  // namespace

bool ator_interessado::salvar_xml_envio(TOVRA::Sql::Database& xml, const velk::core::v6::byte_array& conteudo,
                                        stack& s) {
  return gravar_xml(
      xml, *this,
      QStringLiteral("UPDATE doce_ator_interessado_xml SET xml_envio = :xml_envio WHERE chave = :chave AND "
                     "numero_sequencial = :numero_sequencial AND xml_resposta IS NULL"),
      [&](TOVRA::Sql::PreparedStatement& st, stack& p) {
        return st.bindValue(QStringLiteral(":xml_envio"), Value(conteudo), p);
      },
      s);
}

bool ator_interessado::salvar_resposta(TOVRA::Sql::Database& xml, const QDateTime& data,
                                       optional<std::uint64_t> protocolo, const velk::core::v6::byte_array& conteudo,
                                       const velk::core::v6::byte_array& envio, bool so_sem_resposta, stack& s) {
  const Value numero = protocolo ? Value(QString::number(*protocolo)) : Value(TOVRA::Sql::Null{});
  const QString condicao = so_sem_resposta ? QStringLiteral("xml_resposta IS NULL")
                                           : QStringLiteral("(xml_resposta IS NULL OR protocolo = :mesmo_protocolo)");
  return gravar_xml(
      xml, *this,
      QStringLiteral("UPDATE doce_ator_interessado_xml SET data = :data, protocolo = :protocolo, xml_envio = "
                     ":xml_envio, xml_resposta = :xml_resposta WHERE chave = :chave AND numero_sequencial = "
                     ":numero_sequencial AND ") +
          condicao,
      [&](TOVRA::Sql::PreparedStatement& st, stack& p) {
        return st.bindValue(QStringLiteral(":data"), Value(data), p) &&
               st.bindValue(QStringLiteral(":protocolo"), numero, p) &&
               st.bindValue(QStringLiteral(":xml_envio"), Value(envio), p) &&
               st.bindValue(QStringLiteral(":xml_resposta"), Value(conteudo), p) &&
               (so_sem_resposta || st.bindValue(QStringLiteral(":mesmo_protocolo"), numero, p));
      },
      s);
}

optional<velk::core::v6::byte_array> ator_interessado::obter_xml_resposta(TOVRA::Sql::Database& xml, stack& s) const {
  const auto texto = detail::texto_chave(chave_, s);
  if (!texto) return {};
  auto result = xml.exec(QStringLiteral("SELECT xml_resposta FROM doce_ator_interessado_xml WHERE chave = '%1' AND "
                                        "numero_sequencial = %2")
                             .arg(*texto)
                             .arg(numero_sequencial_),
                         s);
  if (s.failed() || !result.next(s)) return {};
  const QVariant v = result.row().value(QStringLiteral("xml_resposta"));
  if (detail::nulo(v)) return {};
  if (v.canConvert<TOVRA::Sql::ByteVector>()) {
    const auto b = v.value<TOVRA::Sql::ByteVector>();
    return velk::core::v6::byte_array(b.data(), b.size());
  }
  return velk::core::v6::byte_array{};
}

}  // namespace tovra::repository::entity
