#pragma once

// Reading and writing of one range of message alternatives by their
// descriptions; each source of record descriptions instantiates its range.
// Only the codec's own sources include this header.

#include <cstddef>
#include <utility>

#include "kanten/codec/campos.h"
#include "kanten/message.h"

namespace tovra::network::kanten::detail::campos {

template <class T>
concept descrito = requires(leitor& io, T& r) {
  descricao<T>::campos(io, r);
};

template <std::size_t I>
using alternativa = std::variant_alternative_t<I, base_variant<message>>;

template <std::size_t I>
bool ler_alternativa(message_deserializer& d, message& destino) {
  using T = alternativa<I>;
  if constexpr (descrito<T>) {
    T registro{};
    leitor io{d};
    descricao<T>::campos(io, registro);
    // Built by the message's own members: emplace would compile the
    // destruction of all 105 records into every source of descriptions.
    destino = message(std::in_place_index<I>, std::move(registro));
    return true;
  } else {
    return false;
  }
}

template <std::size_t I>
bool escrever_alternativa(message_serializer& s, const message& mensagem) {
  using T = alternativa<I>;
  if constexpr (descrito<T>) {
    escritor io{s};
    descricao<T>::campos(io, std::get<I>(mensagem.base()));
    return true;
  } else {
    return false;
  }
}

// Alternatives Inicio + I; false for an index outside the range or without
// a description.
template <std::size_t Inicio, std::size_t... I>
bool ler_faixa(std::size_t indice, message_deserializer& d, message& destino, std::index_sequence<I...>) {
  bool lido = false;
  ((indice == Inicio + I ? (lido = ler_alternativa<Inicio + I>(d, destino), void()) : void()), ...);
  return lido;
}

template <std::size_t Inicio, std::size_t... I>
bool escrever_faixa(message_serializer& s, const message& mensagem, std::index_sequence<I...>) {
  bool escrito = false;
  const std::size_t indice = mensagem.index();
  ((indice == Inicio + I ? (escrito = escrever_alternativa<Inicio + I>(s, mensagem), void()) : void()), ...);
  return escrito;
}

}  // namespace tovra::network::kanten::detail::campos
