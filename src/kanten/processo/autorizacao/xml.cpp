#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/util/utf8.h"
#include "kanten/processo/autorizacao/autorizacao.h"
#include "kanten/processo/autorizacao/comum.h"
#include "kanten/processo/respostas.h"
#include "servico/autorizacao/autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"
#include "velk/xml/result_category.h"

namespace tovra::app::kanten::processo {

namespace {

namespace xml = velk::xml::v6;

struct categorias {
  const velk::log::v6::category& log;
  const char* falha_xml;
};

std::string_view texto_de(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The received bytes as a document in `destino`; on failure the stack holds
// the parser's items and the lines are written.
bool ler_xml(const std::vector<std::uint8_t>& bytes, const velk::erp::v10::erfb::chave_acesso& chave,
             const velk::erp::v10::cnpj& cnpj, const categorias& c, xml::document& destino, pilha& stack) {
  const std::string texto_chave = chave.to_string();
  const auto filtrado = util::filtrar_utf8(velk::core::v6::byte_array(bytes), stack);
  if (stack.failed()) {
    log::warning_stack_chave(c.log, "Erro ao filtrar encoding UTF-8 XML de requisição", stack, texto_chave);
    stack.reset();
  }
  if (destino.load(filtrado, stack) && !stack.failed()) return true;
  log::error_stack_chave_cnpj(c.log, c.falha_xml, stack, texto_chave, cnpj);
  return false;
}

// The answer's text for an XML that did not read: the server's want of
// memory, or the text's own fault.
std::string texto_falha_leitura(const pilha& stack) {
  if (xml::falta_de_memoria(stack)) return detail::obter_texto_falha(stack);
  return "Falha na leitura do XML";
}

// An infNFe root becomes NFe in the NF-e namespace, followed by infNFeSupl
// with the client's QR code.
void montar_nfe(xml::document& documento, const std::string& qrcode) {
  const auto* raiz = documento.get_root();
  if (!raiz || raiz->get_name() != "infNFe") return;
  xml::element supl("infNFeSupl");
  supl.append_child(xml::element("qrCode")).append_child(xml::element::cdata(qrcode));
  xml::element nfe("NFe", xml::namespace_id{"", velk::erp::v10::erfb::nfe::namespace_nfe});
  nfe.append_child(*raiz);
  nfe.append_child(std::move(supl));
  documento = xml::document(std::move(nfe));
}

// A number the XML gives as digits; empty when it gives none.
velk::core::v6::optional<std::uint32_t> numero_do_xml(const xml::element* e) {
  if (e == nullptr) return {};
  const std::string texto = e->get_text();
  if (texto.empty() || texto.size() > 9) return {};
  std::uint32_t valor = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return {};
    valor = valor * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return valor;
}

// The series, number, numeric code and emission date the request gives
// against the XML's own (the key is the service's to compare): a request
// that names another document than its XML is refused before anything is
// registered. A value the XML lacks or gives malformed is left to the
// service, which refuses such a document.
bool conferir_dados(const xml::document& documento, std::uint32_t serie, std::uint32_t numero,
                    std::uint32_t codigo_numerico, const QDate& data_emissao,
                    const velk::erp::v10::erfb::chave_acesso& chave, const velk::erp::v10::cnpj& cnpj,
                    const velk::log::v6::category& categoria, pilha& stack) {
  using categoria_autorizacao = servico::status::autorizacao_result_category;
  const auto* raiz = documento.get_root();
  const auto* inf = raiz == nullptr ? nullptr : raiz->get_name() == "infNFe" ? raiz : raiz->find_child("infNFe");
  const auto* ide = inf == nullptr ? nullptr : inf->find_child("ide");
  if (ide == nullptr) return true;
  auto diferente = [](std::uint32_t pedido, const velk::core::v6::optional<std::uint32_t>& do_xml) {
    return do_xml.has_value() && do_xml.value() != pedido;
  };
  const auto serie_xml = numero_do_xml(ide->find_child("serie"));
  const auto numero_xml = numero_do_xml(ide->find_child("nNF"));
  const auto codigo_xml = numero_do_xml(ide->find_child("cNF"));
  const auto* dh = ide->find_child("dhEmi");
  const std::string data_xml = dh == nullptr ? std::string() : dh->get_text().substr(0, 10);
  const std::string data_pedido = data_emissao.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  if (diferente(serie, serie_xml)) {
    velk::core::v6::result::push<categoria_autorizacao, 14>(stack, std::to_string(serie),
                                                            std::to_string(serie_xml.value()));
  } else if (diferente(numero, numero_xml)) {
    velk::core::v6::result::push<categoria_autorizacao, 15>(stack, std::to_string(numero),
                                                            std::to_string(numero_xml.value()));
  } else if (diferente(codigo_numerico, codigo_xml)) {
    velk::core::v6::result::push<categoria_autorizacao, 16>(stack, std::to_string(codigo_numerico),
                                                            std::to_string(codigo_xml.value()));
  } else if (data_xml.size() == 10 && data_xml != data_pedido) {
    velk::core::v6::result::push<categoria_autorizacao, 17>(stack, data_pedido, data_xml);
  } else {
    return true;
  }
  log::error_stack_chave_cnpj(categoria, "Os dados da requisição diferem dos do XML", stack, chave.to_string(), cnpj);
  return false;
}

}  // namespace

void autorizacao_xml_nfe::responder_falha(const std::string& texto, const pilha& stack) {
  detail::responder_autorizacao_nfe(
      conexao_, detail::registro_de_status<nk::response::autorizacao_nfe>(codigo_falha, texto), stack, texto);
}

void autorizacao_xml_nfce::responder_falha(const std::string& texto, const pilha& stack) {
  detail::responder_autorizacao_nfce(
      conexao_, detail::registro_de_status<nk::response::autorizacao_nfce>(codigo_falha, texto), stack, texto);
}

namespace {

// Whether the request names every datum an NF-e's XML authorisation needs.
bool dados_completos(const autorizacao_xml_nfe::requisicao& pedido) {
  return pedido.serie && pedido.numero && pedido.codigo_numerico && pedido.data_emissao && pedido.hora_emissao;
}

// The door of an XML authorisation: the endpoint's place from the head of
// the text; false, the refusal answered, when it may not go.
template <class P>
bool admitir_xml(P& processo, const typename P::requisicao& pedido, servico::lugar_envio& lugar) {
  pilha stack;
  if (servico::reservar_autorizacao_xml(texto_de(pedido.xml), pedido.cnpj, lugar, stack)) return true;
  const detail::recusa_da_porta no_ritmo;
  processo.responder_falha(detail::obter_texto_falha(stack), stack);
  return false;
}

}  // namespace

bool autorizacao_xml_nfe::admitir(const requisicao& pedido, servico::lugar_envio& lugar) {
  // A request that lacks a datum is answered by the work, as before.
  return !dados_completos(pedido) || admitir_xml(*this, pedido, lugar);
}

bool autorizacao_xml_nfce::admitir(const requisicao& pedido, servico::lugar_envio& lugar) {
  return admitir_xml(*this, pedido, lugar);
}

void autorizacao_xml_nfe::executar(const requisicao& pedido, servico::lugar_envio& lugar) {
  servico::requisicao::autorizar_xml registro;
  registro.chave = pedido.chave;
  registro.cnpj = pedido.cnpj;
  if (!dados_completos(pedido)) {
    responder_falha(
        "Algum(s) do(s) seguinte(s) dados não foram informados: série, número, código numérico, data de emissão e "
        "hora de emissão",
        pilha());
    return;
  }
  pilha stack;
  // The endpoint's place before the XML is read: the one the door took, or
  // taken now.
  if (!servico::reservar_autorizacao_xml(texto_de(pedido.xml), pedido.cnpj, lugar, stack)) {
    responder_falha(detail::obter_texto_falha(stack), stack);
    return;
  }
  if (!ler_xml(pedido.xml, pedido.chave, pedido.cnpj,
               {log::categoria::kanten_processo_autorizacaoxmlnfe, "Erro ao construir XML de requisição"}, registro.xml,
               stack)) {
    responder_falha(texto_falha_leitura(stack), stack);
    return;
  }
  if (!conferir_dados(registro.xml, *pedido.serie, *pedido.numero, *pedido.codigo_numerico, *pedido.data_emissao,
                      pedido.chave, pedido.cnpj, log::categoria::kanten_processo_autorizacaoxmlnfe, stack)) {
    responder_falha(detail::obter_texto_falha(stack), stack);
    return;
  }
  const auto resposta = servico::autorizar_xml(registro, stack);
  if (stack.failed()) {
    responder_falha(detail::obter_texto_falha(stack), stack);
    return;
  }
  detail::responder_dados_autorizacao<nk::response::autorizacao_nfe_dados, nk::response::autorizacao_nfe>(
      conexao_, resposta, codigo_falha);
}

void autorizacao_xml_nfce::executar(const requisicao& pedido, servico::lugar_envio& lugar) {
  servico::requisicao::autorizar_xml registro;
  registro.chave = pedido.chave;
  registro.cnpj = pedido.cnpj;
  registro.versao_qrcode = static_cast<velk::erp::v10::erfb::nfe::versao_qrcode>(pedido.versao_qrcode);
  pilha stack;
  // The endpoint's place before the XML is read: the one the door took, or
  // taken now.
  if (!servico::reservar_autorizacao_xml(texto_de(pedido.xml), pedido.cnpj, lugar, stack)) {
    responder_falha(detail::obter_texto_falha(stack), stack);
    return;
  }
  if (!ler_xml(pedido.xml, pedido.chave, pedido.cnpj,
               {log::categoria::kanten_processo_autorizacaoxmlnfce, "Falha ao construir XML de requisição"},
               registro.xml, stack)) {
    responder_falha(texto_falha_leitura(stack), stack);
    return;
  }
  if (!conferir_dados(registro.xml, pedido.serie, pedido.numero, pedido.codigo_numerico, pedido.data_emissao,
                      pedido.chave, pedido.cnpj, log::categoria::kanten_processo_autorizacaoxmlnfce, stack)) {
    responder_falha(detail::obter_texto_falha(stack), stack);
    return;
  }
  montar_nfe(registro.xml, pedido.qrcode);
  const auto resposta = servico::autorizar_xml(registro, stack);
  const bool rejeitado = stack.failed() && stack.get_value() == 10 &&
                         stack.get_category() == servico::status::geral_result_category::instance();
  if (stack.failed() && !rejeitado) {
    responder_falha(detail::obter_texto_falha(stack), stack);
    return;
  }
  detail::responder_dados_autorizacao<nk::response::autorizacao_nfce_dados, nk::response::autorizacao_nfce>(
      conexao_, resposta, codigo_falha);
}

}  // namespace tovra::app::kanten::processo
