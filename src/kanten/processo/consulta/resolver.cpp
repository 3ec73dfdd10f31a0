#include <string>
#include <tuple>

#include "kanten/processo/consulta/consulta.h"
#include "kanten/processo/respostas.h"
#include "servico/consulta/consulta.h"

namespace tovra::app::kanten::processo {

namespace {

void responder_falha(const handle& conexao, const pilha& stack) {
  detail::responder_resolver_documento_eletronico(
      conexao,
      detail::registro_de_status<nk::response::resolver_documento_eletronico>(
          resolver_documento_eletronico::codigo_falha, detail::obter_texto_falha(stack)),
      stack, {});
}

}  // namespace

void resolver_documento_eletronico::executar(const requisicao& pedido) {
  servico::requisicao::resolver_documento_eletronico registro{pedido.chave, pedido.cnpj};
  pilha stack;
  const auto resultado = servico::resolver_documento_eletronico(registro, stack);
  if (stack.failed()) {
    responder_falha(conexao_, stack);
    return;
  }
  const auto situacao = obter_enum_situacao_kanten(static_cast<std::uint32_t>(resultado.situacao), stack);
  if (!situacao) {
    responder_falha(conexao_, stack);
    return;
  }

  nk::response::resolver_documento_eletronico_dados r;
  r.situacao = *situacao;
  r.codigo_interno = resultado.codigo_interno ? static_cast<std::uint32_t>(*resultado.codigo_interno) : 0u;
  if (resultado.chave) r.chave_acesso = *resultado.chave;
  r.codigo_status = static_cast<std::uint16_t>(resultado.codigo_status);
  r.motivo = resultado.motivo;
  // Without a protocol the text is "0", never empty.
  r.protocolo = resultado.protocolo ? texto_protocolo(resultado.protocolo) : std::string("0");
  // The date and time as they read at the offset stored with them.
  std::tie(r.data_autorizacao, r.hora_autorizacao) = data_e_hora(resultado.data_protocolo);
  if (resultado.codigo_mensagem) r.codigo_mensagem = static_cast<std::uint32_t>(*resultado.codigo_mensagem);
  r.mensagem = resultado.mensagem;
  detail::responder_resolver_documento_eletronico_dados(conexao_, std::move(r), pilha(), {});
}

}  // namespace tovra::app::kanten::processo
