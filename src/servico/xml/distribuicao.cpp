#include "servico/xml/distribuicao.h"

#include <string_view>
#include <utility>

#include "app/servico/status/recuperar_xml_result_category.h"
#include "app/status/geral_result_category.h"
#include "repository/entity/detail/registrado.h"
#include "servico/xml/comum.h"
#include "velk/core/byte_array.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/protocolo_nfe.h"
#include "velk/xml/document.h"

namespace tovra::app::servico::detail {

namespace {

namespace core = velk::core::v6;
namespace sefaz = velk::erp::v10::erfb::nfe::sefaz_data;
namespace xml = velk::xml::v6;
using core::optional;
using core::result::push;
using core::result::stack;

void interno(stack& s, std::string_view operacao, std::string_view mensagem) {
  push<tovra::app::status::geral_result_category, 1>(s, operacao, mensagem);
}

bool carregar(const bytes_xml& bytes, xml::document& doc, stack& s) {
  return doc.load(core::byte_array(bytes.data(), bytes.size()), s);
}

// The document as bytes with the element as its root.
bytes_xml salvar(const xml::element& raiz, std::string_view falha_append, std::string_view falha_save, stack& s) {
  xml::document doc;
  if (!doc.append_node(raiz, s)) {
    interno(s, "Load XML", falha_append);
    return {};
  }
  const core::byte_array saida = doc.save(s);
  if (s.failed()) {
    interno(s, "Save XML", falha_save);
    return {};
  }
  return bytes_xml(saida.data(), saida.data() + saida.size());
}

// One answer reader per kind of event information; the IBS/CBS events share
// one answer record.
struct leitor_resposta_evento {
  const xml::document& resposta;
  stack& s;
  optional<sefaz::resposta::evento>& destino;

  template <class Resposta>
  void ler() {
    auto r = Resposta::from_xml(resposta, s);
    if (!s.failed()) destino.emplace(std::move(r));
  }

  void operator()(const core::monostate&) { push<status::recuperar_xml_result_category, 2>(s); }
  void operator()(const sefaz::requisicao::cancelamento&) { ler<sefaz::resposta::cancelamento>(); }
  void operator()(const sefaz::requisicao::cancelamento_insucesso_entrega_nfe&) {
    ler<sefaz::resposta::cancelamento_insucesso_entrega_nfe>();
  }
  void operator()(const sefaz::requisicao::carta_correcao&) { ler<sefaz::resposta::carta_correcao>(); }
  void operator()(const sefaz::requisicao::epec_nfe&) { ler<sefaz::resposta::epec_nfe>(); }
  void operator()(const sefaz::requisicao::insucesso_entrega_nfe&) { ler<sefaz::resposta::insucesso_entrega_nfe>(); }
  void operator()(const sefaz::requisicao::manifestacao_destinatario&) {
    ler<sefaz::resposta::manifestacao_destinatario>();
  }
  void operator()(const sefaz::requisicao::ator_interessado&) { ler<sefaz::resposta::ator_interessado>(); }
  void operator()(const sefaz::requisicao::consumo_pessoal&) { ler<sefaz::resposta::evento_ibs_cbs>(); }
  void operator()(const sefaz::requisicao::perda_durante_transporte&) { ler<sefaz::resposta::evento_ibs_cbs>(); }
  void operator()(const sefaz::requisicao::cancelar_evento&) { ler<sefaz::resposta::evento_ibs_cbs>(); }
  void operator()(const sefaz::requisicao::fornecimento_nao_realizado&) { ler<sefaz::resposta::evento_ibs_cbs>(); }
  void operator()(const sefaz::requisicao::liberar_credito_presumido&) { ler<sefaz::resposta::evento_ibs_cbs>(); }
  void operator()(const sefaz::requisicao::importacao_alc_zfm&) { ler<sefaz::resposta::evento_ibs_cbs>(); }
  void operator()(const sefaz::requisicao::atualizar_previsao_entrega&) { ler<sefaz::resposta::evento_ibs_cbs>(); }
};

}  // namespace

bytes_xml construir_xml_distribuicao_autorizacao(const optional<bytes_xml>& envio, const optional<bytes_xml>& resposta,
                                                 stack& s) {
  if (!envio || !resposta) {
    detail::substituir<status::recuperar_xml_result_category, 1>(s);
    return {};
  }
  xml::document pedido;
  if (!carregar(*envio, pedido, s)) {
    interno(s, "Load XML", "Não foi possível carregar o XML de envio da autorização");
    return {};
  }
  xml::document retorno;
  if (!carregar(*resposta, retorno, s)) {
    interno(s, "Load XML", "Não foi possível carregar o XML de resposta da autorização");
    return {};
  }
  const auto documento = sefaz::requisicao::documento_fiscal::from_xml(*pedido.get_root(), s);
  if (s.failed()) {
    interno(s, "Load XML", "Não foi possível carregar a requisição de autorização através do XML.");
    return {};
  }
  const auto protocolo = sefaz::resposta::protocolo_nfe::from_xml(*retorno.get_root(), s);
  if (s.failed()) {
    interno(s, "Load XML", "Não foi possível carregar a resposta de autorização através do XML.");
    return {};
  }
  // A rejection's protNFe is kept for the record, never handed out.
  if (protocolo.get_codigo_status() < 0 ||
      !repository::entity::detail::protocolo_de_desfecho(static_cast<std::uint32_t>(protocolo.get_codigo_status()))) {
    detail::substituir<status::recuperar_xml_result_category, 1>(s);
    return {};
  }
  const auto distribuicao = sefaz::distribuicao::autorizacao::from_data(documento, protocolo, s);
  if (s.failed() || distribuicao.get_xml().get_name().empty()) {
    interno(s, "Load Distribuicao", "Não foi possível carregar a distribuicao da autorização.");
    return {};
  }
  return salvar(distribuicao.get_xml(), "Não foi possível carregar o XML de distribuição da autorização",
                "Não foi possível salvar o XML de distribuição da autorização em um byte_array", s);
}

bytes_xml construir_xml_distribuicao_evento(const optional<bytes_xml>& envio, const optional<bytes_xml>& resposta,
                                            stack& s) {
  if (!envio || !resposta) {
    detail::substituir<status::recuperar_xml_result_category, 2>(s);
    return {};
  }
  xml::document pedido;
  if (!carregar(*envio, pedido, s)) {
    interno(s, "Load XML", "Não foi possível carregar o XML de envio do evento");
    return {};
  }
  xml::document retorno;
  if (!carregar(*resposta, retorno, s)) {
    interno(s, "Load XML", "Não foi possível carregar o XML de resposta do evento");
    return {};
  }
  // A stored batch request (envEvento) holds the event as its first evento.
  const xml::element* raiz = pedido.get_root();
  if (raiz->get_name() == "envEvento") {
    if (const xml::element* evento = raiz->find_child("evento")) raiz = evento;
  }
  const auto requisicao = sefaz::requisicao::evento::from_xml(*raiz, s);
  if (s.failed()) {
    interno(s, "Load Requisição", "Não foi possível carregar a requisição do evento através do XML.");
    return {};
  }
  optional<sefaz::resposta::evento> lida;
  {
    const xml::document copia = retorno;
    core::visit(leitor_resposta_evento{copia, s, lida}, requisicao.get_informacoes_evento());
  }
  if (s.failed() || !lida) {
    stack nova;
    interno(nova, "Load Resposta", "Não foi possível carregar a resposta do evento.");
    s = std::move(nova);
    return {};
  }
  // A refused event is kept for the record, never handed out.
  if (!repository::entity::detail::evento_registrado(*lida)) {
    detail::substituir<status::recuperar_xml_result_category, 2>(s);
    return {};
  }
  const auto distribuicao = sefaz::distribuicao::evento::from_data(requisicao, *lida, s);
  if (s.failed() || distribuicao.is_empty()) {
    interno(s, "Load Distribuicao", "Não foi possível carregar a distribuicao do evento.");
    return {};
  }
  return salvar(distribuicao.get_xml(), "Não foi possível carregar o XML de distribuição do evento.",
                "Não foi possível salvar o XML de distribuição do evento em um byte_array.", s);
}

}  // namespace tovra::app::servico::detail
