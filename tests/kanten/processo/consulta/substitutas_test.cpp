// The answer each query process gives when it cannot finish (out of memory,
// an answer too large for one message): its own status response with its
// failure code, or the error list on the protocols that carry one.
#include <gtest/gtest.h>

#include <string>

#include "kanten/codec/corpos.h"
#include "kanten/codec/message_serializer.h"
#include "kanten/processo/consulta/consulta.h"

namespace {

namespace ak = tovra::app::kanten::processo;
namespace nk = tovra::network::kanten;

std::string u16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }
std::string u32(std::uint32_t v) { return u16(v >> 16) + u16(v & 0xffff); }

std::string quadro(const std::optional<nk::message>& m, std::int32_t indice) {
  EXPECT_TRUE(m.has_value());
  if (!m) return {};
  nk::detail::saida_vetor saida;
  EXPECT_TRUE(nk::detail::escrever_mensagem(saida, indice, *m).has_value());
  return std::string(saida.bytes().begin(), saida.bytes().end());
}

// Packet header, message header, then the status byte and the text.
std::string status(unsigned tipo, int byte, const std::string& texto) {
  const auto corpo = static_cast<std::uint32_t>(1 + 4 + texto.size());
  return u32(corpo + 6) + u16(3) + u32(corpo) + u16(tipo) + std::string(1, static_cast<char>(byte)) +
         u32(static_cast<std::uint32_t>(texto.size())) + texto;
}

template <class P>
void esperar(unsigned tipo, int byte) {
  const std::string texto = "A resposta excede o tamanho máximo de uma mensagem";
  for (const std::int32_t indice : {0, 22}) {
    EXPECT_EQ(quadro(ak::detail::substituta_de<P>(indice), indice), status(tipo, byte, texto)) << indice;
  }
  for (const std::int32_t indice : {23, 32}) {
    const auto m = ak::detail::substituta_de<P>(indice);
    ASSERT_TRUE(m && m->index() == 84) << indice;
    const auto& lista = std::get<84>(m->base());
    EXPECT_EQ(lista.texto, texto);
    ASSERT_EQ(lista.erros.size(), 1u);
    EXPECT_EQ(lista.erros[0].mensagem, texto);
  }
}

TEST(consultas_substitutas, each_process_answers_its_own_failure_code) {
  esperar<ak::consultar_documento_eletronico>(28, 2);
  esperar<ak::consultar_ultimo_documento_eletronico>(28, 1);
  esperar<ak::consulta_documento_por_filtros>(31, 1);
  esperar<ak::consultar_documento_eletronico_filtros>(31, 1);
  esperar<ak::consultar_numeracao_inutilizada_filtros>(80, 3);
  esperar<ak::descartar_documento_eletronico>(18, 5);
  esperar<ak::resolver_documento_eletronico>(20, 15);
}

}  // namespace
