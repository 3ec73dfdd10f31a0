#include "repository/entity/leitor_download.h"

#include <QStringList>
#include <QVariant>

#include <utility>

#include "app/util/data_hora.h"
#include "repository/entity/detail/coluna.h"

namespace tovra::repository::entity {

namespace {

using TOVRA::Sql::Value;
using velk::core::v6::result::stack;

// Keys and voided ranges read per statement.
constexpr int pagina_documentos_linhas = 200;
constexpr int pagina_inutilizacoes_linhas = 100;

const char* coluna_data(documento_eletronico::tipo_data_filtro t) {
  using tipo = documento_eletronico::tipo_data_filtro;
  switch (t) {
    case tipo::emissao:
      return "data_emissao";
    case tipo::autorizacao:
      return "data_autorizacao";
    case tipo::cancelamento:
      return "data_cancelamento";
    case tipo::carta_correcao:
      return "data_autorizacao_carta_correcao";
    case tipo::alteracao:
      return "data_alteracao";
  }
  return nullptr;
}

// The filter of one of the two selections: fixed SQL text with named
// parameters, and the values to bind to them.
struct montagem {
  QStringList condicoes;
  std::vector<std::pair<QString, Value>> valores;

  // The rows whose [coluna_inicial, coluna_final] lies within the bounds.
  // Of a range of two columns (a voided range's numbers) the first is
  // bounded at both ends, true of every range that lies within: its index
  // then reads only the ranges that start within the bounds.
  void intervalo(const QString& coluna_inicial, const QString& coluna_final, const char* nome, Value inicial,
                 Value final_) {
    const QString ini = QStringLiteral(":%1_inicial").arg(QLatin1String(nome));
    const QString fin = QStringLiteral(":%1_final").arg(QLatin1String(nome));
    if (coluna_inicial == coluna_final)
      condicoes << QStringLiteral("(%1 >= %2 AND %1 <= %3)").arg(coluna_inicial, ini, fin);
    else
      condicoes << QStringLiteral("(%1 >= %2 AND %1 <= %4 AND %3 <= %4)").arg(coluna_inicial, ini, coluna_final, fin);
    valores.emplace_back(ini, std::move(inicial));
    valores.emplace_back(fin, std::move(final_));
  }
};

TOVRA::Sql::ByteVector bytes(const QVariant& v) {
  if (detail::nulo(v)) return {};
  if (v.canConvert<TOVRA::Sql::ByteVector>()) return v.value<TOVRA::Sql::ByteVector>();
  const QByteArray b = v.toByteArray();
  return TOVRA::Sql::ByteVector(b.begin(), b.end());
}

// Prepares `sql`, binds the filter's values and the extra ones; a failure
// is left on the stack.
TOVRA::Sql::Result executar(TOVRA::Sql::Database& db, const QString& sql,
                            const std::vector<std::pair<QString, Value>>& valores, stack& s,
                            const std::vector<std::pair<QString, Value>>& extras = {}) {
  auto st = db.prepare(sql, s);
  if (s.failed()) return {};
  for (const auto* lista : {&valores, &extras}) {
    for (const auto& [nome, valor] : *lista) {
      if (!st.bindValue(nome, valor, s)) return {};
    }
  }
  return st.execute(s);
}

}  // namespace

leitor_download::leitor_download(filtro_download filtro) : filtro_(std::move(filtro)) {
  QStringList situacoes;
  if (filtro_.selecao & documento_eletronico::selecao_autorizados) situacoes << QStringLiteral("situacao = 4");
  if (filtro_.selecao & documento_eletronico::selecao_cancelados) situacoes << QStringLiteral("situacao = 7");
  if (filtro_.selecao & documento_eletronico::selecao_denegados) situacoes << QStringLiteral("situacao = 6");
  situacoes_ = situacoes.join(QStringLiteral(" OR "));

  montagem docs, inuts;
  const auto& f = filtro_;
  const bool por_emissao = !f.tipo_data.has_value() || *f.tipo_data == documento_eletronico::tipo_data_filtro::emissao;
  if (f.data_inicial && f.data_final && f.tipo_data) {
    const char* coluna = coluna_data(*f.tipo_data);
    if (coluna == nullptr) return;
    const QString formato = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    auto parede = [&](const QDateTime& d) { return Value(d.toString(formato)); };
    auto utc = [&](const QDateTime& d) {
      return Value(util::parede_no_fuso(util::instante_no_fuso(d, f.fuso), 0).toString(formato));
    };
    // The change date and a voided range's date are stamped by the database, in UTC.
    if (*f.tipo_data == documento_eletronico::tipo_data_filtro::alteracao)
      docs.intervalo(QLatin1String(coluna), QLatin1String(coluna), "data", utc(*f.data_inicial), utc(*f.data_final));
    else
      docs.intervalo(QLatin1String(coluna), QLatin1String(coluna), "data", parede(*f.data_inicial),
                     parede(*f.data_final));
    if (*f.tipo_data == documento_eletronico::tipo_data_filtro::emissao) {
      inuts.intervalo(QStringLiteral("data_emissao"), QStringLiteral("data_emissao"), "data", utc(*f.data_inicial),
                      utc(*f.data_final));
    }
  }
  if (f.numero_inicial && f.numero_final) {
    docs.intervalo(QStringLiteral("numero"), QStringLiteral("numero"), "numero", Value(*f.numero_inicial),
                   Value(*f.numero_final));
    if (por_emissao) {
      inuts.intervalo(QStringLiteral("numero_nota_inicial"), QStringLiteral("numero_nota_final"), "numero",
                      Value(*f.numero_inicial), Value(*f.numero_final));
    }
  }
  if (f.serie_inicial && f.serie_final) {
    docs.intervalo(QStringLiteral("serie"), QStringLiteral("serie"), "serie", Value(*f.serie_inicial),
                   Value(*f.serie_final));
    if (por_emissao) {
      inuts.intervalo(QStringLiteral("serie"), QStringLiteral("serie"), "serie", Value(*f.serie_inicial),
                      Value(*f.serie_final));
    }
  }
  com_documentos_ = !situacoes.isEmpty() && !docs.condicoes.isEmpty();
  com_inutilizacoes_ = (f.selecao & documento_eletronico::selecao_inutilizacoes) && !inuts.condicoes.isEmpty();

  auto fechar = [&](montagem& m, condicoes& destino, bool com_situacoes) {
    destino.texto = m.condicoes.join(QStringLiteral(" AND "));
    if (com_situacoes) destino.texto += QStringLiteral(" AND (%1)").arg(situacoes_);
    destino.texto += QStringLiteral(" AND idempresa = :idempresa");
    m.valores.emplace_back(QStringLiteral(":idempresa"), Value(f.idempresa));
    if (f.modelo) {
      destino.texto += QStringLiteral(" AND modelo = :modelo");
      m.valores.emplace_back(QStringLiteral(":modelo"), Value(detail::to_value(*f.modelo)));
    }
    destino.valores = std::move(m.valores);
  };
  if (com_documentos_) fechar(docs, documentos_, true);
  if (com_inutilizacoes_) fechar(inuts, inutilizacoes_, false);
}

bool leitor_download::proxima(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml, entrada_download& saida,
                              stack& s) {
  if (!frente_documentos(principal, xml, s) || !frente_inutilizacoes(principal, xml, s)) return false;
  const bool documento = !entradas_documento_.empty();
  const bool inutilizacao = entrada_inutilizacao_.has_value();
  if (!documento && !inutilizacao) return false;
  if (documento && (!inutilizacao || entradas_documento_.front().nome < entrada_inutilizacao_->nome)) {
    saida = std::move(entradas_documento_.front());
    entradas_documento_.pop_front();
  } else {
    saida = std::move(*entrada_inutilizacao_);
    entrada_inutilizacao_.reset();
  }
  return true;
}

bool leitor_download::frente_documentos(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml, stack& s) {
  while (entradas_documento_.empty() && com_documentos_) {
    if (pagina_documentos_.empty()) {
      if (fim_paginas_documentos_) return true;
      if (!limites_lidos_ && !limites_documentos(principal, s)) return false;
      if (!fim_paginas_documentos_ && !pagina_documentos(principal, s)) return false;
      if (pagina_documentos_.empty()) return true;
    }
    const documento d = std::move(pagina_documentos_.front());
    pagina_documentos_.pop_front();
    if (!entradas_documento(xml, d, s)) return false;
  }
  return true;
}

// The first and the last key that match, by the filter's own index: the
// walk in key order then reads only the company's keys between them.
bool leitor_download::limites_documentos(TOVRA::Sql::Database& principal, stack& s) {
  auto result = executar(principal,
                         QStringLiteral("SELECT MIN(chave) AS primeira, MAX(chave) AS ultima FROM "
                                        "documento_eletronico WHERE ") +
                             documentos_.texto,
                         documentos_.valores, s);
  if (s.failed()) return false;
  limites_lidos_ = true;
  if (!result.next(s)) {
    if (s.failed()) return false;
    fim_paginas_documentos_ = true;
    return true;
  }
  const QVariant primeira = result.row().value(QStringLiteral("primeira"));
  const QVariant ultima = result.row().value(QStringLiteral("ultima"));
  if (detail::nulo(primeira) || detail::nulo(ultima)) {
    fim_paginas_documentos_ = true;
    return true;
  }
  primeira_chave_ = primeira.toString();
  ultima_chave_possivel_ = ultima.toString();
  return true;
}

bool leitor_download::pagina_documentos(TOVRA::Sql::Database& principal, stack& s) {
  const bool primeira = ultima_chave_.isEmpty();
  // With the model, in the order of the company's keys of that model, so
  // that a page reads only the keys it returns and those between them.
  const QString indice =
      filtro_.modelo ? QStringLiteral(" FORCE INDEX (idx_documento_eletronico_idempresa_modelo_chave)") : QString();
  const QString sql = QStringLiteral(
                          "SELECT chave, situacao, modelo FROM documento_eletronico%1 WHERE %2 AND chave %3 "
                          ":apos AND chave <= :ate ORDER BY chave LIMIT %4")
                          .arg(indice, documentos_.texto, primeira ? QStringLiteral(">=") : QStringLiteral(">"))
                          .arg(pagina_documentos_linhas);
  auto result = executar(principal, sql, documentos_.valores, s,
                         {{QStringLiteral(":apos"), Value(primeira ? primeira_chave_ : ultima_chave_)},
                          {QStringLiteral(":ate"), Value(ultima_chave_possivel_)}});
  if (s.failed()) return false;
  int linhas = 0;
  while (result.next(s)) {
    const auto row = result.row();
    documento d;
    d.chave = row.value(QStringLiteral("chave")).toString();
    // Not convertible reads as 0.
    d.situacao = row.value(QStringLiteral("situacao")).toUInt();
    d.modelo = row.value(QStringLiteral("modelo")).toUInt();
    ultima_chave_ = d.chave;
    pagina_documentos_.push_back(std::move(d));
    ++linhas;
  }
  if (s.failed()) return false;
  linhas_lidas_ += static_cast<std::size_t>(linhas);
  if (linhas < pagina_documentos_linhas || ultima_chave_ == ultima_chave_possivel_) fim_paginas_documentos_ = true;
  return true;
}

// The document's entries, its cancellation event before its document as
// their names sort: none without its stored XML row; a cancellation
// without its stored request has no event to show. XML that cannot be
// rebuilt gives empty bytes.
bool leitor_download::entradas_documento(TOVRA::Sql::Database& xml, const documento& d, stack& s) {
  TOVRA::Sql::ByteVector envio, resposta;
  if (!documento_eletronico::obter_xml_autorizacao(xml, d.chave, envio, resposta, s)) return !s.failed();
  stack descartada;
  entrada_download autorizacao{d.chave + (d.modelo == 55 ? QStringLiteral("-nfe") : QStringLiteral("-nfce")),
                               documento_eletronico::montar_xml_autorizacao(envio, resposta, descartada)};
  if (d.situacao == 7) {
    envio.clear();
    resposta.clear();
    if (documento_eletronico::obter_xml_cancelamento(xml, d.chave, envio, resposta, s) && !envio.empty()) {
      stack outra;
      entradas_documento_.push_back(
          {d.chave + QStringLiteral("-caneve"), documento_eletronico::montar_xml_evento(envio, resposta, outra)});
    }
    if (s.failed()) {
      entradas_documento_.clear();
      return false;
    }
  }
  entradas_documento_.push_back(std::move(autorizacao));
  return true;
}

bool leitor_download::frente_inutilizacoes(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml, stack& s) {
  while (!entrada_inutilizacao_ && com_inutilizacoes_) {
    if (pagina_inutilizacoes_.empty()) {
      if (fim_paginas_inutilizacoes_) return true;
      if (!pagina_inutilizacoes(principal, s)) return false;
      if (pagina_inutilizacoes_.empty()) return true;
    }
    const faixa f = pagina_inutilizacoes_.front();
    pagina_inutilizacoes_.pop_front();
    if (!entrada_inutilizacao(xml, f, s)) return false;
  }
  return true;
}

// In the order of the names, whose numbers have fixed widths: first
// number, last number, series, model, year.
bool leitor_download::pagina_inutilizacoes(TOVRA::Sql::Database& principal, stack& s) {
  QString depois;
  std::vector<std::pair<QString, Value>> extras;
  if (ultima_faixa_) {
    depois = QStringLiteral(
        " AND (numero_nota_inicial, numero_nota_final, serie, modelo, ano) > (:apos_inicial, :apos_final, "
        ":apos_serie, :apos_modelo, :apos_ano)");
    extras = {{QStringLiteral(":apos_inicial"), Value(ultima_faixa_->inicial)},
              {QStringLiteral(":apos_final"), Value(ultima_faixa_->final_)},
              {QStringLiteral(":apos_serie"), Value(ultima_faixa_->serie)},
              {QStringLiteral(":apos_modelo"), Value(ultima_faixa_->modelo)},
              {QStringLiteral(":apos_ano"), Value(ultima_faixa_->ano)}};
  }
  auto result =
      executar(principal,
               QStringLiteral("SELECT ano, serie, modelo, numero_nota_inicial, numero_nota_final FROM inutilizacao "
                              "WHERE %1%2 ORDER BY numero_nota_inicial, numero_nota_final, serie, modelo, ano LIMIT %3")
                   .arg(inutilizacoes_.texto, depois)
                   .arg(pagina_inutilizacoes_linhas),
               inutilizacoes_.valores, s, extras);
  if (s.failed()) return false;
  int linhas = 0;
  while (result.next(s)) {
    const auto row = result.row();
    auto numero = [&row](const char* coluna) { return row.value(QLatin1String(coluna)).toUInt(); };
    faixa f{numero("ano"), numero("serie"), numero("modelo"), numero("numero_nota_inicial"),
            numero("numero_nota_final")};
    ultima_faixa_ = f;
    pagina_inutilizacoes_.push_back(f);
    ++linhas;
  }
  if (s.failed()) return false;
  linhas_lidas_ += static_cast<std::size_t>(linhas);
  if (linhas < pagina_inutilizacoes_linhas) fim_paginas_inutilizacoes_ = true;
  return true;
}

// The range's own exchange: a refused request for a range inside it is
// stored under its own numbers. Of several rows the last one read stays.
bool leitor_download::entrada_inutilizacao(TOVRA::Sql::Database& xml, const faixa& f, stack& s) {
  auto xmls = executar(xml,
                       QStringLiteral("SELECT xml_resposta, xml_envio FROM doce_inutilizacao_xml WHERE ano = :ano AND "
                                      "serie = :serie AND modelo = :modelo AND numero_inicial = :numero_inicial AND "
                                      "numero_final = :numero_final AND cnpj = :cnpj"),
                       {{QStringLiteral(":ano"), Value(f.ano)},
                        {QStringLiteral(":serie"), Value(f.serie)},
                        {QStringLiteral(":modelo"), Value(f.modelo)},
                        {QStringLiteral(":numero_inicial"), Value(f.inicial)},
                        {QStringLiteral(":numero_final"), Value(f.final_)},
                        {QStringLiteral(":cnpj"), Value(filtro_.cnpj)}},
                       s);
  if (s.failed()) return false;
  // Fixed widths, as in the key: no two ranges share a name.
  const QChar zero(u'0');
  const QString nome = filtro_.cnpj + QStringLiteral("%1%2%3%4%5-inut")
                                          .arg(f.inicial, 9, 10, zero)
                                          .arg(f.final_, 9, 10, zero)
                                          .arg(f.serie, 3, 10, zero)
                                          .arg(f.modelo, 2, 10, zero)
                                          .arg(f.ano, 2, 10, zero);
  while (xmls.next(s)) {
    const auto linha = xmls.row();
    entrada_inutilizacao_ = entrada_download{
        nome, documento_eletronico::montar_xml_inutilizacao(bytes(linha.value(QStringLiteral("xml_envio"))),
                                                            bytes(linha.value(QStringLiteral("xml_resposta"))))};
  }
  if (s.failed()) {
    entrada_inutilizacao_.reset();
    return false;
  }
  return true;
}

}  // namespace tovra::repository::entity
