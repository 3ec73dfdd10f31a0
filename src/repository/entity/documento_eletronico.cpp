#include "repository/entity/documento_eletronico.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <bit>
#include <iterator>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/servico/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "app/util/fatal.h"
#include "repository/entity/detail/bind.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/precedencia.h"
#include "repository/entity/detail/primeira_linha.h"
#include "repository/entity/detail/reivindicacao.h"
#include "repository/entity/detail/salvar_repetindo.h"
#include "repository/entity/detail/valor_invalido.h"
#include "sql/chave_duplicada.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::optional;
using velk::core::v6::result::stack;
using situacao = documento_eletronico::situacao;

const char* const colunas =
    "SELECT id, idempresa, modelo, serie, numero, codigo_numerico_interno, tipo_emissao, situacao, chave, "
    "data_emissao, data_autorizacao, protocolo_autorizacao, numero_recibo, motivo, data_cancelamento, "
    "protocolo_cancelamento, data_autorizacao_carta_correcao, protocolo_carta_correcao, tentativas_envio, (SELECT "
    "c.fuso_horario "
    "FROM configuracao c WHERE c.idempresa = documento_eletronico.idempresa) AS fuso_horario FROM "
    "documento_eletronico";

// The indexes of a company's numbers of one model: of one series, and of
// every series. Each statement that reads by number names its own, so that
// neither draws the other's statements.
const QString indice_serie = QStringLiteral(" FORCE INDEX (`idx_documento_eletronico_idempresa_modelo_serie_numero`)");
const QString indice_numero = QStringLiteral(" FORCE INDEX (`idx_documento_eletronico_idempresa_modelo_numero`)");

const char* const colunas_xml[] = {"xml_envio_autorizacao",   "xml_resposta_autorizacao",
                                   "xml_envio_cancelamento",  "xml_resposta_cancelamento",
                                   "xml_envio_cartacorrecao", "xml_resposta_cartacorrecao"};

std::uint16_t codigo_situacao(situacao s) {
  const auto v = static_cast<std::uint16_t>(s);
  if (v == 0 || v > 256 || !std::has_single_bit(v)) {
    util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_documento_eletronico_obtercodigosituacao", 1);
  }
  return static_cast<std::uint16_t>(std::countr_zero(v) + 1);
}

std::uint8_t codigo_tipo_emissao(documento_eletronico::tipo_emissao t) {
  const auto v = static_cast<std::uint8_t>(t);
  if (v > 7) util::fatal("BUG FOUND! UNREACHABLE: tovra_db_entity_documento_eletronico_obtercodigotipoemissao", 1);
  return static_cast<std::uint8_t>(v + 1);
}

std::string texto(const QVariant& v) { return detail::nulo(v) ? std::string("NULL") : v.toString().toStdString(); }

optional<QString> protocolo_texto(const optional<std::uint64_t>& p) {
  if (!p) return {};
  return QString::number(*p);
}

optional<std::uint64_t> ler_protocolo(const QVariant& v) {
  if (detail::nulo(v)) return {};
  bool ok = false;
  const std::uint64_t n = v.toString().toULongLong(&ok);
  return ok ? n : std::uint64_t{0};
}

// The stored wall-clock as the instant it names at the company's offset; as
// stored when the company has none on record.
QDateTime no_fuso(const QDateTime& parede, std::int32_t fuso) {
  return fuso != 0 ? util::instante_no_fuso(parede, fuso) : parede;
}

optional<QDateTime> ler_data(const QVariant& v, std::int32_t fuso) {
  if (detail::nulo(v)) return {};
  return no_fuso(v.toDateTime(), fuso);
}

// What is stored: the instant's wall-clock at the company's offset.
QDateTime para_gravar(const QDateTime& instante, std::int32_t fuso) {
  // The columns keep whole seconds: what a save compares must be what it
  // stored.
  QDateTime parede = fuso != 0 ? util::parede_no_fuso(instante, fuso) : instante;
  if (parede.isValid() && parede.time().msec() != 0) {
    const QTime t = parede.time();
    parede.setTime(QTime(t.hour(), t.minute(), t.second()));
  }
  return parede;
}

optional<QDateTime> para_gravar(const optional<QDateTime>& instante, std::int32_t fuso) {
  if (!instante.has_value()) return {};
  return para_gravar(*instante, fuso);
}

optional<QString> ler_texto(const QVariant& v) {
  if (detail::nulo(v)) return {};
  return v.toString();
}

TOVRA::Sql::ByteVector bytes(const QVariant& v) {
  if (detail::nulo(v)) return {};
  if (v.canConvert<TOVRA::Sql::ByteVector>()) return v.value<TOVRA::Sql::ByteVector>();
  const QByteArray b = v.toByteArray();
  return TOVRA::Sql::ByteVector(b.begin(), b.end());
}

// Column names reach SQL text only from this fixed list.
void verificar_coluna(const char* nome) {
  for (const char* c : colunas_xml) {
    if (std::strcmp(c, nome) == 0) return;
  }
  util::fatal("BUG FOUND! UNREACHABLE: tovra::repository::entity::documento_eletronico::coluna_xml", 1);
}

// A row that cannot be read is left out (the read logs it): one bad row
// does not hide the other documents.
std::vector<documento_eletronico> ler_lista(TOVRA::Sql::Result& result, stack& s) {
  std::vector<documento_eletronico> out;
  while (result.next(s)) {
    stack linha;
    auto d = documento_eletronico::from_row(result.row(), linha);
    if (!d) continue;
    out.push_back(std::move(*d));
  }
  if (s.failed()) return {};
  return out;
}

QString condicao_situacoes(documento_eletronico::situacoes filtro) {
  static constexpr situacao ordem[] = {situacao::autorizado, situacao::cancelado, situacao::denegado,
                                       situacao::enviado,    situacao::pendente,  situacao::recebido,
                                       situacao::registrado, situacao::rejeitado, situacao::standby};
  QStringList termos;
  for (situacao s : ordem) {
    if (filtro.test(s)) termos << QStringLiteral("situacao = %1").arg(codigo_situacao(s));
  }
  if (termos.isEmpty()) return {};
  return QStringLiteral(" AND (") + termos.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

std::vector<documento_eletronico> listar(TOVRA::Sql::Database& db, QString sql, documento_eletronico::situacoes filtro,
                                         const optional<std::uint32_t>& serie, stack& s, const QString& ordem = {}) {
  sql += condicao_situacoes(filtro);
  if (serie) sql += QStringLiteral(" AND serie = %1").arg(*serie);
  auto result = db.exec(sql + ordem, s);
  if (s.failed()) return {};
  return ler_lista(result, s);
}

using estado = documento_eletronico::estado;

// How the columns keep each kind of value: compared as stored (dates to the
// second) and bound as stored (dates at the company's offset, protocols as
// text).
bool igual_coluna(situacao a, situacao b) { return a == b; }
bool igual_coluna(const QDateTime& a, const QDateTime& b) { return para_gravar(a, 0) == para_gravar(b, 0); }
bool igual_coluna(const optional<QDateTime>& a, const optional<QDateTime>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || igual_coluna(*a, *b);
}
template <class T>
bool igual_coluna(const optional<T>& a, const optional<T>& b) {
  return a == b;
}

bool vincular_coluna(TOVRA::Sql::PreparedStatement& st, const QString& n, situacao v, std::int32_t, stack& s) {
  return st.bindValue(n, Value(codigo_situacao(v)), s);
}
bool vincular_coluna(TOVRA::Sql::PreparedStatement& st, const QString& n, const QDateTime& v, std::int32_t fuso,
                     stack& s) {
  return st.bindValue(n, Value(para_gravar(v, fuso)), s);
}
bool vincular_coluna(TOVRA::Sql::PreparedStatement& st, const QString& n, const optional<QDateTime>& v,
                     std::int32_t fuso, stack& s) {
  return detail::bind_opcional(st, n, para_gravar(v, fuso), s);
}
bool vincular_coluna(TOVRA::Sql::PreparedStatement& st, const QString& n, const optional<std::uint64_t>& v,
                     std::int32_t, stack& s) {
  return detail::bind_opcional(st, n, protocolo_texto(v), s);
}
bool vincular_coluna(TOVRA::Sql::PreparedStatement& st, const QString& n, const optional<QString>& v, std::int32_t,
                     stack& s) {
  return detail::bind_opcional(st, n, v, s);
}

// The column `nome` holding the member `Membro` of the image.
template <auto Membro>
constexpr detail::coluna_mutavel<estado> coluna(const char* nome) {
  return {nome, [](const estado& a, const estado& b) { return igual_coluna(a.*Membro, b.*Membro); },
          [](TOVRA::Sql::PreparedStatement& st, const QString& n, const estado& e, stack& s) {
            return vincular_coluna(st, n, e.*Membro, e.fuso, s);
          }};
}

// The columns a save may change.
const detail::coluna_mutavel<estado> mutaveis[] = {
    coluna<&estado::sit>("situacao"),
    coluna<&estado::data_emissao>("data_emissao"),
    coluna<&estado::data_autorizacao>("data_autorizacao"),
    coluna<&estado::protocolo_autorizacao>("protocolo_autorizacao"),
    coluna<&estado::numero_recibo>("numero_recibo"),
    coluna<&estado::motivo>("motivo"),
    coluna<&estado::data_cancelamento>("data_cancelamento"),
    coluna<&estado::protocolo_cancelamento>("protocolo_cancelamento"),
    coluna<&estado::data_autorizacao_carta_correcao>("data_autorizacao_carta_correcao"),
    coluna<&estado::protocolo_carta_correcao>("protocolo_carta_correcao"),
};

// What a save of the authority's outcome `agora` writes: the outcome's own
// columns (situation, reason, its date and protocol) whatever was read, for
// the row may hold other values by now, and every other column it changed.
detail::colunas_mutaveis<estado> colunas_do_desfecho(const estado& agora, const estado& lido) {
  const bool cancelado = agora.sit == situacao::cancelado;
  const char* const proprias[] = {"situacao", "motivo", cancelado ? "data_cancelamento" : "data_autorizacao",
                                  cancelado ? "protocolo_cancelamento" : "protocolo_autorizacao"};
  detail::colunas_mutaveis<estado> out;
  for (const auto& c : mutaveis) {
    const bool propria = std::any_of(std::begin(proprias), std::end(proprias),
                                     [&](const char* nome) { return std::strcmp(nome, c.nome) == 0; });
    if (propria || !c.igual(agora, lido)) out.push_back(&c);
  }
  return out;
}

// " AND situacao IN (...)": the row holds one of the situations.
QString condicao_em(documento_eletronico::situacoes aceitas) {
  static constexpr situacao todas[] = {situacao::registrado, situacao::enviado,   situacao::recebido,
                                       situacao::autorizado, situacao::rejeitado, situacao::denegado,
                                       situacao::cancelado,  situacao::pendente,  situacao::standby};
  QStringList codigos;
  for (situacao s : todas) {
    if (aceitas.test(s)) codigos << QString::number(codigo_situacao(s));
  }
  return QStringLiteral(" AND situacao IN (") + codigos.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// Whether a save that is not an outranking outcome may write `escritas`
// over a row read holding a final outcome: an event's columns, and the
// situation only as the precedence allows.
constexpr const char* sobre_final[] = {"situacao", "data_autorizacao_carta_correcao", "protocolo_carta_correcao"};

bool permitida_sobre_final(const detail::colunas_mutaveis<estado>& escritas, situacao lido, situacao novo) {
  if (!detail::transicao_de_final(lido, novo)) return false;
  return std::all_of(escritas.begin(), escritas.end(), [](const detail::coluna_mutavel<estado>* c) {
    return std::any_of(std::begin(sobre_final), std::end(sobre_final),
                       [c](const char* nome) { return std::strcmp(nome, c->nome) == 0; });
  });
}

bool obter_par(TOVRA::Sql::Database& xml, const QString& chave, const char* envio_coluna, const char* resposta_coluna,
               TOVRA::Sql::ByteVector& envio, TOVRA::Sql::ByteVector& resposta, stack& s) {
  auto st = xml.prepare(QStringLiteral("SELECT %1, %2 FROM doce_xml WHERE chave = :chave")
                            .arg(QLatin1String(envio_coluna), QLatin1String(resposta_coluna)),
                        s);
  if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(chave), s)) return false;
  auto result = st.execute(s);
  if (s.failed() || !result.next(s)) return false;
  const auto row = result.row();
  envio = bytes(row.value(QString::fromLatin1(envio_coluna)));
  resposta = bytes(row.value(QString::fromLatin1(resposta_coluna)));
  return true;
}

// Every write of a doce_xml row forgets the token of the write before
// (trocar_xml), whatever bytes it writes, so that a write taken back by its
// token (retirar_xml) is only ever the one that drew it.
const QString sem_token = QStringLiteral("token_gravacao = NULL");

// The listed columns of the key's stored doce_xml row, only while `guarda`
// holds nothing: `escrito` says whether the row matched (the connections
// count the rows found, not the rows changed). A key without a row matches
// nothing.
bool salvar_sobre_guarda_nula(TOVRA::Sql::Database& xml, const QString& chave,
                              const documento_eletronico::coluna_xml* lista, const char* guarda, bool& escrito,
                              stack& s) {
  verificar_coluna(guarda);
  QStringList atribuicoes;
  for (const auto* c = lista; c->nome != nullptr; ++c) {
    verificar_coluna(c->nome);
    atribuicoes << QStringLiteral("%1 = :%1").arg(QString::fromLatin1(c->nome));
  }
  atribuicoes << sem_token;
  const QString sql = QStringLiteral("UPDATE doce_xml SET ") + atribuicoes.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE chave = :chave AND %1 IS NULL").arg(QString::fromLatin1(guarda));
  return detail::salvar_repetindo(xml, "doce_xml", s, [&](stack& s) {
    auto st = xml.prepare(sql, s);
    if (s.failed()) return false;
    for (const auto* c = lista; c->nome != nullptr; ++c) {
      const Value v = c->valor != nullptr ? Value(*c->valor) : Value(TOVRA::Sql::Null{});
      if (!st.bindValue(QStringLiteral(":") + QString::fromLatin1(c->nome), v, s)) return false;
    }
    if (!st.bindValue(QStringLiteral(":chave"), Value(chave), s)) return false;
    auto r = st.execute(s);
    if (s.failed()) return false;
    escrito = r.numRowsAffected() > 0;
    return true;
  });
}

}  // namespace

documento_eletronico::documento_eletronico(const empresa& e, QString chave, detail::modelo modelo, std::uint32_t serie,
                                           std::uint32_t numero, std::uint32_t codigo_numerico_interno,
                                           tipo_emissao tipo)
    : idempresa_(e.get_id()),
      fuso_horario_(e.get_fuso_horario()),
      modelo_(modelo),
      serie_(serie),
      numero_(numero),
      codigo_numerico_interno_(codigo_numerico_interno),
      tipo_emissao_(tipo),
      chave_(std::move(chave)) {}

optional<documento_eletronico> documento_eletronico::from_row(const TOVRA::Sql::Row& row, stack& s) {
  documento_eletronico d;
  d.id_ = row.value(QStringLiteral("id")).toULongLong();
  d.idempresa_ = row.value(QStringLiteral("idempresa")).toULongLong();
  bool ok = false;
  const QVariant modelo = row.value(QStringLiteral("modelo"));
  const std::uint32_t codigo_modelo = modelo.toUInt(&ok);
  if (!ok || !detail::ler_modelo(codigo_modelo, d.modelo_)) {
    detail::valor_invalido(s, "documento_eletronico", "modelo", texto(modelo));
    return {};
  }
  d.serie_ = row.value(QStringLiteral("serie")).toUInt();
  d.numero_ = row.value(QStringLiteral("numero")).toUInt();
  d.codigo_numerico_interno_ = row.value(QStringLiteral("codigo_numerico_interno")).toUInt();
  d.tentativas_envio_ = row.value(QStringLiteral("tentativas_envio")).toUInt();
  const QVariant tipo = row.value(QStringLiteral("tipo_emissao"));
  const std::uint32_t codigo_tipo = tipo.toUInt(&ok);
  if (!ok || codigo_tipo < 1 || codigo_tipo > 8) {
    detail::valor_invalido(s, "documento_eletronico", "tipo_emissao", texto(tipo));
    return {};
  }
  d.tipo_emissao_ = static_cast<tipo_emissao>(codigo_tipo - 1);
  const QVariant sit = row.value(QStringLiteral("situacao"));
  const std::uint32_t codigo_sit = sit.toUInt(&ok);
  if (!ok || codigo_sit < 1 || codigo_sit > 9) {
    detail::valor_invalido(s, "documento_eletronico", "situacao", texto(sit));
    return {};
  }
  d.situacao_ = static_cast<situacao>(1u << (codigo_sit - 1));
  d.chave_ = row.value(QStringLiteral("chave")).toString();
  d.fuso_horario_ = row.value(QStringLiteral("fuso_horario")).toInt();
  d.data_emissao_ = no_fuso(row.value(QStringLiteral("data_emissao")).toDateTime(), d.fuso_horario_);
  d.data_autorizacao_ = ler_data(row.value(QStringLiteral("data_autorizacao")), d.fuso_horario_);
  d.protocolo_autorizacao_ = ler_protocolo(row.value(QStringLiteral("protocolo_autorizacao")));
  d.numero_recibo_ = ler_texto(row.value(QStringLiteral("numero_recibo")));
  d.motivo_ = ler_texto(row.value(QStringLiteral("motivo")));
  d.data_cancelamento_ = ler_data(row.value(QStringLiteral("data_cancelamento")), d.fuso_horario_);
  d.protocolo_cancelamento_ = ler_protocolo(row.value(QStringLiteral("protocolo_cancelamento")));
  d.data_autorizacao_carta_correcao_ =
      ler_data(row.value(QStringLiteral("data_autorizacao_carta_correcao")), d.fuso_horario_);
  d.protocolo_carta_correcao_ = ler_protocolo(row.value(QStringLiteral("protocolo_carta_correcao")));
  d.lido_ = d.imagem();
  return d;
}

documento_eletronico::estado documento_eletronico::imagem() const {
  return estado{situacao_,
                data_emissao_,
                data_autorizacao_,
                protocolo_autorizacao_,
                numero_recibo_,
                motivo_,
                data_cancelamento_,
                protocolo_cancelamento_,
                data_autorizacao_carta_correcao_,
                protocolo_carta_correcao_,
                fuso_horario_};
}

bool documento_eletronico::bind_mutaveis(TOVRA::Sql::PreparedStatement& st, stack& s) const {
  return st.bindValue(QStringLiteral(":situacao"), Value(codigo_situacao(situacao_)), s) &&
         st.bindValue(QStringLiteral(":data_emissao"), Value(para_gravar(data_emissao_, fuso_horario_)), s) &&
         detail::bind_opcional(st, QStringLiteral(":data_autorizacao"), para_gravar(data_autorizacao_, fuso_horario_),
                               s) &&
         detail::bind_opcional(st, QStringLiteral(":protocolo_autorizacao"), protocolo_texto(protocolo_autorizacao_),
                               s) &&
         detail::bind_opcional(st, QStringLiteral(":numero_recibo"), numero_recibo_, s) &&
         detail::bind_opcional(st, QStringLiteral(":motivo"), motivo_, s) &&
         detail::bind_opcional(st, QStringLiteral(":data_cancelamento"), para_gravar(data_cancelamento_, fuso_horario_),
                               s) &&
         detail::bind_opcional(st, QStringLiteral(":protocolo_cancelamento"), protocolo_texto(protocolo_cancelamento_),
                               s) &&
         detail::bind_opcional(st, QStringLiteral(":data_autorizacao_carta_correcao"),
                               para_gravar(data_autorizacao_carta_correcao_, fuso_horario_), s) &&
         detail::bind_opcional(st, QStringLiteral(":protocolo_carta_correcao"),
                               protocolo_texto(protocolo_carta_correcao_), s);
}

documento_eletronico::gravacao documento_eletronico::salvar_transicao(TOVRA::Sql::Database& db, stack& s) {
  if (id_ == 0) {
    if (!detail::salvar_repetindo(db, "documento_eletronico", s, [&](stack& p) { return inserir(db, p); })) {
      return gravacao::falhou;
    }
    lido_ = imagem();
    return gravacao::gravada;
  }
  // A step of the caller that already failed must not have its stored row changed.
  if (s.failed()) return gravacao::falhou;
  const estado agora = imagem();
  // An outcome of the authority that outranks the situation read is written
  // over any row that holds a situation it outranks. Every other save is a
  // transition from the values it read, and never lands on a final outcome
  // but as the precedence allows (an event's columns, an authorised
  // document's standby): over a row read final it writes nothing else.
  const bool desfecho = situacao_ != lido_.sit && detail::supera(situacao_, lido_.sit);
  const auto escritas = desfecho ? colunas_do_desfecho(agora, lido_) : detail::alteradas(mutaveis, agora, lido_);
  if (escritas.empty()) return gravacao::gravada;
  const bool lido_final = detail::desfecho_final(lido_.sit);
  optional<std::uint64_t> casadas = std::uint64_t{0};
  if ((desfecho || !lido_final || permitida_sobre_final(escritas, lido_.sit, situacao_)) &&
      !detail::salvar_repetindo(db, "documento_eletronico", s, [&](stack& p) {
        casadas = desfecho
                      ? detail::atualizar_condicional(db, "documento_eletronico", id_, escritas, agora, {}, lido_,
                                                      condicao_em(detail::superadas(situacao_)), p)
                      : detail::atualizar_condicional(db, "documento_eletronico", id_, escritas, agora, escritas, lido_,
                                                      lido_final ? QString() : condicao_em(detail::nao_finais()), p);
        return casadas.has_value();
      })) {
    return gravacao::falhou;
  }
  if (*casadas > 0) {
    lido_ = agora;
    return gravacao::gravada;
  }
  // Another operation came first: what is stored now decides.
  auto guardado = obter_por_chave(db, chave_, s);
  if (s.failed()) return gravacao::falhou;
  if (!guardado.has_value()) return gravacao::ausente;
  const bool iguais = detail::iguais(escritas, agora, guardado->lido_);
  *this = std::move(*guardado);
  return iguais ? gravacao::gravada : gravacao::prevaleceu;
}

bool documento_eletronico::salvar(TOVRA::Sql::Database& db, stack& s) {
  switch (salvar_transicao(db, s)) {
    case gravacao::gravada:
    case gravacao::prevaleceu:
      return true;
    case gravacao::ausente:
      velk::core::v6::result::push<app::servico::status::geral_result_category, 6>(s, chave_.toStdString());
      return false;
    case gravacao::falhou:
      break;
  }
  return false;
}

bool documento_eletronico::inserir(TOVRA::Sql::Database& db, stack& s) {
  auto st = db.prepare(
      QStringLiteral("INSERT INTO documento_eletronico (idempresa, modelo, serie, numero, codigo_numerico_interno, "
                     "tipo_emissao, situacao, chave, data_emissao, data_autorizacao, protocolo_autorizacao, "
                     "numero_recibo, motivo,data_cancelamento, protocolo_cancelamento, "
                     "data_autorizacao_carta_correcao, protocolo_carta_correcao) VALUES (:idempresa, :modelo, "
                     ":serie, :numero, :codigo_numerico_interno, :tipo_emissao, :situacao, :chave, :data_emissao, "
                     ":data_autorizacao, :protocolo_autorizacao, :numero_recibo, :motivo,:data_cancelamento, "
                     ":protocolo_cancelamento, :data_autorizacao_carta_correcao, :protocolo_carta_correcao)"),
      s);
  if (s.failed()) return false;
  const bool ok = st.bindValue(QStringLiteral(":idempresa"), Value(idempresa_), s) &&
                  st.bindValue(QStringLiteral(":modelo"), Value(detail::to_value(modelo_)), s) &&
                  st.bindValue(QStringLiteral(":serie"), Value(serie_), s) &&
                  st.bindValue(QStringLiteral(":numero"), Value(numero_), s) &&
                  st.bindValue(QStringLiteral(":codigo_numerico_interno"), Value(codigo_numerico_interno_), s) &&
                  st.bindValue(QStringLiteral(":tipo_emissao"), Value(codigo_tipo_emissao(tipo_emissao_)), s) &&
                  st.bindValue(QStringLiteral(":chave"), Value(chave_), s) && bind_mutaveis(st, s);
  if (!ok) return false;
  auto result = st.execute(s);
  if (s.failed()) return false;
  id_ = result.lastInsertId();
  return true;
}

documento_eletronico::gravacao documento_eletronico::remover(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml,
                                                             documento_eletronico& lido, stack& s) {
  struct passo {
    TOVRA::Sql::Database* db;
    const char* sql;
    // The document's own row: removed only while it holds what was read.
    bool linha = false;
  };
  // Children before the rows their keys point to.
  const passo passos[] = {
      {&principal, "DELETE FROM email WHERE chave = :chave"},
      {&principal, "DELETE FROM impressao WHERE chave = :chave"},
      {&principal,
       "DELETE FROM documento_eletronico WHERE chave = :chave AND id = :id AND situacao = :situacao AND "
       "tentativas_envio = :tentativas",
       true},
      {&xml, "DELETE FROM doce_ator_interessado_xml WHERE chave = :chave"},
      {&xml, "DELETE FROM doce_xml WHERE chave = :chave"},
  };
  // One transaction in each database, both open until every statement ran:
  // a failure leaves the document whole. The main database commits first,
  // so a failed second commit can only leave XML without its document,
  // never a document without its XML.
  TOVRA::Sql::Database* const bases[] = {&principal, &xml};
  std::size_t abertas = 0;
  auto desfazer = [&] {
    for (std::size_t i = 0; i < abertas; ++i) {
      stack local;
      bases[i]->exec(QStringLiteral("ROLLBACK"), local);
    }
  };
  for (TOVRA::Sql::Database* db : bases) {
    db->exec(QStringLiteral("START TRANSACTION"), s);
    if (s.failed()) {
      desfazer();
      return gravacao::falhou;
    }
    ++abertas;
  }
  for (const auto& p : passos) {
    auto st = p.db->prepare(QString::fromUtf8(p.sql), s);
    if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(lido.chave_), s) ||
        (p.linha && (!st.bindValue(QStringLiteral(":id"), Value(lido.id_), s) ||
                     !st.bindValue(QStringLiteral(":situacao"), Value(codigo_situacao(lido.lido_.sit)), s) ||
                     !st.bindValue(QStringLiteral(":tentativas"), Value(lido.tentativas_envio_), s)))) {
      desfazer();
      return gravacao::falhou;
    }
    auto r = st.execute(s);
    if (s.failed()) {
      desfazer();
      return gravacao::falhou;
    }
    if (p.linha && r.numRowsAffected() == 0) {
      // Another operation moved the row since it was read: what is stored
      // now decides, and nothing is removed.
      desfazer();
      auto guardado = obter_por_chave(principal, lido.chave_, s);
      if (s.failed()) return gravacao::falhou;
      if (!guardado.has_value()) return gravacao::ausente;
      lido = std::move(*guardado);
      return gravacao::prevaleceu;
    }
  }
  principal.exec(QStringLiteral("COMMIT"), s);
  if (s.failed()) {
    desfazer();
    return gravacao::falhou;
  }
  xml.exec(QStringLiteral("COMMIT"), s);
  if (s.failed()) {
    stack local;
    xml.exec(QStringLiteral("ROLLBACK"), local);
    return gravacao::falhou;
  }
  return gravacao::gravada;
}

bool documento_eletronico::desfazer_registro(TOVRA::Sql::Database& db, stack& s) {
  if (id_ == 0) return true;
  return detail::salvar_repetindo(db, "documento_eletronico", s, [&](stack& s) {
    auto st = db.prepare(QStringLiteral("DELETE FROM documento_eletronico WHERE id = :id AND situacao = :situacao"), s);
    if (s.failed() || !st.bindValue(QStringLiteral(":id"), Value(id_), s) ||
        !st.bindValue(QStringLiteral(":situacao"), Value(codigo_situacao(situacao::registrado)), s))
      return false;
    st.execute(s);
    return !s.failed();
  });
}

bool documento_eletronico::mover_envio(TOVRA::Sql::Database& db, situacao para, bool contar, bool& movido, stack& s) {
  movido = false;
  const QString sql = QStringLiteral(
                          "UPDATE documento_eletronico SET situacao = :para, tentativas_envio = "
                          "tentativas_envio %1 1 WHERE id = :id AND situacao = :lida AND "
                          "tentativas_envio = :tentativas")
                          .arg(contar ? QLatin1Char('+') : QLatin1Char('-'));
  const bool ok = detail::salvar_repetindo(db, "documento_eletronico", s, [&](stack& s) {
    auto st = db.prepare(sql, s);
    if (s.failed() || !st.bindValue(QStringLiteral(":para"), Value(codigo_situacao(para)), s) ||
        !st.bindValue(QStringLiteral(":id"), Value(id_), s) ||
        !st.bindValue(QStringLiteral(":lida"), Value(codigo_situacao(lido_.sit)), s) ||
        !st.bindValue(QStringLiteral(":tentativas"), Value(tentativas_envio_), s))
      return false;
    auto r = st.execute(s);
    if (s.failed()) return false;
    movido = r.numRowsAffected() > 0;
    return true;
  });
  if (ok && movido) {
    situacao_ = para;
    lido_.sit = para;
    tentativas_envio_ = contar ? tentativas_envio_ + 1 : tentativas_envio_ - 1;
  }
  return ok;
}

bool documento_eletronico::tomar_para_envio(TOVRA::Sql::Database& db, bool& movido, stack& s) {
  movido = false;
  if (id_ == 0 || detail::desfecho_final(lido_.sit)) return true;
  return mover_envio(db, situacao::enviado, true, movido, s);
}

bool documento_eletronico::devolver_envio(TOVRA::Sql::Database& db, situacao anterior, bool& devolvido, stack& s) {
  devolvido = false;
  if (id_ == 0 || lido_.sit != situacao::enviado || tentativas_envio_ == 0) return true;
  if (!mover_envio(db, anterior, false, devolvido, s)) return false;
  if (devolvido) return true;
  auto guardado = obter_por_chave(db, chave_, s);
  if (s.failed()) return false;
  if (guardado.has_value()) *this = std::move(*guardado);
  return true;
}

optional<documento_eletronico> documento_eletronico::obter_por_chave(TOVRA::Sql::Database& db, const QString& chave,
                                                                     stack& s) {
  auto st = db.prepare(QString::fromUtf8(colunas) + QStringLiteral(" WHERE chave = :chave"), s);
  if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(chave), s)) return {};
  auto result = st.execute(s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row(), s);
}

optional<documento_eletronico> documento_eletronico::obter_ultimo(TOVRA::Sql::Database& db, const empresa& e,
                                                                  detail::modelo modelo, std::uint32_t serie,
                                                                  stack& s) {
  auto result = db.exec(QString::fromUtf8(colunas) + indice_serie +
                            QStringLiteral(" WHERE idempresa = %1 AND modelo = %2 AND serie = %3 ORDER BY numero "
                                           "DESC LIMIT 1")
                                .arg(e.get_id())
                                .arg(detail::to_value(modelo))
                                .arg(serie),
                        s);
  if (s.failed() || !result.next(s)) return {};
  return from_row(result.row(), s);
}

std::vector<documento_eletronico> documento_eletronico::listar_por_numeros(TOVRA::Sql::Database& db, const empresa& e,
                                                                           std::uint32_t inicial, std::uint32_t final_,
                                                                           detail::modelo modelo, situacoes filtro,
                                                                           optional<std::uint32_t> serie, stack& s) {
  // With a series, its index gives the rows in number order; without one,
  // the index of the numbers of every series reads them, listed in the order
  // they were stored.
  return listar(db,
                QString::fromUtf8(colunas) + (serie ? indice_serie : indice_numero) +
                    QStringLiteral(" WHERE numero >= %1 AND numero <= %2 AND modelo = %3 AND idempresa = %4")
                        .arg(inicial)
                        .arg(final_)
                        .arg(detail::to_value(modelo))
                        .arg(e.get_id()),
                filtro, serie, s, serie ? QString() : QStringLiteral(" ORDER BY documento_eletronico.id"));
}

std::vector<documento_eletronico> documento_eletronico::listar_por_periodo(TOVRA::Sql::Database& db, const empresa& e,
                                                                           const QDate& inicial, const QDate& final_,
                                                                           detail::modelo modelo, situacoes filtro,
                                                                           optional<std::uint32_t> serie, stack& s) {
  return listar(db,
                QString::fromUtf8(colunas) +
                    QStringLiteral(" WHERE data_emissao >= '%1' AND data_emissao <= '%2' AND modelo = %3 AND "
                                   "idempresa = %4")
                        .arg(inicial.toString(QStringLiteral("yyyy-MM-dd 00:00:00")),
                             final_.toString(QStringLiteral("yyyy-MM-dd 23:59:59")))
                        .arg(detail::to_value(modelo))
                        .arg(e.get_id()),
                filtro, serie, s);
}

documento_eletronico::gravacao documento_eletronico::salvar_com_xmls(
    TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml, documento_eletronico& d,
    const velk::core::v6::byte_array& envio_autorizacao, const velk::core::v6::byte_array& resposta_autorizacao,
    const velk::core::v6::byte_array& envio_cancelamento, const velk::core::v6::byte_array& resposta_cancelamento,
    stack& s) {
  const gravacao g = d.salvar_transicao(principal, s);
  if (g != gravacao::gravada) return g;
  const bool cancelado = d.situacao_ == situacao::cancelado;
  const auto vetor = [](const velk::core::v6::byte_array& b) {
    const auto* inicio = reinterpret_cast<const unsigned char*>(b.data());
    return TOVRA::Sql::ByteVector(inicio, inicio + b.size());
  };
  const auto envio = vetor(envio_autorizacao), resposta = vetor(resposta_autorizacao);
  const auto envio_canc = vetor(envio_cancelamento), resposta_canc = vetor(resposta_cancelamento);
  const coluna_xml colunas[] = {{"xml_envio_autorizacao", &envio, nullptr, true},
                                {"xml_resposta_autorizacao", &resposta, nullptr, true},
                                {"xml_envio_cancelamento", cancelado ? &envio_canc : nullptr, nullptr, true},
                                {"xml_resposta_cancelamento", cancelado ? &resposta_canc : nullptr, nullptr, true},
                                {}};
  // The row still holds what this save wrote: a cancellation stored since
  // keeps its XML.
  const situacao sit = d.situacao_;
  const auto protocolo = d.protocolo_autorizacao_;
  const auto protocolo_canc = d.protocolo_cancelamento_;
  const auto vigente = [&](const documento_eletronico& lido) {
    return lido.situacao_ == sit && lido.protocolo_autorizacao_ == protocolo &&
           (sit != situacao::cancelado || lido.protocolo_cancelamento_ == protocolo_canc);
  };
  bool gravado = false;
  if (!salvar_xmls_vigentes(principal, xml, d, colunas, "xml_resposta_cancelamento", vigente, true, gravado, s))
    return gravacao::falhou;
  if (gravado) return gravacao::gravada;
  auto guardado = obter_por_chave(principal, d.chave_, s);
  if (s.failed()) return gravacao::falhou;
  if (!guardado.has_value()) return gravacao::ausente;
  d = std::move(*guardado);
  return gravacao::prevaleceu;
}

bool documento_eletronico::salvar_xmls_vigentes(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml,
                                                const documento_eletronico& d, const coluna_xml* lista,
                                                const char* guarda,
                                                const std::function<bool(const documento_eletronico&)>& vigente,
                                                bool recem_gravada, bool& gravado, stack& s) {
  // Writers of one key only meet here a few at a time; past this many rounds
  // something else keeps changing the row, and the last read decides.
  constexpr int rodadas = 8;
  gravado = false;
  std::vector<optional<TOVRA::Sql::ByteVector>> valores;
  std::size_t indice_guarda = 0;
  for (const coluna_xml* c = lista; c->nome != nullptr; ++c) {
    if (std::strcmp(c->nome, guarda) == 0) indice_guarda = valores.size();
    valores.push_back(c->valor != nullptr ? optional<TOVRA::Sql::ByteVector>(*c->valor)
                                          : optional<TOVRA::Sql::ByteVector>());
  }
  if (recem_gravada) {
    // The row was just written with this outcome: over a guard that holds
    // nothing, the write is the outcome's and nothing needs reading.
    bool escrito = false;
    if (!salvar_sobre_guarda_nula(xml, d.chave_, lista, guarda, escrito, s)) return false;
    if (escrito) {
      gravado = true;
      return true;
    }
  }
  for (int i = 0;; ++i) {
    // NULL and empty bytes read alike; an outcome never stores empty bytes.
    std::vector<optional<TOVRA::Sql::ByteVector>> lidas(valores.size());
    std::vector<coluna_xml> leitura;
    std::size_t j = 0;
    for (const coluna_xml* c = lista; c->nome != nullptr; ++c, ++j)
      leitura.push_back({c->nome, nullptr, &lidas[j], false});
    leitura.push_back({});
    if (!obter_xmls(xml, d, leitura.data(), s)) return false;
    if (lidas == valores) {
      gravado = true;
      return true;
    }
    if (i == rodadas) return true;
    const auto lido = obter_por_chave(principal, d.chave_, s);
    if (s.failed()) return false;
    if (!lido.has_value() || !vigente(*lido)) return true;
    const auto& anterior = lidas[indice_guarda];
    if (anterior.has_value()) {
      if (!salvar_xmls_se(xml, d, lista, guarda, &*anterior, nullptr, s)) return false;
      continue;
    }
    // No guard read: none stored, or an empty one.
    const TOVRA::Sql::ByteVector vazia;
    if (!salvar_xmls_se(xml, d, lista, guarda, nullptr, nullptr, s) ||
        !salvar_xmls_se(xml, d, lista, guarda, &vazia, nullptr, s))
      return false;
  }
}

bool documento_eletronico::salvar_xmls(TOVRA::Sql::Database& xml, const documento_eletronico& d,
                                       const coluna_xml* lista, stack& s) {
  QStringList nomes;
  for (const coluna_xml* c = lista; c->nome != nullptr; ++c) {
    verificar_coluna(c->nome);
    nomes << QString::fromLatin1(c->nome);
  }
  bool todas_sobrescrevem = true;
  for (const coluna_xml* c = lista; c->nome != nullptr; ++c) todas_sobrescrevem = todas_sobrescrevem && c->sobrescrever;
  auto executar = [&](const QString& sql, stack& s) {
    auto st = xml.prepare(sql, s);
    if (s.failed()) return false;
    for (const coluna_xml* c = lista; c->nome != nullptr; ++c) {
      const Value v = c->valor != nullptr ? Value(*c->valor) : Value(TOVRA::Sql::Null{});
      if (!st.bindValue(QStringLiteral(":") + QString::fromLatin1(c->nome), v, s)) return false;
    }
    if (!st.bindValue(QStringLiteral(":chave"), Value(d.chave_), s)) return false;
    st.execute(s);
    return !s.failed();
  };
  QStringList parametros;
  for (const auto& n : nomes) parametros << QStringLiteral(":") + n;
  const QString insercao = QStringLiteral("INSERT INTO doce_xml (chave, ") + nomes.join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (:chave, ") + parametros.join(QStringLiteral(", ")) +
                           QStringLiteral(")");
  if (todas_sobrescrevem) {
    // Nothing stored needs to be looked at first: one statement inserts the
    // row or replaces the columns of the stored one.
    QStringList atribuicoes;
    for (const auto& n : nomes) atribuicoes << QStringLiteral("%1 = VALUES(%1)").arg(n);
    atribuicoes << sem_token;
    const QString sql = insercao + QStringLiteral(" ON DUPLICATE KEY UPDATE ") + atribuicoes.join(QStringLiteral(", "));
    return detail::salvar_repetindo(xml, "doce_xml", s, [&](stack& s) { return executar(sql, s); });
  }
  return detail::salvar_repetindo(xml, "doce_xml", s, [&](stack& s) {
    QStringList nulos;
    for (const auto& n : nomes) nulos << QStringLiteral("ISNULL(%1) AS %1").arg(n);
    auto consulta = xml.prepare(
        QStringLiteral("SELECT %1 FROM doce_xml WHERE chave = :chave").arg(nulos.join(QStringLiteral(", "))), s);
    if (s.failed() || !consulta.bindValue(QStringLiteral(":chave"), Value(d.chave_), s)) return false;
    const auto row = detail::primeira_linha(consulta, s);
    if (s.failed()) return false;
    bool atualizar = row.has_value();
    if (atualizar) {
      for (const coluna_xml* c = lista; c->nome != nullptr; ++c) {
        const QVariant nulo = row->value(QString::fromLatin1(c->nome));
        const bool armazenado = !nulo.canConvert<bool>() || !nulo.toBool();
        // The insert that follows meets the key and fails with its error.
        if (armazenado && !c->sobrescrever) atualizar = false;
      }
    }
    if (!atualizar) return executar(insercao, s);
    QStringList atribuicoes;
    for (const auto& n : nomes) atribuicoes << QStringLiteral("%1 = :%1").arg(n);
    atribuicoes << sem_token;
    return executar(QStringLiteral("UPDATE doce_xml SET ") + atribuicoes.join(QStringLiteral(", ")) +
                        QStringLiteral(" WHERE chave = :chave"),
                    s);
  });
}

bool documento_eletronico::salvar_xmls_se(TOVRA::Sql::Database& xml, const documento_eletronico& d,
                                          const coluna_xml* lista, const char* guarda,
                                          const TOVRA::Sql::ByteVector* esperado, QString* token, stack& s) {
  verificar_coluna(guarda);
  const QString nome_guarda = QString::fromLatin1(guarda);
  QStringList nomes, parametros, atribuicoes;
  QString atribuicao_guarda;
  int n = 0;
  for (const coluna_xml* c = lista; c->nome != nullptr; ++c, ++n) {
    verificar_coluna(c->nome);
    const QString nome = QString::fromLatin1(c->nome);
    nomes << nome;
    parametros << QStringLiteral(":") + nome;
    // MariaDB applies the assignments in order: the guard is tested before
    // it is itself replaced.
    const QString a =
        QStringLiteral("%1 = IF(%2 <=> :esperado%3, VALUES(%1), %1)").arg(nome, nome_guarda, QString::number(n));
    if (nome == nome_guarda)
      atribuicao_guarda = a;
    else
      atribuicoes << a;
  }
  // The write names the row with its own token, or with none, where it
  // lands; where it does not, the row keeps the token of the write before.
  nomes << QStringLiteral("token_gravacao");
  parametros << QStringLiteral(":token");
  atribuicoes << QStringLiteral("token_gravacao = IF(%1 <=> :esperado_token, VALUES(token_gravacao), token_gravacao)")
                     .arg(nome_guarda);
  if (!atribuicao_guarda.isEmpty()) atribuicoes << atribuicao_guarda;
  const QString sql = QStringLiteral("INSERT INTO doce_xml (chave, ") + nomes.join(QStringLiteral(", ")) +
                      QStringLiteral(") VALUES (:chave, ") + parametros.join(QStringLiteral(", ")) +
                      QStringLiteral(") ON DUPLICATE KEY UPDATE ") + atribuicoes.join(QStringLiteral(", "));
  // One token for every run of the write below.
  const QString proprio = token != nullptr ? detail::token_reivindicacao() : QString();
  const Value valor_token = token != nullptr ? Value(proprio) : Value(TOVRA::Sql::Null{});
  const bool ok = detail::salvar_repetindo(xml, "doce_xml", s, [&](stack& s) {
    if (esperado != nullptr) {
      // Without a row there is nothing that holds the expected value.
      auto consulta = xml.prepare(QStringLiteral("SELECT 1 FROM doce_xml WHERE chave = :chave"), s);
      if (s.failed() || !consulta.bindValue(QStringLiteral(":chave"), Value(d.chave_), s)) return false;
      const auto row = detail::primeira_linha(consulta, s);
      if (s.failed()) return false;
      if (!row.has_value()) return true;
    }
    auto st = xml.prepare(sql, s);
    if (s.failed()) return false;
    const Value e = esperado != nullptr ? Value(*esperado) : Value(TOVRA::Sql::Null{});
    int i = 0;
    for (const coluna_xml* c = lista; c->nome != nullptr; ++c, ++i) {
      const Value v = c->valor != nullptr ? Value(*c->valor) : Value(TOVRA::Sql::Null{});
      if (!st.bindValue(QStringLiteral(":") + QString::fromLatin1(c->nome), v, s) ||
          !st.bindValue(QStringLiteral(":esperado") + QString::number(i), e, s))
        return false;
    }
    if (!st.bindValue(QStringLiteral(":esperado_token"), e, s) ||
        !st.bindValue(QStringLiteral(":token"), valor_token, s) ||
        !st.bindValue(QStringLiteral(":chave"), Value(d.chave_), s))
      return false;
    st.execute(s);
    return !s.failed();
  });
  if (ok && token != nullptr) *token = proprio;
  return ok;
}

bool documento_eletronico::trocar_xml(TOVRA::Sql::Database& xml, const documento_eletronico& d, const char* coluna,
                                      const TOVRA::Sql::ByteVector& valor, const TOVRA::Sql::ByteVector* esperado,
                                      bool& trocado, QString* token, stack& s) {
  verificar_coluna(coluna);
  const QString nome = QString::fromLatin1(coluna);
  trocado = false;
  // One token for every run of the write below, handed back once it lands.
  const QString proprio = token != nullptr ? detail::token_reivindicacao() : QString();
  const Value valor_token = token != nullptr ? Value(proprio) : Value(TOVRA::Sql::Null{});
  const bool ok = detail::salvar_repetindo(xml, "doce_xml", s, [&](stack& s) {
    trocado = false;
    if (esperado == nullptr) {
      // The insert of a key without a row is the write; one that meets the
      // row goes on to the update.
      stack insercao;
      auto st = xml.prepare(
          QStringLiteral("INSERT INTO doce_xml (chave, %1, token_gravacao) VALUES (:chave, :valor, :token)").arg(nome),
          insercao);
      if (!insercao.failed() && st.bindValue(QStringLiteral(":chave"), Value(d.chave_), insercao) &&
          st.bindValue(QStringLiteral(":valor"), Value(valor), insercao) &&
          st.bindValue(QStringLiteral(":token"), valor_token, insercao))
        st.execute(insercao);
      if (!insercao.failed()) {
        trocado = true;
        s = std::move(insercao);
        return true;
      }
      if (!::tovra::sql::chave_duplicada(insercao)) {
        s = std::move(insercao);
        return false;
      }
    }
    // The connection reports the rows the condition matched.
    auto st = xml.prepare(
        QStringLiteral("UPDATE doce_xml SET %1 = :valor, token_gravacao = :token WHERE chave = :chave AND %1 <=> "
                       ":esperado")
            .arg(nome),
        s);
    if (s.failed() || !st.bindValue(QStringLiteral(":valor"), Value(valor), s) ||
        !st.bindValue(QStringLiteral(":token"), valor_token, s) ||
        !st.bindValue(QStringLiteral(":chave"), Value(d.chave_), s) ||
        !st.bindValue(QStringLiteral(":esperado"), esperado != nullptr ? Value(*esperado) : Value(TOVRA::Sql::Null{}),
                      s))
      return false;
    auto resultado = st.execute(s);
    if (s.failed()) return false;
    trocado = resultado.numRowsAffected() > 0;
    return true;
  });
  if (ok && trocado && token != nullptr) *token = proprio;
  return ok;
}

bool documento_eletronico::retirar_xml(TOVRA::Sql::Database& xml, const documento_eletronico& d, const char* coluna,
                                       const char* resposta, const QString& token, bool& retirado, stack& s) {
  verificar_coluna(coluna);
  verificar_coluna(resposta);
  retirado = false;
  const QString sql =
      QStringLiteral(
          "UPDATE doce_xml SET %1 = NULL, %2 WHERE chave = :chave AND token_gravacao = :token AND %3 IS NULL")
          .arg(QString::fromLatin1(coluna), sem_token, QString::fromLatin1(resposta));
  return detail::salvar_repetindo(xml, "doce_xml", s, [&](stack& s) {
    retirado = false;
    auto st = xml.prepare(sql, s);
    if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(d.chave_), s) ||
        !st.bindValue(QStringLiteral(":token"), Value(token), s))
      return false;
    auto resultado = st.execute(s);
    if (s.failed()) return false;
    retirado = resultado.numRowsAffected() > 0;
    return true;
  });
}

bool documento_eletronico::obter_xmls(TOVRA::Sql::Database& xml, const documento_eletronico& d, const coluna_xml* lista,
                                      stack& s) {
  QStringList nomes;
  for (const coluna_xml* c = lista; c->nome != nullptr; ++c) {
    verificar_coluna(c->nome);
    nomes << QString::fromLatin1(c->nome);
  }
  auto st = xml.prepare(
      QStringLiteral("SELECT %1 FROM doce_xml WHERE chave = :chave").arg(nomes.join(QStringLiteral(", "))), s);
  if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(d.chave_), s)) return false;
  auto result = st.execute(s);
  if (s.failed()) return false;
  if (!result.next(s)) return !s.failed();
  const auto row = result.row();
  for (const coluna_xml* c = lista; c->nome != nullptr; ++c) {
    auto b = bytes(row.value(QString::fromLatin1(c->nome)));
    if (!b.empty() && c->destino != nullptr) *c->destino = std::move(b);
  }
  return true;
}

bool documento_eletronico::obter_xml_autorizacao(TOVRA::Sql::Database& xml, const QString& chave,
                                                 TOVRA::Sql::ByteVector& envio, TOVRA::Sql::ByteVector& resposta,
                                                 stack& s) {
  return obter_par(xml, chave, "xml_envio_autorizacao", "xml_resposta_autorizacao", envio, resposta, s);
}

bool documento_eletronico::obter_xml_cancelamento(TOVRA::Sql::Database& xml, const QString& chave,
                                                  TOVRA::Sql::ByteVector& envio, TOVRA::Sql::ByteVector& resposta,
                                                  stack& s) {
  return obter_par(xml, chave, "xml_envio_cancelamento", "xml_resposta_cancelamento", envio, resposta, s);
}

const char* documento_eletronico::texto_situacao(situacao s) {
  switch (s) {
    case situacao::nao_registrado:
      return "Não registrado";
    case situacao::registrado:
      return "Registrado";
    case situacao::enviado:
      return "Enviado";
    case situacao::recebido:
      return "Recebido";
    case situacao::autorizado:
      return "Autorizado";
    case situacao::rejeitado:
      return "Rejeitado";
    case situacao::denegado:
      return "Denegado";
    case situacao::cancelado:
      return "Cancelado";
    case situacao::pendente:
      return "Pendente";
    case situacao::standby:
      return "Standby";
  }
  return nullptr;
}

int documento_eletronico::formatar_situacao(char* buffer, std::size_t& tamanho, situacao s) {
  constexpr std::size_t maior = 15;
  if (tamanho < maior) {
    tamanho = maior;
    return 1;
  }
  const char* t = texto_situacao(s);
  if (t == nullptr) return 3;
  const std::size_t n = std::strlen(t);
  std::memcpy(buffer, t, n);
  tamanho = n;
  return 0;
}

}  // namespace tovra::repository::entity
