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
#include <future>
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
  return tovra::test::memoria_do_sistema(n);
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

// A step that throws for lack of memory while the heap stays exhausted on
// its thread: the turn still returns, the operation completes once with the
// exhausted heap's error, and the runner stops. A turn that lost its
// exception to the worker would leave `stop` waiting for ever, so the stop
// runs apart and the runner is left behind when it does not return.
class lanca_sem_memoria final : public ctx::monitor::proceeding::process_operation {
 public:
  lanca_sem_memoria(contagem& c, core::error& erro) : c_(c), erro_(erro) {}

 protected:
  core::expected<state> process() override {
    falhar = true;
    throw std::bad_alloc();
  }
  void complete(const core::expected<void>& r) noexcept override {
    contar(c_, r);
    if (!r) erro_ = r.get_error();
  }

 private:
  contagem& c_;
  core::error& erro_;
};

TEST(runner_sem_memoria, step_that_throws_while_memory_stays_out_ends_only_its_operation) {
  auto* r = new ctx::runner(std::chrono::milliseconds(20));
  ASSERT_TRUE(r->start());
  contagem c;
  core::error erro;
  ASSERT_TRUE(r->post_operation(ctx::monitor::allocate<lanca_sem_memoria>(c, erro)));
  bool escapou = false;
  bool turno_ok = false;
  std::thread trabalhador([&] {
    try {
      turno_ok = static_cast<bool>(r->run());
    } catch (...) {
      escapou = true;
    }
    falhar = false;
  });
  trabalhador.join();
  EXPECT_FALSE(escapou) << "an exception left the turn";
  EXPECT_TRUE(turno_ok);
  EXPECT_EQ(c.concluidas.load(), 1);
  EXPECT_EQ(c.com_erro.load(), 1);
  EXPECT_EQ(erro.get_message(), "Memória insuficiente no contexto de execução");

  auto parada = std::async(std::launch::async, [r] { return static_cast<bool>(r->stop()); });
  if (parada.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "stop waits for a turn that never ended";
    std::quick_exit(1);
  }
  EXPECT_TRUE(parada.get());
  delete r;
}

// A delay, posted or asked for by a step, needs no memory: the retry it
// carries is there when the heap is not.
class dorme_um_pouco final : public ctx::monitor::proceeding::process_operation {
 public:
  explicit dorme_um_pouco(contagem& c) : c_(c) {}

 protected:
  core::expected<state> process() override {
    if (passos_++ > 0) return state::finished;
    put_to_sleep_for(ctx::timeout(5));
    return state::running;
  }
  void complete(const core::expected<void>& r) noexcept override { contar(c_, r); }

 private:
  contagem& c_;
  int passos_ = 0;
};

TEST(runner_sem_memoria, delays_need_no_memory) {
  ctx::runner r(std::chrono::milliseconds(5));
  ASSERT_TRUE(r.start());
  contagem c;
  auto* atrasada = ctx::monitor::allocate<passos>(c, 1, nullptr);
  auto* dorminhoca = ctx::monitor::allocate<dorme_um_pouco>(c);
  falhar = true;
  const bool postada = static_cast<bool>(r.post_delayed_operation(ctx::timeout(5), atrasada));
  falhar = false;
  ASSERT_TRUE(postada) << "posting a delay allocated";
  ASSERT_TRUE(r.post_operation(dorminhoca));
  std::thread trabalhador([&] {
    // Every turn runs without memory: the second operation's sleep and both
    // delays fall in them.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (c.concluidas.load() < 2 && std::chrono::steady_clock::now() < fim) {
      falhar = true;
      (void)r.run();
      falhar = false;
    }
  });
  trabalhador.join();
  EXPECT_EQ(c.concluidas.load(), 2);
  EXPECT_EQ(c.com_erro.load(), 0);
  ASSERT_TRUE(r.stop());
}

}  // namespace
