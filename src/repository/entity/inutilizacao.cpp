#include "repository/entity/inutilizacao.h"

#include <QVariant>

#include <utility>
#include <vector>

#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/primeira_linha.h"
#include "repository/entity/detail/salvar_repetindo.h"
#include "repository/entity/detail/valor_invalido.h"
#include "sql/chave_duplicada.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;

const char* const colunas =
    "SELECT id, ano, modelo, serie, idempresa, numero_nota_inicial, numero_nota_final, data_emissao FROM "
    "inutilizacao";

const QString condicao_chave_xml = QStringLiteral(
    "cnpj = :cnpj AND ano = :ano AND modelo = :modelo AND serie = :serie AND numero_inicial = :numero_inicial AND "
    "numero_final = :numero_final");

// Ends a transaction a failure left open; its own failure changes nothing.
void desfazer_transacao(TOVRA::Sql::Database& db) {
  stack ignorada;
  db.exec(QStringLiteral("ROLLBACK"), ignorada);
}

std::vector<inutilizacao> ler(TOVRA::Sql::Database& db, const QString& sql, stack& s) {
  auto result = db.exec(sql, s);
  if (s.failed()) return {};
  std::vector<inutilizacao> out;
  while (result.next(s)) {
    auto i = inutilizacao::from_row(result.row(), s);
    if (!i) return {};
    out.push_back(std::move(*i));
  }
  if (s.failed()) return {};
  return out;
}

}  // namespace

inutilizacao::inutilizacao(const empresa& e, std::uint32_t ano, detail::modelo modelo, std::uint32_t serie,
                           std::uint32_t numero_nota_inicial, std::uint32_t numero_nota_final)
    : idempresa_(e.get_id()),
      ano_(ano),
      serie_(serie),
      modelo_(modelo),
      numero_nota_inicial_(numero_nota_inicial),
      numero_nota_final_(numero_nota_final) {}

optional<inutilizacao> inutilizacao::from_row(const TOVRA::Sql::Row& row, stack& s) {
  inutilizacao i;
  i.numero_nota_final_ = row.value(QStringLiteral("numero_nota_final")).toUInt();
  i.numero_nota_inicial_ = row.value(QStringLiteral("numero_nota_inicial")).toUInt();
  bool ok = false;
  const QVariant modelo = row.value(QStringLiteral("modelo"));
  const std::uint32_t codigo = modelo.toUInt(&ok);
  if (!ok || !detail::ler_modelo(codigo, i.modelo_)) {
    detail::valor_invalido(s, "inutilizacao", "modelo",
                           detail::nulo(modelo) ? "NULL" : modelo.toString().toStdString());
    return {};
  }
  i.serie_ = row.value(QStringLiteral("serie")).toUInt();
  i.ano_ = row.value(QStringLiteral("ano")).toUInt();
  i.idempresa_ = row.value(QStringLiteral("idempresa")).toULongLong();
  i.id_ = row.value(QStringLiteral("id")).toULongLong();
  i.data_emissao_ = row.value(QStringLiteral("data_emissao")).toDateTime();
  return i;
}

std::uint64_t inutilizacao::inserir(TOVRA::Sql::Database& db, const inutilizacao& i, inutilizacao& destino, stack& s) {
  auto st = db.prepare(QStringLiteral("INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, "
                                      "numero_nota_final) VALUES (:ano, :modelo, :serie, :idempresa, "
                                      ":numero_nota_inicial, :numero_nota_final)"),
                       s);
  if (s.failed()) return 0;
  const bool ok = st.bindValue(QStringLiteral(":idempresa"), Value(i.idempresa_), s) &&
                  st.bindValue(QStringLiteral(":ano"), Value(i.ano_), s) &&
                  st.bindValue(QStringLiteral(":modelo"), Value(detail::to_value(i.modelo_)), s) &&
                  st.bindValue(QStringLiteral(":serie"), Value(i.serie_), s) &&
                  st.bindValue(QStringLiteral(":numero_nota_inicial"), Value(i.numero_nota_inicial_), s) &&
                  st.bindValue(QStringLiteral(":numero_nota_final"), Value(i.numero_nota_final_), s);
  if (!ok) return 0;
  auto result = st.execute(s);
  if (s.failed()) return 0;
  const std::uint64_t id = result.lastInsertId();
  auto data = db.exec(QStringLiteral("SELECT data_emissao FROM inutilizacao WHERE id = %1").arg(id), s);
  if (s.failed()) return 0;
  const bool linha = data.next(s);
  if (s.failed()) return 0;
  if (linha) destino.data_emissao_ = data.row().value(std::size_t{0}).toDateTime();
  return id;
}

bool inutilizacao::salvar(TOVRA::Sql::Database& db, stack& s) {
  bool inserida = false;
  return id_ == 0 && salvar_se_ausente(db, inserida, s) && inserida;
}

bool inutilizacao::salvar_se_ausente(TOVRA::Sql::Database& db, bool& inserida, stack& s) {
  inserida = false;
  if (id_ != 0) return true;
  return detail::salvar_repetindo(db, "inutilizacao", s, [&](stack& s) {
    inserida = false;
    const std::uint64_t id = inserir(db, *this, *this, s);
    // The unique key refused the row: the company holds the range already.
    if (s.failed() && tovra::sql::chave_duplicada(s)) {
      s.reset();
      return true;
    }
    if (s.failed()) return false;
    inserida = true;
    id_ = id;
    return true;
  });
}

bool inutilizacao::salvar_xml(TOVRA::Sql::Database& xml, const velk::erp::v10::cnpj& cnpj,
                              const velk::core::v6::byte_array& envio, const velk::core::v6::byte_array& resposta,
                              stack& s) const {
  return detail::salvar_repetindo(xml, "doce_inutilizacao_xml", s,
                                  [&](stack& s) { return escrever_xml(xml, cnpj, envio, resposta, s); });
}

bool inutilizacao::salvar_xml_se(TOVRA::Sql::Database& xml, const velk::erp::v10::cnpj& cnpj,
                                 const velk::core::v6::byte_array& envio, const velk::core::v6::byte_array& resposta,
                                 const std::function<bool(const velk::core::v6::byte_array&)>& manter, bool& gravado,
                                 stack& s) const {
  gravado = false;
  return detail::salvar_repetindo(xml, "doce_inutilizacao_xml", s, [&](stack& s) {
    gravado = false;
    xml.exec(QStringLiteral("START TRANSACTION"), s);
    if (s.failed()) return false;
    auto sonda = xml.prepare(QStringLiteral("SELECT xml_resposta FROM doce_inutilizacao_xml WHERE ") +
                                 condicao_chave_xml + QStringLiteral(" FOR UPDATE"),
                             s);
    optional<TOVRA::Sql::Row> linha;
    if (!s.failed() && vincular_chave_xml(sonda, cnpj, s)) linha = detail::primeira_linha(sonda, s);
    bool escrever = !s.failed();
    if (escrever && linha) {
      const auto guardada = linha->value(std::size_t{0}).value<TOVRA::Sql::ByteVector>();
      escrever = !manter(velk::core::v6::byte_array(guardada.data(), guardada.size()));
    }
    if (escrever) escrever_xml(xml, cnpj, envio, resposta, s);
    if (!s.failed()) xml.exec(QStringLiteral("COMMIT"), s);
    if (s.failed()) {
      desfazer_transacao(xml);
      return false;
    }
    gravado = escrever;
    return true;
  });
}

bool inutilizacao::obter_xml(TOVRA::Sql::Database& xml, const velk::erp::v10::cnpj& cnpj,
                             velk::core::v6::byte_array& envio, velk::core::v6::byte_array& resposta, stack& s) const {
  auto st = xml.prepare(
      QStringLiteral("SELECT xml_envio, xml_resposta FROM doce_inutilizacao_xml WHERE ") + condicao_chave_xml, s);
  if (s.failed() || !vincular_chave_xml(st, cnpj, s)) return false;
  const auto linha = detail::primeira_linha(st, s);
  if (!linha) return false;
  auto bytes = [&](std::size_t coluna) {
    const auto b = linha->value(coluna).value<TOVRA::Sql::ByteVector>();
    return velk::core::v6::byte_array(b.data(), b.size());
  };
  envio = bytes(0);
  resposta = bytes(1);
  return true;
}

bool inutilizacao::vincular_chave_xml(TOVRA::Sql::PreparedStatement& st, const velk::erp::v10::cnpj& cnpj,
                                      stack& s) const {
  return st.bindValue(QStringLiteral(":cnpj"), Value(QString::fromStdString(cnpj.to_string())), s) &&
         st.bindValue(QStringLiteral(":ano"), Value(ano_), s) &&
         st.bindValue(QStringLiteral(":modelo"), Value(detail::to_value(modelo_)), s) &&
         st.bindValue(QStringLiteral(":serie"), Value(serie_), s) &&
         st.bindValue(QStringLiteral(":numero_inicial"), Value(numero_nota_inicial_), s) &&
         st.bindValue(QStringLiteral(":numero_final"), Value(numero_nota_final_), s);
}

bool inutilizacao::escrever_xml(TOVRA::Sql::Database& xml, const velk::erp::v10::cnpj& cnpj,
                                const velk::core::v6::byte_array& envio, const velk::core::v6::byte_array& resposta,
                                stack& s) const {
  auto st = xml.prepare(QStringLiteral("INSERT INTO doce_inutilizacao_xml (cnpj, ano, modelo, serie, numero_inicial, "
                                       "numero_final, xml_envio, xml_resposta) VALUES (:cnpj, :ano, :modelo, :serie, "
                                       ":numero_inicial, :numero_final, :xml_envio, :xml_resposta) ON DUPLICATE KEY "
                                       "UPDATE xml_envio = VALUES(xml_envio), xml_resposta = VALUES(xml_resposta)"),
                        s);
  if (s.failed() || !vincular_chave_xml(st, cnpj, s) || !st.bindValue(QStringLiteral(":xml_envio"), Value(envio), s) ||
      !st.bindValue(QStringLiteral(":xml_resposta"), Value(resposta), s)) {
    return false;
  }
  st.execute(s);
  return !s.failed();
}

std::vector<inutilizacao> inutilizacao::obter(TOVRA::Sql::Database& db, const empresa& e, std::uint32_t ano,
                                              detail::modelo modelo, std::uint32_t serie, faixa numeros, stack& s) {
  return ler(db,
             QString::fromUtf8(colunas) +
                 QStringLiteral(" WHERE ano = %1 AND numero_nota_inicial = %2 AND numero_nota_final = %3 AND idempresa "
                                "= %4 AND modelo = %5 AND serie = %6")
                     .arg(ano)
                     .arg(numeros.first)
                     .arg(numeros.second)
                     .arg(e.get_id())
                     .arg(detail::to_value(modelo))
                     .arg(serie),
             s);
}

std::vector<inutilizacao> inutilizacao::listar(TOVRA::Sql::Database& db, const empresa& e,
                                               optional<std::pair<QDateTime, QDateTime>> periodo,
                                               optional<std::uint32_t> modelo, optional<std::uint32_t> serie,
                                               optional<faixa> numeros, stack& s) {
  QString sql = QString::fromUtf8(colunas) + QStringLiteral(" WHERE idempresa = %1").arg(e.get_id());
  if (periodo) {
    // data_emissao is stamped by the database in UTC: a bound at an offset
    // is compared as its instant; one without zone is a UTC wall-clock.
    const QString formato = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    auto utc = [&](const QDateTime& d) {
      return (d.timeSpec() == Qt::LocalTime ? QDateTime(d.date(), d.time(), Qt::UTC) : d.toUTC()).toString(formato);
    };
    sql += QStringLiteral(" AND data_emissao >= '%1' AND data_emissao <= '%2'")
               .arg(utc(periodo->first), utc(periodo->second));
  }
  if (modelo) sql += QStringLiteral(" AND modelo = %1").arg(*modelo);
  if (serie) sql += QStringLiteral(" AND serie = %1").arg(*serie);
  if (numeros) {
    // A range ends at or after its start, so one that lies within the
    // numbers also starts at or before their end: the index of the first
    // number then reads only the ranges that start within them, not every
    // range above the low end.
    sql += QStringLiteral(" AND numero_nota_inicial >= %1 AND numero_nota_inicial <= %2 AND numero_nota_final <= %2")
               .arg(numeros->first)
               .arg(numeros->second);
  }
  // In the order stored; the indexes of the dates, of the numbers and of a
  // series (with its numbers) read what the filters name.
  return ler(db, sql + QStringLiteral(" ORDER BY id"), s);
}

}  // namespace tovra::repository::entity
