#pragma once

#include "kanten/processo/frame.h"
#include "servico/autorizacao/resposta.h"

namespace tovra::app::kanten::processo::detail {

// Answers with the authorisation data of the model (R), filled from the
// service's answer; a stored situation outside the table answers the
// failure record F with code `codigo_falha` instead.
template <class R, class F>
void responder_dados_autorizacao(const handle& conexao, const servico::resposta::autorizacao& resposta,
                                 std::int32_t codigo_falha) {
  pilha situacao;
  const auto valor = obter_enum_situacao_kanten(resposta.situacao, situacao);
  if (!valor) {
    const auto texto = obter_texto_falha(situacao);
    responder_resultado(conexao, registro_de_status<F>(codigo_falha, texto), situacao, texto);
    return;
  }
  R dados;
  dados.codigo_interno = resposta.codigo_interno.value_or(0);
  if (resposta.chave) dados.chave_acesso = *resposta.chave;
  dados.codigo_status = resposta.codigo_status;
  dados.motivo = resposta.motivo;
  dados.protocolo = texto_protocolo(resposta.protocolo);
  std::tie(dados.data_autorizacao, dados.hora_autorizacao) = data_e_hora(resposta.data_autorizacao);
  dados.situacao = *valor;
  if constexpr (requires { dados.qrcode; }) dados.qrcode = resposta.qrcode.value_or(std::string());
  dados.codigo_mensagem = resposta.codigo_mensagem;
  dados.mensagem = resposta.mensagem;
  responder_resultado(conexao, std::move(dados), pilha(), std::string());
}

}  // namespace tovra::app::kanten::processo::detail
