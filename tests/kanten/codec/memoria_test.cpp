// What decoding one body may allocate: a small multiple of the body, however
// its lists are shaped. The program counts every allocation through the
// global operator new, so it runs apart from the other codec tests.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "support/operador_new.h"
#include "bytes.h"
#include "documento_exemplo.h"
#include "kanten/codec/corpos.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"
#include "velk/erp/fiscal/nota_fiscal.h"

namespace {

std::atomic<std::size_t> em_uso{0};
std::atomic<std::size_t> pico{0};

void* alocar(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  const std::size_t agora = em_uso.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t anterior = pico.load();
  while (agora > anterior && !pico.compare_exchange_weak(anterior, agora)) {
  }
  return p;
}

void liberar(void* p) noexcept {
  if (!p) return;
  em_uso.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* tovra::test::alocar_teste(std::size_t n) { return alocar(n); }
void tovra::test::liberar_teste(void* p) noexcept { liberar(p); }

namespace {

using namespace tovra::network::kanten::detail;
namespace nk = tovra::network::kanten;
namespace f = velk::erp::v10::fiscal;

constexpr std::int32_t indice = 32;

std::vector<std::uint8_t> corpo_de(const nk::message& m) {
  saida_vetor saida;
  EXPECT_TRUE(escrever_mensagem(saida, indice, m).has_value());
  return std::vector<std::uint8_t>(saida.bytes().begin() + 12, saida.bytes().end());
}

// Items whose import declarations hold the most additions the schema allows,
// each addition as small as its form is on the wire, until about `alvo` bytes.
std::vector<std::uint8_t> documento_de_adicoes(std::size_t alvo) {
  auto nota = documento_exemplo(false);
  auto item = nota.get_produtos().front();
  auto di = item.get_declaracao_importacao().front();
  f::adicao minima;
  di.set_adicoes(std::vector<f::adicao>(999, minima));
  item.set_declaracao_importacao(std::vector<f::declaracao_importacao>(100, di));
  std::vector<f::produto> itens;
  nk::request::autorizacao_nfe r;
  r.cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  std::vector<std::uint8_t> corpo;
  while (corpo.size() < alvo && itens.size() < 990) {
    itens.push_back(item);
    nota.set_produtos(itens);
    r.nota_fiscal = nota;
    corpo = corpo_de(nk::message(std::in_place_type<nk::request::autorizacao_nfe>, r));
    if (itens.size() == 1 && !corpo.empty()) {
      // One item tells the size of each: add the rest at once.
      const std::size_t faltam = alvo / corpo.size();
      for (std::size_t i = 1; i < faltam && itens.size() < 990; ++i) itens.push_back(item);
      nota.set_produtos(itens);
      r.nota_fiscal = nota;
      corpo = corpo_de(nk::message(std::in_place_type<nk::request::autorizacao_nfe>, r));
    }
  }
  return corpo;
}

// A print-service connection whose company list holds `n` empty texts.
std::vector<std::uint8_t> lista_de_textos_vazios(std::size_t alvo) {
  bytes b;
  const std::size_t n = alvo / 4;
  b.u32(static_cast<std::uint32_t>(n));
  for (std::size_t i = 0; i < n; ++i) b.u32(0);
  b.u32(0);
  return b.vec();
}

struct caso {
  const char* nome;
  std::size_t alternativa;
  std::function<std::vector<std::uint8_t>(std::size_t)> corpo;
};

TEST(kanten_memoria, ler_um_corpo_aloca_no_maximo_um_pequeno_multiplo_dele) {
  const std::size_t alvo = 16u << 20;
  const caso casos[] = {
      {"items full of minimal additions", nk::message(std::in_place_type<nk::request::autorizacao_nfe>).index(),
       documento_de_adicoes},
      {"company list of empty texts", nk::message(std::in_place_type<nk::request::conectar_print_service>).index(),
       lista_de_textos_vazios},
  };
  for (const auto& c : casos) {
    const auto corpo = c.corpo(alvo);
    ASSERT_GE(corpo.size(), alvo / 2) << c.nome;
    const std::size_t antes = em_uso.load();
    pico.store(antes);
    {
      message_deserializer d(velk::io::v6::const_buffer(corpo.data(), corpo.size()), indice);
      nk::message lida;
      (void)ler_corpo(c.alternativa, d, lida);
    }
    const std::size_t usado = pico.load() - antes;
    const std::size_t limite = 7 * corpo.size() + (32u << 20);
    EXPECT_LE(usado, limite) << c.nome << ": " << usado << " bytes for a body of " << corpo.size();
  }
}

// A document at the schema's limits still reads within the allowance.
TEST(kanten_memoria, documento_de_990_itens_completos_e_lido) {
  auto nota = documento_exemplo(false);
  nota.set_produtos(std::vector<f::produto>(990, nota.get_produtos().front()));
  nk::request::autorizacao_nfe r;
  r.cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  r.nota_fiscal = nota;
  const auto corpo = corpo_de(nk::message(std::in_place_type<nk::request::autorizacao_nfe>, r));
  message_deserializer d(velk::io::v6::const_buffer(corpo.data(), corpo.size()), indice);
  nk::message lida;
  ASSERT_TRUE(ler_corpo(nk::message(std::in_place_type<nk::request::autorizacao_nfe>).index(), d, lida));
  EXPECT_TRUE(d.ok());
  EXPECT_EQ(std::get<nk::request::autorizacao_nfe>(lida.base()).nota_fiscal.get_produtos().size(), 990u);
}

}  // namespace
