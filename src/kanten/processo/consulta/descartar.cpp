#include <string>

#include "kanten/processo/consulta/consulta.h"
#include "kanten/processo/respostas.h"
#include "servico/consulta/consulta.h"

namespace tovra::app::kanten::processo {

void descartar_documento_eletronico::responder(std::int32_t codigo, const std::string& texto, const pilha& stack) {
  detail::responder_descartar_documento_eletronico(
      conexao_, detail::registro_de_status<nk::response::descartar_documento_eletronico>(codigo, texto), stack, {});
}

void descartar_documento_eletronico::executar(const requisicao& pedido) {
  servico::requisicao::descartar_documento_eletronico registro;
  registro.chave = pedido.chave.toUtf8().toStdString();
  // The text before the key names the client's company when it is a CNPJ;
  // the key must then belong to that company.
  if (auto cnpj = velk::erp::v10::cnpj::from_string(pedido.texto_nao_usado.toStdString())) registro.cnpj = cnpj.value();

  pilha stack;
  servico::descartar_documento_eletronico(registro, stack);
  if (stack.failed()) {
    responder(codigo_falha, detail::obter_texto_falha(stack), stack);
    return;
  }
  responder(0, {}, pilha());
}

}  // namespace tovra::app::kanten::processo
