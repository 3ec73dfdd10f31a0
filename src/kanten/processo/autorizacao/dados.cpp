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

}  // namespace

void autorizacao_nfce::executar(const requisicao& pedido) {
  servico::requisicao::autorizar registro;
  registro.cnpj = pedido.cnpj;
  registro.nota_fiscal = pedido.nota_fiscal;
  registro.token_id = presente_se_nao_vazio(pedido.token_id);
  registro.token_csc = presente_se_nao_vazio(pedido.token_csc);
  registro.versao_qrcode = static_cast<velk::erp::v10::erfb::nfe::versao_qrcode>(pedido.versao_qrcode);

  pilha stack;
  const auto resposta = servico::autorizar(registro, stack);
  if (responde_com_dados(stack)) {
    detail::responder_dados_autorizacao<nk::response::autorizacao_nfce_dados, nk::response::autorizacao_nfce>(
        conexao_, resposta, codigo_falha);
    return;
  }
  const auto texto = detail::obter_texto_falha(stack);
  detail::responder_autorizacao_nfce(
      conexao_, detail::registro_de_status<nk::response::autorizacao_nfce>(codigo_falha, texto), stack, texto);
}

void autorizacao_nfe::executar(const requisicao& pedido) {
  servico::requisicao::autorizar registro;
  registro.cnpj = pedido.cnpj;
  registro.nota_fiscal = pedido.nota_fiscal;
  registro.impressora = pedido.nome_impressora;
  if (pedido.email)
    registro.email = servico::requisicao::opcoes_email{pedido.email->cc, pedido.email->cco, pedido.email->anexar_danfe};

  pilha stack;
  const auto resposta = servico::autorizar(registro, stack);
  if (responde_com_dados(stack)) {
    detail::responder_dados_autorizacao<nk::response::autorizacao_nfe_dados, nk::response::autorizacao_nfe>(
        conexao_, resposta, codigo_falha);
    return;
  }
  // The error list takes its text from the same stack, as for NFC-e.
  detail::responder_autorizacao_nfe(
      conexao_,
      detail::registro_de_status<nk::response::autorizacao_nfe>(codigo_falha, detail::obter_texto_falha(stack)), stack,
      std::string());
}

void registrar_autorizacao() {
  registrar<autorizacao_nfce>();
  registrar<autorizacao_nfe>();
  registrar<autorizacao_xml_nfce>();
  registrar<autorizacao_xml_nfe>();
}

}  // namespace tovra::app::kanten::processo
