#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/util/utf8.h"
#include "kanten/processo/autorizacao/autorizacao.h"
#include "kanten/processo/autorizacao/comum.h"
#include "kanten/processo/respostas.h"
#include "servico/autorizacao/autorizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/namespaces.h"

namespace tovra::app::kanten::processo {

namespace {

namespace xml = velk::xml::v6;

struct categorias {
  const velk::log::v6::category& log;
  const char* falha_xml;
};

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

}  // namespace

void autorizacao_xml_nfe::responder_falha(const std::string& texto, const pilha& stack) {
  detail::responder_autorizacao_nfe(
      conexao_, detail::registro_de_status<nk::response::autorizacao_nfe>(codigo_falha, texto), stack, texto);
}

void autorizacao_xml_nfce::responder_falha(const std::string& texto, const pilha& stack) {
  detail::responder_autorizacao_nfce(
      conexao_, detail::registro_de_status<nk::response::autorizacao_nfce>(codigo_falha, texto), stack, texto);
}

void autorizacao_xml_nfe::executar(const requisicao& pedido) {
  servico::requisicao::autorizar_xml registro;
  registro.chave = pedido.chave;
  registro.cnpj = pedido.cnpj;
  if (!pedido.serie || !pedido.numero || !pedido.codigo_numerico || !pedido.data_emissao || !pedido.hora_emissao) {
    responder_falha(
        "Algum(s) do(s) seguinte(s) dados não foram informados: série, número, código numérico, data de emissão e "
        "hora de emissão",
        pilha());
    return;
  }
  pilha stack;
  if (!ler_xml(pedido.xml, pedido.chave, pedido.cnpj,
               {log::categoria::kanten_processo_autorizacaoxmlnfe, "Erro ao construir XML de requisição"}, registro.xml,
               stack)) {
    responder_falha("Falha na leitura do XML", stack);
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

void autorizacao_xml_nfce::executar(const requisicao& pedido) {
  servico::requisicao::autorizar_xml registro;
  registro.chave = pedido.chave;
  registro.cnpj = pedido.cnpj;
  registro.versao_qrcode = static_cast<velk::erp::v10::erfb::nfe::versao_qrcode>(pedido.versao_qrcode);
  pilha stack;
  if (!ler_xml(pedido.xml, pedido.chave, pedido.cnpj,
               {log::categoria::kanten_processo_autorizacaoxmlnfce, "Falha ao construir XML de requisição"},
               registro.xml, stack)) {
    responder_falha("Falha na leitura do XML", stack);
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
