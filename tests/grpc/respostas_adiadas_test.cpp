// The held refusals' thread: each answered once, never before its time, in
// the order of their times; an answer that cannot go yet tried again; an
// earlier one held while the thread sleeps on a later one; a stop's answer
// of all of them at once.
#include "grpc/respostas_adiadas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using tovra::app::grpc::respostas_adiadas;
using relogio = respostas_adiadas::relogio;
using namespace std::chrono_literals;

// A held call of the test: when it is due, when it was answered, and how
// many times it refuses to go before it does.
struct chamada {
  relogio::time_point quando;
  std::atomic<int> recusas{0};
  std::atomic<int> tentativas{0};
  std::atomic<int> respostas{0};
  std::atomic<bool> acordada{false};
  relogio::time_point respondida{};
};

std::mutex mutex_ordem;
std::vector<chamada*> ordem;

bool responder(void* c, bool acordada) noexcept {
  auto& ch = *static_cast<chamada*>(c);
  if (ch.tentativas.fetch_add(1) < ch.recusas.load()) return false;
  ch.acordada = acordada;
  ch.respondida = relogio::now();
  ++ch.respostas;
  std::lock_guard<std::mutex> trava(mutex_ordem);
  ordem.push_back(&ch);
  return true;
}

// Whether `n` are held within `limite`: one answered is counted until its
// thread has done with the whole batch it came in.
bool esperar_pendentes(const respostas_adiadas& r, std::size_t n, std::chrono::milliseconds limite) {
  const auto fim = relogio::now() + limite;
  while (r.pendentes() != n && relogio::now() < fim) std::this_thread::sleep_for(1ms);
  return r.pendentes() == n;
}

class respostas_adiadas_teste : public testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> trava(mutex_ordem);
    ordem.clear();
  }
};

TEST_F(respostas_adiadas_teste, cada_uma_uma_vez_na_sua_hora_e_na_ordem) {
  respostas_adiadas r;
  std::vector<chamada> chamadas(300);
  std::mt19937 gerador(7);
  // From 100 ms on, so that all are held before the first is due.
  std::uniform_int_distribution<int> atraso(100, 300);
  const auto inicio = relogio::now();
  for (std::size_t i = 0; i < chamadas.size(); ++i) {
    auto& c = chamadas[i];
    c.quando = inicio + std::chrono::milliseconds(atraso(gerador));
    // Every tenth cannot go at first: it goes on a later try.
    if (i % 10 == 0) c.recusas = 3;
    ASSERT_TRUE(r.adiar(&c, &responder, c.quando));
  }
  ASSERT_TRUE(esperar_pendentes(r, 0, 30s));
  for (const auto& c : chamadas) {
    EXPECT_EQ(c.respostas.load(), 1);
    EXPECT_GE(c.respondida, c.quando);
    EXPECT_EQ(c.tentativas.load(), c.recusas.load() + 1);
  }
  // Those that went at the first try went in the order of their times.
  std::vector<relogio::time_point> horas;
  for (const auto* c : ordem)
    if (c->recusas.load() == 0) horas.push_back(c->quando);
  ASSERT_EQ(horas.size(), 270u);
  EXPECT_TRUE(std::is_sorted(horas.begin(), horas.end()));
}

TEST_F(respostas_adiadas_teste, uma_mais_cedo_acorda_a_thread_que_dorme) {
  respostas_adiadas r;
  chamada tarde;
  chamada cedo;
  const auto inicio = relogio::now();
  tarde.quando = inicio + 60s;
  ASSERT_TRUE(r.adiar(&tarde, &responder, tarde.quando));
  // Let the thread go to sleep on the later one first.
  std::this_thread::sleep_for(50ms);
  cedo.quando = relogio::now() + 20ms;
  ASSERT_TRUE(r.adiar(&cedo, &responder, cedo.quando));
  const auto fim = relogio::now() + 10s;
  while (cedo.respostas.load() == 0 && relogio::now() < fim) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(cedo.respostas.load(), 1);
  EXPECT_EQ(tarde.respostas.load(), 0);
  EXPECT_TRUE(esperar_pendentes(r, 1, 10s));
  // The stop's answer of all: the one a minute away goes now.
  r.responder_todas();
  ASSERT_TRUE(esperar_pendentes(r, 0, 10s));
  EXPECT_EQ(tarde.respostas.load(), 1);
}

// A held answer woken before its time goes at once, told that it was woken,
// and once only: woken again, or after its answer, nothing more happens; one
// that cannot go at the first try keeps the word on the next.
TEST_F(respostas_adiadas_teste, uma_adiantada_vai_logo_e_sabe_que_foi_acordada) {
  respostas_adiadas r;
  chamada adiantada, relutante, outra;
  relutante.recusas = 2;
  const auto longe = relogio::now() + 60s;
  for (auto* c : {&adiantada, &relutante, &outra}) ASSERT_TRUE(r.adiar(c, &responder, longe));
  std::this_thread::sleep_for(20ms);
  r.adiantar(&adiantada);
  r.adiantar(&relutante);
  r.adiantar(&adiantada);
  ASSERT_TRUE(esperar_pendentes(r, 1, 10s));
  r.adiantar(&adiantada);
  r.adiantar(&ordem);
  EXPECT_EQ(adiantada.respostas.load(), 1);
  EXPECT_TRUE(adiantada.acordada.load());
  EXPECT_EQ(relutante.respostas.load(), 1);
  EXPECT_EQ(relutante.tentativas.load(), 3);
  EXPECT_TRUE(relutante.acordada.load());
  EXPECT_EQ(outra.respostas.load(), 0);
  r.responder_todas();
  ASSERT_TRUE(esperar_pendentes(r, 0, 10s));
  EXPECT_EQ(outra.respostas.load(), 1);
  EXPECT_FALSE(outra.acordada.load());
  EXPECT_LT(adiantada.respondida, longe - 50s);
}

TEST_F(respostas_adiadas_teste, destruida_com_respostas_retidas_nao_as_responde) {
  chamada retida;
  {
    respostas_adiadas r;
    ASSERT_TRUE(r.adiar(&retida, &responder, relogio::now() + 60s));
  }
  EXPECT_EQ(retida.tentativas.load(), 0);
}

}  // namespace
