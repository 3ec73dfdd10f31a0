#pragma once

// Body readers and writers of the message alternatives, by alternative
// index, and the framed writer of a whole message.

#include <cstddef>
#include <cstdint>

#include "kanten/message.h"
#include "velk/core/expected.h"

namespace tovra::network::kanten::detail {

class message_deserializer;
class message_serializer;
class saida_mensagem;

// The two halves of the dispatch, by the range of the alternative.
bool ler_requisicao(std::size_t indice, message_deserializer& d, message& destino);
bool ler_resposta(std::size_t indice, message_deserializer& d, message& destino);
bool escrever_requisicao(message_serializer& s, const message& mensagem);
bool escrever_resposta(message_serializer& s, const message& mensagem);

// Reads the body of alternative `indice` into `destino`; false when the
// codec has no reader for it (the state is left alone then). The record is
// stored also when the reading failed; the caller tests the state.
bool ler_corpo(std::size_t indice, message_deserializer& d, message& destino);

// Writes the body of the alternative `mensagem` holds; an alternative the
// codec cannot write leaves the serializer not encodable.
void escrever_corpo(message_serializer& s, const message& mensagem);

// The whole framed message; an index outside 0 to 104, or a body that cannot
// be encoded, is writer error 1 and appends nothing.
velk::core::v6::expected<void> escrever_mensagem(saida_mensagem& saida, std::int32_t versao_kanten,
                                                 const message& mensagem);

}  // namespace tovra::network::kanten::detail
