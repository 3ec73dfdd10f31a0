#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <csignal>
#include <cstdlib>

#include "app/programa/manutencao.h"
#include "app/programa/sinal_termino.h"

using namespace std::chrono_literals;

TEST(manutencao, purges_at_start_and_stops_without_waiting_out_the_interval) {
  std::atomic<int> expurgos{0};
  tovra::app::dfe::manutencao m([&] { ++expurgos; }, 24h);
  m.iniciar();
  for (int i = 0; i < 500 && expurgos.load() == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(expurgos.load(), 1);
  auto antes = std::chrono::steady_clock::now();
  m.parar();
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 5s);
  EXPECT_EQ(expurgos.load(), 1);
}

TEST(manutencao, purges_once_per_interval) {
  std::atomic<int> expurgos{0};
  tovra::app::dfe::manutencao m([&] { ++expurgos; }, 10ms);
  m.iniciar();
  for (int i = 0; i < 2000 && expurgos.load() < 3; ++i) std::this_thread::sleep_for(1ms);
  m.parar();
  EXPECT_GE(expurgos.load(), 3);
  int depois = expurgos.load();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(expurgos.load(), depois);
}

TEST(sinal_termino_death, second_semaphore_ends_with_255) {
  static sem_t primeiro, segundo;
  EXPECT_EXIT(
      {
        tovra::app::initializer::instalar_sinal_termino(&primeiro);
        tovra::app::initializer::instalar_sinal_termino(&segundo);
      },
      ::testing::ExitedWithCode(255), "^sem_ptr != nullptr$");
}

TEST(sinal_termino_death, sigterm_posts_the_semaphore) {
  static sem_t semaforo;
  EXPECT_EXIT(
      {
        if (!tovra::app::initializer::instalar_sinal_termino(&semaforo)) std::_Exit(2);
        ::raise(SIGTERM);
        tovra::app::initializer::aguardar_sinal_termino(&semaforo);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
