#pragma once

// Frames and bodies written and read back by the body tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bytes.h"
#include "kanten/codec/corpos.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"

namespace tovra::test::corpos {

using estado = tovra::network::kanten::detail::message_deserializer::estado_leitura;

inline const char* const cnpj_texto = "11222333000181";

// The whole frame, in hex.
inline std::string quadro(const tovra::network::kanten::message& m, std::int32_t p = 0) {
  tovra::network::kanten::detail::saida_vetor saida;
  auto r = tovra::network::kanten::detail::escrever_mensagem(saida, p, m);
  EXPECT_TRUE(r.has_value()) << (r.has_value() ? "" : r.get_error().get_message());
  return hex(saida.bytes());
}

// The body alone: the frame without its 12 header bytes.
inline std::string corpo(const tovra::network::kanten::message& m, std::int32_t p = 0) {
  const auto q = quadro(m, p);
  return q.size() > 36 ? q.substr(36) : std::string();
}

template <std::size_t I, class T>
tovra::network::kanten::message em(T registro) {
  return tovra::network::kanten::message(std::in_place_index<I>, std::move(registro));
}

struct lida {
  tovra::network::kanten::message mensagem;
  estado resultado;
  std::uint64_t consumidos;
};

inline lida ler(std::size_t indice, const std::vector<std::uint8_t>& b, std::int32_t p) {
  tovra::network::kanten::detail::message_deserializer d(velk::io::v6::const_buffer(b.data(), b.size()), p);
  lida r;
  EXPECT_TRUE(tovra::network::kanten::detail::ler_corpo(indice, d, r.mensagem));
  r.resultado = d.estado();
  r.consumidos = d.consumidos();
  return r;
}

inline velk::erp::v10::erfb::chave_acesso chave_valida() {
  return *velk::erp::v10::erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, cnpj_texto,
                                                     velk::erp::v10::erfb::modelo::nfe, 1, 1234, 1, 12345);
}

}  // namespace tovra::test::corpos
