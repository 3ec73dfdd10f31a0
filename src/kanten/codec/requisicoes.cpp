// The dispatch of bodies by alternative: a request to the source that
// describes it, a response to the responses, and the framed writer.

#include <algorithm>
#include <array>

#include "kanten/codec/corpos.h"
#include "kanten/codec/requisicoes.h"

namespace tovra::network::kanten::detail {

namespace {

// Each request alternative is described by exactly one of the two sources.
template <std::size_t... Documento, std::size_t... Administracao>
constexpr bool uma_vez_cada(std::index_sequence<Documento...>, std::index_sequence<Administracao...>) {
  std::array<int, primeira_resposta> vezes{};
  ((++vezes[Documento]), ...);
  ((++vezes[Administracao]), ...);
  return std::all_of(vezes.begin(), vezes.end(), [](int n) { return n == 1; });
}

static_assert(uma_vez_cada(campos::requisicoes_documento{}, campos::requisicoes_administracao{}));

}  // namespace

bool ler_requisicao(std::size_t indice, message_deserializer& d, message& destino) {
  return ler_requisicao_documento(indice, d, destino) || ler_requisicao_administracao(indice, d, destino);
}

bool escrever_requisicao(message_serializer& s, const message& mensagem) {
  return escrever_requisicao_documento(s, mensagem) || escrever_requisicao_administracao(s, mensagem);
}

bool ler_corpo(std::size_t indice, message_deserializer& d, message& destino) {
  if (indice < primeira_resposta) return ler_requisicao(indice, d, destino);
  if (indice < quantidade_alternativas) return ler_resposta(indice, d, destino);
  return false;
}

void escrever_corpo(message_serializer& s, const message& mensagem) {
  const auto indice = mensagem.index();
  const bool escrito = indice < primeira_resposta         ? escrever_requisicao(s, mensagem)
                       : indice < quantidade_alternativas ? escrever_resposta(s, mensagem)
                                                          : false;
  if (!escrito) s.marcar_nao_codificavel();
}

velk::core::v6::expected<void> escrever_mensagem(saida_mensagem& saida, std::int32_t versao_kanten,
                                                 const message& mensagem) {
  const auto tipo = tipo_da_alternativa(mensagem.index());
  if (!tipo) return event::sendmessage::criar_erro(1);
  return escrever_quadro(
      saida, versao_kanten, *tipo,
      [](message_serializer& s, const void* m) { escrever_corpo(s, *static_cast<const message*>(m)); }, &mensagem);
}

}  // namespace tovra::network::kanten::detail
