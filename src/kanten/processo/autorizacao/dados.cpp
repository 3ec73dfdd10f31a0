#include "app/servico/status/geral_result_category.h"
#include "kanten/processo/autorizacao/autorizacao.h"
#include "kanten/processo/autorizacao/comum.h"
#include "kanten/processo/respostas.h"
#include "servico/autorizacao/autorizacao.h"

namespace tovra::app::kanten::processo {

namespace {

// The tax authority's rejection (10) and a document in standby (13) carry
// the service's answer, which goes out as data.
bool responde_com_dados(const pilha& stack) {
  if (!stack.failed()) return true;
  const int codigo = stack.get_value();
  return (codigo == 10 || codigo == 13) && stack.get_category() == servico::status::geral_result_category::instance();
}

velk::core::v6::optional<std::string> presente_se_nao_vazio(const std::string& texto) {
  if (texto.empty()) return {};
  return texto;
}

// The request of the operation: its company and its document.
template <class R>
servico::requisicao::autorizar com_documento(const R& pedido) {
  servico::requisicao::autorizar registro;
  registro.cnpj = pedido.cnpj;
  registro.nota_fiscal = pedido.nota_fiscal;
  return registro;
}

void responder_nfce(handle& conexao, const servico::resposta::autorizacao& resposta, const pilha& stack) {
  if (responde_com_dados(stack)) {
    detail::responder_dados_autorizacao<nk::response::autorizacao_nfce_dados, nk::response::autorizacao_nfce>(
        conexao, resposta, autorizacao_nfce::codigo_falha);
    return;
  }
  const auto texto = detail::obter_texto_falha(stack);
  detail::responder_autorizacao_nfce(
      conexao, detail::registro_de_status<nk::response::autorizacao_nfce>(autorizacao_nfce::codigo_falha, texto), stack,
      texto);
}

void responder_nfe(handle& conexao, const servico::resposta::autorizacao& resposta, const pilha& stack) {
  if (responde_com_dados(stack)) {
    detail::responder_dados_autorizacao<nk::response::autorizacao_nfe_dados, nk::response::autorizacao_nfe>(
        conexao, resposta, autorizacao_nfe::codigo_falha);
    return;
  }
  // The error list takes its text from the same stack, as for NFC-e.
  detail::responder_autorizacao_nfe(conexao,
                                    detail::registro_de_status<nk::response::autorizacao_nfe>(
                                        autorizacao_nfe::codigo_falha, detail::obter_texto_falha(stack)),
                                    stack, std::string());
}

using responder_autorizacao = void (*)(handle&, const servico::resposta::autorizacao&, const pilha&);

// The door of an authorisation from data: the endpoint's place from its key
// and environment; false, the refusal answered, when it may not go.
template <class R>
bool admitir_dados(handle& conexao, const R& pedido, servico::lugar_envio& lugar, responder_autorizacao responder) {
  pilha stack;
  if (servico::reservar_autorizacao_dados(com_documento(pedido), lugar, stack)) return true;
  const detail::recusa_da_porta no_ritmo;
  responder(conexao, servico::resposta::autorizacao(), stack);
  return false;
}

}  // namespace

bool autorizacao_nfce::admitir(const requisicao& pedido, servico::lugar_envio& lugar) {
  return admitir_dados(conexao_, pedido, lugar, &responder_nfce);
}

void autorizacao_nfce::executar(const requisicao& pedido, servico::lugar_envio&) {
  auto registro = com_documento(pedido);
  registro.token_id = presente_se_nao_vazio(pedido.token_id);
  registro.token_csc = presente_se_nao_vazio(pedido.token_csc);
  registro.versao_qrcode = static_cast<velk::erp::v10::erfb::nfe::versao_qrcode>(pedido.versao_qrcode);

  pilha stack;
  const auto resposta = servico::autorizar(registro, stack);
  responder_nfce(conexao_, resposta, stack);
}

bool autorizacao_nfe::admitir(const requisicao& pedido, servico::lugar_envio& lugar) {
  return admitir_dados(conexao_, pedido, lugar, &responder_nfe);
}

void autorizacao_nfe::executar(const requisicao& pedido, servico::lugar_envio&) {
  auto registro = com_documento(pedido);
  registro.impressora = pedido.nome_impressora;
  if (pedido.email)
    registro.email = servico::requisicao::opcoes_email{pedido.email->cc, pedido.email->cco, pedido.email->anexar_danfe};

  pilha stack;
  const auto resposta = servico::autorizar(registro, stack);
  responder_nfe(conexao_, resposta, stack);
}

void registrar_autorizacao() {
  registrar<autorizacao_nfce>();
  registrar<autorizacao_nfe>();
  registrar<autorizacao_xml_nfce>();
  registrar<autorizacao_xml_nfe>();
}

}  // namespace tovra::app::kanten::processo
