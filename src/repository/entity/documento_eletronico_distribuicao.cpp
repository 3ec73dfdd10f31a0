#include <QStringList>
#include <QVariant>

#include <string>
#include <utility>

#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "app/util/xml.h"
#include "repository/entity/detail/coluna.h"
#include "repository/entity/detail/registrado.h"
#include "repository/entity/documento_eletronico.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"
#include "velk/xml/document.h"

namespace tovra::repository::entity {

namespace {

namespace core = velk::core::v6;
namespace sefaz = velk::erp::v10::erfb::nfe::sefaz_data;
namespace xml = velk::xml::v6;
using core::byte_array;
using core::optional;
using core::result::stack;
using TOVRA::Sql::Value;

bool carregar(const TOVRA::Sql::ByteVector& bytes, xml::document& doc, stack& s) {
  return doc.load(byte_array(bytes.data(), bytes.size()), s) && doc.get_root() != nullptr;
}

byte_array salvar_sem_declaracao(const xml::element& e, stack& s) {
  xml::document doc;
  if (!doc.append_node(e, s)) return {};
  auto bytes = doc.save(s);
  if (s.failed()) return {};
  return util::remover_declaracao_xml(bytes);
}

TOVRA::Sql::ByteVector bytes(const QVariant& v) {
  if (detail::nulo(v)) return {};
  if (v.canConvert<TOVRA::Sql::ByteVector>()) return v.value<TOVRA::Sql::ByteVector>();
  const QByteArray b = v.toByteArray();
  return TOVRA::Sql::ByteVector(b.begin(), b.end());
}

std::string texto_filho(const xml::element& e, std::initializer_list<std::string_view> caminho) {
  const auto* f = e.find_path(caminho);
  return f ? f->get_text() : std::string();
}

// The retEvento of the answer (its root, or one below a retEnvEvento) that
// names the event's key, type and sequence number; the first one otherwise.
const xml::element* retorno_do_evento(const xml::element& raiz, const xml::element& evento) {
  if (raiz.get_name() == "retEvento") return &raiz;
  const std::string chave = texto_filho(evento, {"infEvento", "chNFe"});
  const std::string tipo = texto_filho(evento, {"infEvento", "tpEvento"});
  const std::string seq = texto_filho(evento, {"infEvento", "nSeqEvento"});
  const xml::element* primeiro = nullptr;
  for (const xml::element* r : raiz.find_children("retEvento")) {
    if (primeiro == nullptr) primeiro = r;
    if (texto_filho(*r, {"infEvento", "chNFe"}) == chave && texto_filho(*r, {"infEvento", "tpEvento"}) == tipo &&
        texto_filho(*r, {"infEvento", "nSeqEvento"}) == seq)
      return r;
  }
  return primeiro;
}

byte_array montar_xml_inutilizacao(const TOVRA::Sql::ByteVector& envio, const TOVRA::Sql::ByteVector& resposta) {
  if (envio.empty() || resposta.empty()) return {};
  stack s;
  xml::document pedido, retorno;
  if (!carregar(envio, pedido, s) || !carregar(resposta, retorno, s)) return {};
  const auto req = sefaz::requisicao::inutilizacao::from_xml(*pedido.get_root(), s);
  if (s.failed()) return {};
  const auto ret = sefaz::resposta::inutilizacao::from_xml(*retorno.get_root(), s);
  // Only a voiding (102) gives a procInutNFe; a refusal kept for the record
  // gives none.
  if (s.failed() || ret.get_codigo_status() != 102) return {};
  const auto d = sefaz::distribuicao::inutilizacao::from_data(req, ret, s);
  if (s.failed() || d.is_empty()) return {};
  return salvar_sem_declaracao(d.get_xml(), s);
}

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

// The filter of one of the two queries: fixed SQL text with named
// parameters, and the values to bind to them.
struct filtro {
  QStringList condicoes;
  std::vector<std::pair<QString, Value>> valores;

  void intervalo(const QString& coluna_inicial, const QString& coluna_final, const char* nome, Value inicial,
                 Value final_) {
    const QString ini = QStringLiteral(":%1_inicial").arg(QLatin1String(nome));
    const QString fin = QStringLiteral(":%1_final").arg(QLatin1String(nome));
    condicoes << QStringLiteral("(%1 >= %2 AND %3 <= %4)").arg(coluna_inicial, ini, coluna_final, fin);
    valores.emplace_back(ini, std::move(inicial));
    valores.emplace_back(fin, std::move(final_));
  }

  bool bind(TOVRA::Sql::PreparedStatement& st, stack& s) const {
    for (const auto& [nome, valor] : valores) {
      if (!st.bindValue(nome, valor, s)) return false;
    }
    return true;
  }
};

// The first failure of a step that does not end the read at once. Every
// SQL call clears the stack it is given, so a later step would otherwise
// hide it and a partial answer would read as a success.
class primeira_falha {
 public:
  void guardar(const stack& s) {
    if (s.failed() && !falha_.has_value()) falha_ = s;
  }
  void devolver(stack& s) {
    if (falha_.has_value() && !s.failed()) s = std::move(*falha_);
  }

 private:
  optional<stack> falha_;
};

}  // namespace

byte_array documento_eletronico::montar_xml_evento(const TOVRA::Sql::ByteVector& envio,
                                                   const TOVRA::Sql::ByteVector& resposta, stack& s) {
  if (envio.empty() || resposta.empty()) return {};
  xml::document pedido, retorno;
  if (!carregar(envio, pedido, s) || !carregar(resposta, retorno, s)) return {};
  const xml::element* evento = pedido.get_root();
  if (evento->get_name() == "envEvento") {
    if (const xml::element* filho = evento->find_child("evento")) evento = filho;
  }
  const auto req = sefaz::requisicao::evento::from_xml(*evento, s);
  if (s.failed()) return {};
  const xml::element* ret = retorno_do_evento(*retorno.get_root(), *evento);
  // Without a retEvento the reader refuses the root itself.
  if (ret == nullptr) ret = retorno.get_root();
  const auto resp = sefaz::resposta::ler_resposta_evento(*ret, req.get_tipo_evento(), s);
  if (s.failed()) return {};
  // A refusal kept beside the row is no event of the document.
  if (!detail::evento_registrado(resp)) {
    core::result::push<app::status::geral_result_category, 1>(s, "Load Distribuicao",
                                                              "O evento não foi registrado pela receita");
    return {};
  }
  const auto d = sefaz::distribuicao::evento::from_data(req, resp, s);
  if (s.failed() || d.is_empty()) return {};
  return salvar_sem_declaracao(d.get_xml(), s);
}

byte_array documento_eletronico::montar_xml_autorizacao(const TOVRA::Sql::ByteVector& envio,
                                                        const TOVRA::Sql::ByteVector& resposta, stack& s) {
  xml::document pedido, retorno;
  if (!carregar(envio, pedido, s) || !carregar(resposta, retorno, s)) return {};
  const auto doc = sefaz::requisicao::documento_fiscal::from_xml(*pedido.get_root(), s);
  if (s.failed()) return {};
  const auto prot = sefaz::resposta::protocolo_nfe::from_xml(*retorno.get_root(), s);
  if (s.failed()) return {};
  // The protocol of a rejection gives no distribution XML: the document
  // has no legal effect.
  if (prot.get_codigo_status() < 0 ||
      !detail::protocolo_de_desfecho(static_cast<std::uint32_t>(prot.get_codigo_status()))) {
    core::result::push<app::status::geral_result_category, 1>(s, "Load Distribuicao",
                                                              "O protocolo não é de autorização ou denegação");
    return {};
  }
  const auto d = sefaz::distribuicao::autorizacao::from_data(doc, prot, s);
  if (s.failed() || d.get_xml().get_name().empty()) return {};
  return salvar_sem_declaracao(d.get_xml(), s);
}

std::array<byte_array, 3> documento_eletronico::obter_xml_carta_correcao(TOVRA::Sql::Database& xml,
                                                                         const QString& chave, stack& s) {
  std::array<byte_array, 3> out;
  primeira_falha falha;
  TOVRA::Sql::ByteVector envio, resposta;
  if (obter_xml_autorizacao(xml, chave, envio, resposta, s)) {
    stack privada;
    out[0] = montar_xml_autorizacao(envio, resposta, privada);
  }
  falha.guardar(s);
  envio.clear();
  resposta.clear();
  if (obter_xml_cancelamento(xml, chave, envio, resposta, s)) {
    stack privada;
    out[1] = montar_xml_evento(envio, resposta, privada);
  }
  falha.guardar(s);
  [&] {
    auto st = xml.prepare(
        QStringLiteral("SELECT xml_envio_cartacorrecao, xml_resposta_cartacorrecao FROM doce_xml WHERE chave = :chave"),
        s);
    if (s.failed() || !st.bindValue(QStringLiteral(":chave"), Value(chave), s)) return;
    auto result = st.execute(s);
    if (s.failed() || !result.next(s)) return;
    const auto row = result.row();
    stack privada;
    out[2] = montar_xml_evento(bytes(row.value(QStringLiteral("xml_envio_cartacorrecao"))),
                               bytes(row.value(QStringLiteral("xml_resposta_cartacorrecao"))), privada);
  }();
  falha.devolver(s);
  return out;
}

QMap<QString, byte_array> documento_eletronico::obter_xmls_download(
    const QString& cnpj, TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml,
    const optional<QDateTime>& data_inicial, const optional<QDateTime>& data_final,
    const optional<tipo_data_filtro>& tipo_data, const optional<std::uint32_t>& numero_inicial,
    const optional<std::uint32_t>& numero_final, const optional<std::uint32_t>& serie_inicial,
    const optional<std::uint32_t>& serie_final, std::uint8_t selecao, const optional<detail::modelo>& modelo,
    std::uint64_t idempresa, std::int32_t fuso, stack& s) {
  QMap<QString, byte_array> out;
  // A failure that leaves entries out without ending the selection.
  primeira_falha falha;

  QStringList situacoes;
  if (selecao & selecao_autorizados) situacoes << QStringLiteral(" situacao = 4");
  if (selecao & selecao_cancelados) situacoes << QStringLiteral(" situacao = 7");
  if (selecao & selecao_denegados) situacoes << QStringLiteral(" situacao = 6");

  filtro documentos, inutilizacoes;
  const bool por_emissao = !tipo_data.has_value() || *tipo_data == tipo_data_filtro::emissao;
  if (data_inicial && data_final && tipo_data) {
    const char* coluna = coluna_data(*tipo_data);
    if (coluna == nullptr) return out;
    const QString formato = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    auto parede = [&](const QDateTime& d) { return Value(d.toString(formato)); };
    auto utc = [&](const QDateTime& d) {
      return Value(util::parede_no_fuso(util::instante_no_fuso(d, fuso), 0).toString(formato));
    };
    if (*tipo_data == tipo_data_filtro::alteracao)
      documentos.intervalo(QLatin1String(coluna), QLatin1String(coluna), "data", utc(*data_inicial), utc(*data_final));
    else
      documentos.intervalo(QLatin1String(coluna), QLatin1String(coluna), "data", parede(*data_inicial),
                           parede(*data_final));
    if (*tipo_data == tipo_data_filtro::emissao) {
      inutilizacoes.intervalo(QStringLiteral("data_emissao"), QStringLiteral("data_emissao"), "data",
                              utc(*data_inicial), utc(*data_final));
    }
  }
  if (numero_inicial && numero_final) {
    documentos.intervalo(QStringLiteral("numero"), QStringLiteral("numero"), "numero", Value(*numero_inicial),
                         Value(*numero_final));
    if (por_emissao) {
      inutilizacoes.intervalo(QStringLiteral("numero_nota_inicial"), QStringLiteral("numero_nota_final"), "numero",
                              Value(*numero_inicial), Value(*numero_final));
    }
  }
  if (serie_inicial && serie_final) {
    documentos.intervalo(QStringLiteral("serie"), QStringLiteral("serie"), "serie", Value(*serie_inicial),
                         Value(*serie_final));
    if (por_emissao) {
      inutilizacoes.intervalo(QStringLiteral("serie"), QStringLiteral("serie"), "serie", Value(*serie_inicial),
                              Value(*serie_final));
    }
  }
  const QString filtro_modelo = modelo ? QStringLiteral(" AND modelo = :modelo") : QString();

  auto executar = [&](TOVRA::Sql::Database& db, const QString& sql, const filtro& f) {
    auto st = db.prepare(sql, s);
    if (s.failed() || !f.bind(st, s) || !st.bindValue(QStringLiteral(":idempresa"), Value(idempresa), s))
      return TOVRA::Sql::Result();
    if (modelo && !st.bindValue(QStringLiteral(":modelo"), Value(detail::to_value(*modelo)), s))
      return TOVRA::Sql::Result();
    return st.execute(s);
  };

  if (!situacoes.isEmpty() && !documentos.condicoes.isEmpty()) {
    auto result = executar(
        principal,
        QStringLiteral("SELECT chave, situacao, modelo FROM documento_eletronico WHERE %1 AND (%2) "
                       " AND idempresa = :idempresa")
                .arg(documentos.condicoes.join(QStringLiteral(" AND ")), situacoes.join(QStringLiteral(" OR "))) +
            filtro_modelo,
        documentos);
    if (s.failed()) return {};
    while (result.next(s)) {
      const auto row = result.row();
      const QString chave = row.value(QStringLiteral("chave")).toString();
      // Not convertible reads as 0.
      const std::uint32_t codigo_situacao = row.value(QStringLiteral("situacao")).toUInt();
      const std::uint32_t codigo_modelo = row.value(QStringLiteral("modelo")).toUInt();
      // A failed read leaves the document's entry out and the failure for
      // the caller; XML that cannot be rebuilt gives empty bytes.
      stack leitura;
      TOVRA::Sql::ByteVector envio, resposta;
      if (obter_xml_autorizacao(xml, chave, envio, resposta, leitura)) {
        stack descartada;
        out.insert(chave + (codigo_modelo == 55 ? QStringLiteral("-nfe") : QStringLiteral("-nfce")),
                   montar_xml_autorizacao(envio, resposta, descartada));
      }
      falha.guardar(leitura);
      // A cancellation without its stored request has no event to show.
      if (codigo_situacao == 7) {
        envio.clear();
        resposta.clear();
        if (obter_xml_cancelamento(xml, chave, envio, resposta, leitura) && !envio.empty()) {
          stack descartada;
          out.insert(chave + QStringLiteral("-caneve"), montar_xml_evento(envio, resposta, descartada));
        }
        falha.guardar(leitura);
      }
    }
    // A failed fetch ends the rows; the entries read so far stay.
    falha.guardar(s);
  }

  if ((selecao & selecao_inutilizacoes) && !inutilizacoes.condicoes.isEmpty()) {
    auto result = executar(principal,
                           QStringLiteral("SELECT ano, serie, modelo, numero_nota_inicial, numero_nota_final FROM "
                                          "inutilizacao WHERE %1 AND idempresa = :idempresa")
                                   .arg(inutilizacoes.condicoes.join(QStringLiteral(" AND "))) +
                               filtro_modelo,
                           inutilizacoes);
    if (s.failed()) return {};
    while (result.next(s)) {
      const auto row = result.row();
      auto numero = [&row](const char* coluna) { return row.value(QLatin1String(coluna)).toUInt(); };
      const std::uint32_t ano = numero("ano"), serie = numero("serie"), mod = numero("modelo"),
                          inicial = numero("numero_nota_inicial"), final_ = numero("numero_nota_final");
      // The range's own exchange: a refused request for a range inside it is
      // stored under its own numbers.
      auto st = xml.prepare(QStringLiteral("SELECT xml_resposta, xml_envio FROM doce_inutilizacao_xml WHERE ano = "
                                           ":ano AND serie = :serie AND modelo = :modelo AND numero_inicial = "
                                           ":numero_inicial AND numero_final = :numero_final AND cnpj = :cnpj"),
                            s);
      if (s.failed()) return {};
      if (!st.bindValue(QStringLiteral(":ano"), Value(ano), s) ||
          !st.bindValue(QStringLiteral(":serie"), Value(serie), s) ||
          !st.bindValue(QStringLiteral(":modelo"), Value(mod), s) ||
          !st.bindValue(QStringLiteral(":numero_inicial"), Value(inicial), s) ||
          !st.bindValue(QStringLiteral(":numero_final"), Value(final_), s) ||
          !st.bindValue(QStringLiteral(":cnpj"), Value(cnpj), s))
        return {};
      auto xmls = st.execute(s);
      if (s.failed()) return {};
      // Fixed widths, as in the key: no two ranges share a name.
      const QChar zero(u'0');
      const QString nome = cnpj + QStringLiteral("%1%2%3%4%5-inut")
                                      .arg(inicial, 9, 10, zero)
                                      .arg(final_, 9, 10, zero)
                                      .arg(serie, 3, 10, zero)
                                      .arg(mod, 2, 10, zero)
                                      .arg(ano, 2, 10, zero);
      while (xmls.next(s)) {
        const auto linha = xmls.row();
        out.insert(nome, montar_xml_inutilizacao(bytes(linha.value(QStringLiteral("xml_envio"))),
                                                 bytes(linha.value(QStringLiteral("xml_resposta")))));
      }
      falha.guardar(s);
    }
    falha.guardar(s);
  }
  falha.devolver(s);
  return out;
}

}  // namespace tovra::repository::entity
