#include "kanten/processo/inutilizacao/inutilizacao.h"

#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/inutilizacao_result_category.h"
#include "kanten/processo/respostas.h"
#include "servico/inutilizacao/inutilizacao.h"

namespace tovra::app::kanten::processo {

namespace {

using velk::erp::v10::erfb::modelo;

velk::core::v6::optional<modelo> modelo_do_pedido(std::uint32_t valor) {
  if (valor == 55) return modelo::nfe;
  if (valor == 65) return modelo::nfce;
  return {};
}

}  // namespace

void inutilizacao::responder(std::int32_t codigo, const std::string& texto, const pilha& stack) {
  detail::responder_inutilizacao(conexao_, detail::registro_de_status<nk::response::inutilizacao>(codigo, texto), stack,
                                 texto);
}

void inutilizacao::executar(const requisicao& pedido) {
  const auto tipo = modelo_do_pedido(pedido.modelo);
  if (!tipo) {
    // Only the two models exist; anything else never reaches the service.
    pilha stack;
    velk::core::v6::result::push<servico::status::geral_result_category, 12>(stack, "modelo");
    responder(codigo_falha, "Modelo de documento inválido", stack);
    return;
  }
  servico::requisicao::inutilizacao registro;
  registro.cnpj = pedido.cnpj;
  registro.ano = pedido.ano;
  registro.serie = pedido.serie;
  registro.modelo = *tipo;
  registro.numero_inicial = pedido.numero_inicial;
  registro.numero_final = pedido.numero_final;
  registro.justificativa = pedido.justificativa.toStdString();

  pilha stack;
  const auto resposta = servico::inutilizacao(registro, stack);
  if (stack.failed() && stack.get_value() == 2 &&
      stack.get_category() == servico::status::inutilizacao_result_category::instance()) {
    responder(0, "Numeração já inutilizada", pilha());
    return;
  }
  if (stack.failed()) {
    responder(codigo_falha, detail::obter_texto_falha(stack), stack);
    return;
  }
  responder(0, std::to_string(resposta.codigo_status) + " - " + resposta.motivo, pilha());
}

void registrar_inutilizacao() { registrar<inutilizacao>(); }

}  // namespace tovra::app::kanten::processo
