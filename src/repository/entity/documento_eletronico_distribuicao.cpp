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
#include "repository/entity/leitor_download.h"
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

}  // namespace

byte_array documento_eletronico::montar_xml_inutilizacao(const TOVRA::Sql::ByteVector& envio,
                                                         const TOVRA::Sql::ByteVector& resposta) {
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

namespace {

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
  leitor_download leitor({cnpj, data_inicial, data_final, tipo_data, numero_inicial, numero_final, serie_inicial,
                          serie_final, selecao, modelo, idempresa, fuso});
  QMap<QString, byte_array> out;
  entrada_download e;
  while (leitor.proxima(principal, xml, e, s)) out.insert(e.nome, std::move(e.xml));
  return out;
}

}  // namespace tovra::repository::entity
