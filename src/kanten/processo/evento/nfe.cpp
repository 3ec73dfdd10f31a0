#include <QDateTime>

#include <string>

#include "app/servico/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "kanten/processo/evento/evento.h"
#include "kanten/processo/respostas.h"
#include "servico/evento/evento.h"

namespace tovra::app::kanten::processo {

namespace {

namespace sv = app::servico;

// The tax authority answered: the operation succeeded, or the authority
// refused the event (service general code 10); both are answered with the
// authority's data, never with the error list.
bool receita_respondeu(const pilha& stack) {
  return !stack.failed() ||
         (stack.get_value() == 10 && stack.get_category() == sv::status::geral_result_category::instance());
}

// The delivery failure and its cancellation answer alike: the authority's
// data whenever it answered, otherwise the empty record with the
// operation's stack, which the error list replaces where the connection
// takes it.
template <class Resposta, class Resultado, class DataResultado>
void responder_insucesso(handle conexao, const Resultado& resultado, const pilha& stack,
                         DataResultado Resultado::*data_resultado, velk::core::v6::datetime Resposta::*data) {
  Resposta resposta;
  if (!receita_respondeu(stack)) {
    detail::responder_resultado(std::move(conexao), std::move(resposta), stack, {});
    return;
  }
  resposta.codigo_status = resultado.codigo_resposta;
  resposta.motivo = resultado.motivo_receita;
  if ((resultado.*data_resultado).has_value()) resposta.*data = *(resultado.*data_resultado);
  resposta.protocolo = texto_protocolo(resultado.protocolo);
  detail::responder_resultado(std::move(conexao), std::move(resposta), pilha(), {});
}

// The fields the delivery failure and its cancellation share, unchanged.
template <class Registro, class Pedido>
Registro registro_insucesso(const Pedido& pedido) {
  Registro r;
  r.cnpj = pedido.cnpj;
  r.chave = pedido.chave;
  r.numero_sequencial = pedido.numero_sequencial;
  r.data_hora_emissao = pedido.data_hora_emissao;
  return r;
}

}  // namespace

void ator_interessado::executar(const requisicao& pedido) {
  sv::requisicao::ator_interessado registro;
  registro.chave = pedido.chave;
  registro.numero_sequencial = pedido.numero_sequencial;
  registro.cnpj = pedido.cnpj_autor;
  registro.id_ator_interessado = pedido.id_ator_interessado;
  if (pedido.tipo_autorizacao.has_value()) {
    registro.tipo_autorizacao =
        static_cast<sv::requisicao::ator_interessado::tipo_autorizacao_evento>(*pedido.tipo_autorizacao);
  }
  pilha stack;
  const auto resultado = sv::ator_interessado(registro, stack);
  // A refusal carries the authority's status and a protocol 0, any other
  // failure the empty record.
  nk::response::ator_interessado resposta;
  resposta.codigo_status = resultado.codigo_resposta;
  resposta.motivo = resultado.motivo_receita;
  resposta.protocolo = texto_protocolo(resultado.protocolo);
  detail::responder_ator_interessado(conexao_, std::move(resposta), stack, {});
}

void carta_correcao::executar(const requisicao& pedido) {
  sv::requisicao::carta_correcao registro;
  registro.cnpj = pedido.cnpj;
  registro.chave = pedido.chave;
  registro.data_evento = tovra::util::converter_de_qdatetime(
      QDateTime(pedido.data_evento, pedido.hora_evento, Qt::OffsetFromUTC, static_cast<int>(pedido.fuso_evento)));
  registro.numero_sequencial = pedido.numero_sequencial;
  registro.correcao = pedido.correcao.toStdString();
  registro.email_destinatario = pedido.email_destinatario.toStdString();
  registro.imprimir = pedido.imprimir;
  if (pedido.nome_impressora.has_value()) registro.nome_impressora = pedido.nome_impressora->toStdString();

  pilha stack;
  const auto resultado = sv::carta_correcao(registro, stack);
  if (receita_respondeu(stack)) {
    nk::response::carta_correcao_dados dados;
    dados.codigo_status = static_cast<std::uint16_t>(resultado.codigo_resposta);
    dados.motivo = resultado.motivo_receita;
    dados.protocolo = texto_protocolo(resultado.protocolo);
    detail::responder_carta_correcao_dados(conexao_, std::move(dados), pilha(), {});
    return;
  }
  detail::responder_carta_correcao(
      conexao_,
      detail::registro_de_status<nk::response::carta_correcao>(codigo_falha, detail::obter_texto_falha(stack)), stack,
      {});
}

void insucesso_entrega_nfe::executar(const requisicao& pedido) {
  auto registro = registro_insucesso<sv::requisicao::insucesso_entrega_nfe>(pedido);
  registro.data_hora_tentativa_entrega = pedido.data_hora_tentativa_entrega;
  registro.numero_tentativa_entrega = pedido.numero_tentativa_entrega;
  registro.motivo = static_cast<sv::requisicao::insucesso_entrega_nfe::motivo_insucesso>(pedido.motivo);
  registro.justificativa_motivo = pedido.justificativa_motivo;
  registro.latitude_gps = pedido.latitude_gps;
  registro.longitude_gps = pedido.longitude_gps;
  registro.hash_tentativa_entrega = pedido.hash_tentativa_entrega;
  registro.data_hora_hash_tentativa_entrega = pedido.data_hora_hash_tentativa_entrega;
  pilha stack;
  const auto resultado = sv::insucesso_entrega_nfe(registro, stack);
  responder_insucesso(conexao_, resultado, stack, &sv::resposta::insucesso_entrega_nfe::data_hora_autorizacao,
                      &nk::response::insucesso_entrega_nfe::data_hora_autorizacao);
}

void cancelar_insucesso_entrega_nfe::executar(const requisicao& pedido) {
  const auto registro = registro_insucesso<sv::requisicao::cancelar_insucesso_entrega_nfe>(pedido);
  pilha stack;
  const auto resultado = sv::cancelar_insucesso_entrega_nfe(registro, stack);
  responder_insucesso(conexao_, resultado, stack, &sv::resposta::cancelar_insucesso_entrega_nfe::data_hora_cancelamento,
                      &nk::response::cancelar_insucesso_entrega_nfe::data_hora_cancelamento);
}

}  // namespace tovra::app::kanten::processo
