// The runner with its bookkeeping allocations failing. The program replaces
// the global operator new with one that fails on a thread while that thread
// asks it to, so it runs apart from the other runner tests.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <memory>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "support/operador_new.h"
#include "velk/io/context/runner.h"

namespace {

thread_local bool falhar = false;
std::atomic<long> falhas{0};

void* alocar(std::size_t n) {
  if (falhar) {
    ++falhas;
    throw std::bad_alloc();
  }
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* tovra::test::alocar_teste(std::size_t n) { return alocar(n); }
void tovra::test::liberar_teste(void* p) noexcept { std::free(p); }

namespace {

namespace core = velk::core::v6;
namespace ctx = velk::io::v6::context;
using ctx::monitor::proceeding::state;
using ctx::monitor::socket::event_type;
using ctx::monitor::socket::perform_result;

// Every operation counts its completions here; nothing in a step or a
// completion allocates, so only the runner's own allocations fail.
struct contagem {
  std::atomic<int> concluidas{0};
  std::atomic<int> com_erro{0};
};

void contar(contagem& c, const core::expected<void>& r) noexcept {
  ++c.concluidas;
  if (!r) ++c.com_erro;
}

// Steps `n` times, each step queued anew; or, given a flag, sleeps after
// each step until woken, raising the flag while it sleeps (the flag lives
// outside, as the operation is freed once it completes).
class passos final : public ctx::monitor::proceeding::process_operation {
 public:
  passos(contagem& c, int n, std::atomic<bool>* dormindo) : c_(c), restantes_(n), dormindo_(dormindo) {}

 protected:
  core::expected<state> process() override {
    if (--restantes_ <= 0) return state::finished;
    if (dormindo_) {
      put_to_sleep();
      *dormindo_ = true;
    }
    return state::running;
  }
  void complete(const core::expected<void>& r) noexcept override { contar(c_, r); }

 private:
  contagem& c_;
  int restantes_;
  std::atomic<bool>* dormindo_;
};

// Reads until `quer` bytes are in, into a fixed area.
class leitura final : public ctx::monitor::socket::operation {
 public:
  leitura(int d, contagem& c, std::size_t quer) : operation(event_type::read), d_(d), c_(c), quer_(quer) {}

 protected:
  perform_result perform() noexcept override {
    char b[64];
    const ssize_t n = ::recv(d_, b, sizeof b, MSG_DONTWAIT);
    if (n > 0) lidos_ += static_cast<std::size_t>(n);
    return lidos_ >= quer_ || n == 0 ? perform_result::done : perform_result::try_later;
  }
  void complete(const core::expected<void>& r) noexcept override { contar(c_, r); }

 private:
  int d_;
  contagem& c_;
  std::size_t quer_;
  std::size_t lidos_ = 0;
};

// Turns whose allocations all fail, with readiness, time-outs, wake-ups and
// a removal arriving meanwhile: no exception leaves the runner, and once
// memory is back every operation completes exactly once.
TEST(runner_sem_memoria, turns_without_memory_end_every_operation_once) {
  ctx::runner r(std::chrono::milliseconds(5));
  ASSERT_TRUE(r.start());
  contagem c;
  int postadas = 0;

  constexpr int pares = 12;
  std::vector<std::array<int, 2>> sockets(pares);
  for (auto& s : sockets) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, s.data()), 0);
    ASSERT_TRUE(r.register_socket_descriptor(s[0]));
  }
  for (int i = 0; i < pares; ++i) {
    // Some wait for bytes, some time out, one loses its descriptor.
    const auto limite = i % 3 == 0 ? ctx::timeout(20) : ctx::timeout::infinity();
    auto* op = ctx::monitor::allocate<leitura>(sockets[i][0], c, 4);
    ASSERT_TRUE(r.post_operation(sockets[i][0], limite, op));
    ++postadas;
  }
  constexpr int quantos_dormem = 75;
  auto dormindo = std::make_unique<std::atomic<bool>[]>(quantos_dormem);
  std::vector<passos*> dorminhocos;
  for (int i = 0; i < 300; ++i) {
    const bool dorme = i % 4 == 0;
    auto* op = ctx::monitor::allocate<passos>(c, 6, dorme ? &dormindo[dorminhocos.size()] : nullptr);
    if (dorme) dorminhocos.push_back(op);
    ASSERT_TRUE(r.post_operation(op));
    ++postadas;
  }
  // A sleeper is alive while its flag is up and nobody has taken it down.
  auto acordar = [&](bool sem_memoria_aqui) {
    for (std::size_t i = 0; i < dorminhocos.size(); ++i) {
      if (!dormindo[i].exchange(false)) continue;
      falhar = sem_memoria_aqui;
      dorminhocos[i]->wake_up();
      falhar = false;
    }
  };
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(r.post_delayed_operation(ctx::timeout(i), ctx::monitor::allocate<passos>(c, 2, nullptr)));
    ++postadas;
  }

  std::atomic<bool> sem_memoria{true};
  std::atomic<int> excecoes{0};
  std::atomic<bool> parar{false};
  std::vector<std::thread> trabalhadores;
  for (int i = 0; i < 3; ++i)
    trabalhadores.emplace_back([&] {
      while (!parar) {
        falhar = sem_memoria.load();
        try {
          (void)r.run();
        } catch (...) {
          ++excecoes;
        }
        falhar = false;
      }
    });

  // While the turns find no memory: bytes arrive, sleepers are woken and a
  // descriptor is removed, each from a thread that finds none either.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < pares; ++i) {
    if (i % 3 != 0) {
      ASSERT_EQ(::send(sockets[i][1], "abcd", 4, MSG_NOSIGNAL), 4);
    }
  }
  for (int rodada = 0; rodada < 5; ++rodada) {
    acordar(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  falhar = true;
  const bool removido = static_cast<bool>(r.remove_socket_descriptor(sockets[1][0], core::error()));
  falhar = false;
  EXPECT_TRUE(removido);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GT(falhas.load(), 0);

  sem_memoria = false;
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (c.concluidas.load() < postadas && std::chrono::steady_clock::now() < fim) {
    acordar(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  parar = true;
  for (auto& t : trabalhadores) t.join();
  EXPECT_EQ(excecoes.load(), 0);
  EXPECT_EQ(c.concluidas.load(), postadas);
  ASSERT_TRUE(r.stop());
  EXPECT_EQ(c.concluidas.load(), postadas);
  for (auto& s : sockets) {
    ::close(s[0]);
    ::close(s[1]);
  }
}

}  // namespace
