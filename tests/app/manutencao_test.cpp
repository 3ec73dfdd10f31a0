#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/programa/manutencao.h"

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
