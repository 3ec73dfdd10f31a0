#include "velk/io/context/runner.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace core = velk::core::v6;
namespace ctx = velk::io::v6::context;
using ctx::monitor::operation_error_type;
using ctx::monitor::proceeding::state;
using ctx::monitor::socket::event_type;
using ctx::monitor::socket::perform_result;

// Workers that run turns until told to stop, as the server's threads do.
class workers {
 public:
  workers(ctx::runner& r, int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this, &r] {
        while (running_) (void)r.run();
      });
    }
  }
  ~workers() { join(); }
  void join() {
    running_ = false;
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  std::atomic<bool> running_{true};
  std::vector<std::thread> threads_;
};

struct results {
  std::atomic<int> completions{0};
  std::atomic<int> failures{0};
  std::string last_message;  // written by one completion, read after it
  std::atomic<bool> done{false};

  // What an operation's completion reports.
  void record(const core::expected<void>& result) {
    ++completions;
    if (!result) {
      ++failures;
      last_message = result.get_error().get_message();
    }
    done = true;
  }
};

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Counts its steps; sleeps after the first until woken from outside.
class counting : public ctx::monitor::proceeding::process_operation {
 public:
  counting(results& r, int steps, bool sleep) : r_(r), steps_(steps), sleep_(sleep) {}
  std::atomic<int> taken{0};

 protected:
  core::expected<state> process() override {
    if (++taken >= steps_) return state::finished;
    if (sleep_) put_to_sleep();
    return state::running;
  }
  void complete(const core::expected<void>& result) noexcept override { r_.record(result); }

 private:
  results& r_;
  int steps_;
  bool sleep_;
};

// Reads what the peer sent into `text` until `wanted` bytes are in.
class reader : public ctx::monitor::socket::operation {
 public:
  reader(int descriptor, results& r, std::string& text, std::size_t wanted)
      : operation(event_type::read), descriptor_(descriptor), r_(r), text_(text), wanted_(wanted) {}

 protected:
  perform_result perform() noexcept override {
    char buffer[64];
    ssize_t n = ::recv(descriptor_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) text_.append(buffer, static_cast<std::size_t>(n));
    return text_.size() >= wanted_ ? perform_result::done : perform_result::try_later;
  }
  void complete(const core::expected<void>& result) noexcept override { r_.record(result); }

 private:
  int descriptor_;
  results& r_;
  std::string& text_;
  std::size_t wanted_;
};

// Throws what `lancar` throws on its second step.
class throwing : public ctx::monitor::proceeding::process_operation {
 public:
  throwing(results& r, std::function<void()> lancar) : r_(r), lancar_(std::move(lancar)) {}

 protected:
  core::expected<state> process() override {
    if (++steps_ == 2) lancar_();
    return state::running;
  }
  void complete(const core::expected<void>& result) noexcept override { r_.record(result); }

 private:
  results& r_;
  std::function<void()> lancar_;
  int steps_ = 0;
};

struct cause {
  std::string message() const { return "fim da conexão"; }
};

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(r.start());
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  }
  void TearDown() override {
    ::close(pair[0]);
    ::close(pair[1]);
  }
  ctx::runner r{std::chrono::milliseconds(50)};
  int pair[2]{-1, -1};
};

TEST_F(RunnerTest, ProcessOperationRunsItsStepsAndCompletesOnce) {
  results res;
  auto* op = ctx::monitor::allocate<counting>(res, 3, false);
  ASSERT_TRUE(r.post_operation(op));
  workers w(r, 4);
  ASSERT_TRUE(wait_for([&] { return res.done.load(); }));
  w.join();
  EXPECT_EQ(res.completions, 1);
  EXPECT_EQ(res.failures, 0);
}

TEST_F(RunnerTest, SleepingOperationRunsAgainOnlyAfterWakeUp) {
  results res;
  auto* op = ctx::monitor::allocate<counting>(res, 2, true);
  ASSERT_TRUE(r.post_operation(op));
  workers w(r, 2);
  ASSERT_TRUE(wait_for([&] { return op->taken.load() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(op->taken.load(), 1);
  EXPECT_FALSE(res.done.load());
  op->set_error_to_complete(cause{});
  op->wake_up();
  ASSERT_TRUE(wait_for([&] { return res.done.load(); }));
  w.join();
  EXPECT_EQ(res.completions, 1);
  EXPECT_EQ(res.last_message, "fim da conexão");
}

TEST_F(RunnerTest, ReadWaitCompletesWhenTheBytesArrive) {
  ASSERT_TRUE(r.register_socket_descriptor(pair[0]));
  results res;
  std::string text;
  ASSERT_TRUE(r.post_operation(pair[0], ctx::timeout(5000), ctx::monitor::allocate<reader>(pair[0], res, text, 6)));
  workers w(r, 3);
  ASSERT_EQ(::write(pair[1], "abc", 3), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(::write(pair[1], "def", 3), 3);
  ASSERT_TRUE(wait_for([&] { return res.done.load(); }));
  w.join();
  EXPECT_EQ(text, "abcdef");
  EXPECT_EQ(res.failures, 0);
  EXPECT_TRUE(r.remove_socket_descriptor(pair[0], cause{}));
}

TEST_F(RunnerTest, ReadWaitTimesOut) {
  ASSERT_TRUE(r.register_socket_descriptor(pair[0]));
  results res;
  std::string text;
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(r.post_operation(pair[0], ctx::timeout(120), ctx::monitor::allocate<reader>(pair[0], res, text, 1)));
  workers w(r, 2);
  ASSERT_TRUE(wait_for([&] { return res.done.load(); }));
  auto elapsed = std::chrono::steady_clock::now() - started;
  w.join();
  EXPECT_GE(elapsed, std::chrono::milliseconds(120));
  EXPECT_EQ(res.failures, 1);
  EXPECT_EQ(res.last_message, "O tempo de espera da operação foi esgotado");
}

TEST_F(RunnerTest, RemovingADescriptorCompletesItsWaitsLaterWithTheReason) {
  ASSERT_TRUE(r.register_socket_descriptor(pair[0]));
  results res;
  std::string text1, text2;
  ASSERT_TRUE(
      r.post_operation(pair[0], ctx::timeout::infinity(), ctx::monitor::allocate<reader>(pair[0], res, text1, 1)));
  ASSERT_TRUE(
      r.post_operation(pair[0], ctx::timeout::infinity(), ctx::monitor::allocate<reader>(pair[0], res, text2, 1)));
  ctx::monitor::operation_error reason(operation_error_type::operation_canceled_type, cause{});
  ASSERT_TRUE(r.remove_socket_descriptor(pair[0], reason));
  EXPECT_EQ(res.completions, 0) << "no completion runs inside the removal";
  workers w(r, 2);
  ASSERT_TRUE(wait_for([&] { return res.completions.load() == 2; }));
  w.join();
  EXPECT_EQ(res.failures, 2);
  EXPECT_EQ(res.last_message, "A operação foi cancelada: fim da conexão");
  EXPECT_FALSE(r.remove_socket_descriptor(pair[0], reason)) << "already removed";
  EXPECT_FALSE(r.post_operation(pair[0], ctx::timeout::infinity(), nullptr));
}

TEST_F(RunnerTest, StopEndsEveryPendingOperationWithTheStoppedError) {
  ASSERT_TRUE(r.register_socket_descriptor(pair[0]));
  results waits, sleepers, delayed;
  std::string text;
  ASSERT_TRUE(
      r.post_operation(pair[0], ctx::timeout::infinity(), ctx::monitor::allocate<reader>(pair[0], waits, text, 1)));
  ASSERT_TRUE(r.post_delayed_operation(ctx::timeout(60000), ctx::monitor::allocate<counting>(delayed, 1, false)));
  ASSERT_TRUE(r.post_operation(ctx::monitor::allocate<counting>(sleepers, 5, false)));
  ASSERT_TRUE(r.stop());
  EXPECT_EQ(waits.completions, 1);
  EXPECT_EQ(waits.last_message, "O contexto de execução foi finalizado");
  EXPECT_EQ(delayed.completions, 1);
  EXPECT_EQ(delayed.failures, 1);
  EXPECT_EQ(sleepers.completions, 1);
  EXPECT_FALSE(r.run());
  auto* late = ctx::monitor::allocate<counting>(sleepers, 1, false);
  EXPECT_FALSE(r.post_operation(late));
  ctx::monitor::operation::free(late);
}

TEST_F(RunnerTest, DelayedOperationWaitsItsDelay) {
  results res;
  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(r.post_delayed_operation(ctx::timeout(100), ctx::monitor::allocate<counting>(res, 1, false)));
  workers w(r, 2);
  ASSERT_TRUE(wait_for([&] { return res.done.load(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
}

// Sleeps for `delay` after its first step and finishes at the second,
// raising `asleep` while it sleeps.
class sleeping_for : public ctx::monitor::proceeding::process_operation {
 public:
  sleeping_for(results& r, ctx::timeout delay, std::atomic<bool>& asleep) : r_(r), delay_(delay), asleep_(asleep) {}

 protected:
  core::expected<state> process() override {
    if (steps_++ > 0) return state::finished;
    put_to_sleep_for(delay_);
    asleep_ = true;
    return state::running;
  }
  void complete(const core::expected<void>& result) noexcept override { r_.record(result); }

 private:
  results& r_;
  ctx::timeout delay_;
  std::atomic<bool>& asleep_;
  int steps_ = 0;
};

// A sleep for a delay ends when the delay has passed, earlier at a wake-up,
// and an endless one at the stop, with the stopped error.
TEST_F(RunnerTest, SleepForADelayEndsAtItsDelayAtAWakeUpOrAtTheStop) {
  results delayed, woken, endless;
  std::atomic<bool> asleep[3]{false, false, false};
  auto* woken_op = ctx::monitor::allocate<sleeping_for>(woken, ctx::timeout(60000), asleep[1]);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(r.post_operation(ctx::monitor::allocate<sleeping_for>(delayed, ctx::timeout(100), asleep[0])));
  ASSERT_TRUE(r.post_operation(woken_op));
  ASSERT_TRUE(r.post_operation(ctx::monitor::allocate<sleeping_for>(endless, ctx::timeout::infinity(), asleep[2])));
  workers w(r, 2);
  ASSERT_TRUE(wait_for([&] { return asleep[1].load(); }));
  woken_op->wake_up();
  ASSERT_TRUE(wait_for([&] { return woken.done.load(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "woken before its delay";
  ASSERT_TRUE(wait_for([&] { return delayed.done.load(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  ASSERT_TRUE(wait_for([&] { return asleep[2].load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(endless.completions, 0);
  w.join();
  ASSERT_TRUE(r.stop());
  EXPECT_EQ(delayed.failures, 0);
  EXPECT_EQ(woken.failures, 0);
  EXPECT_EQ(endless.completions, 1);
  EXPECT_EQ(endless.last_message, "O contexto de execução foi finalizado");
}

// Many operations waking each other across 16 workers: each completes once.
TEST_F(RunnerTest, ManySleepersAcrossSixteenWorkersCompleteExactlyOnce) {
  constexpr int count = 2000;
  results res;
  std::vector<counting*> ops;
  for (int i = 0; i < count; ++i) {
    ops.push_back(ctx::monitor::allocate<counting>(res, 2, true));
    ASSERT_TRUE(r.post_operation(ops.back()));
  }
  workers w(r, 16);
  for (auto* op : ops) {
    ASSERT_TRUE(wait_for([&] { return op->taken.load() >= 1; }));
    op->wake_up();
  }
  ASSERT_TRUE(wait_for([&] { return res.completions.load() == count; }));
  w.join();
  EXPECT_EQ(res.failures, 0);
}

}  // namespace

namespace {

// A step that throws ends its own operation with the exception's text; the
// turn, the other operations and the runner go on.
TEST_F(RunnerTest, AStepThatThrowsEndsItsOperationWithAnErrorAndTheTurnGoesOn) {
  struct caso {
    const char* nome;
    std::function<void()> lancar;
    std::string mensagem;
  };
  const caso casos[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "Uma exceção interrompeu a operação: std::bad_alloc"},
      {"runtime_error", [] { throw std::runtime_error("falhou"); }, "Uma exceção interrompeu a operação: falhou"},
      {"not an std::exception", [] { throw 7; }, "Uma exceção interrompeu a operação: exceção desconhecida"},
  };
  workers w(r, 2);
  for (const auto& c : casos) {
    results lancou, outra;
    auto* vizinha = ctx::monitor::allocate<counting>(outra, 1000, false);
    ASSERT_TRUE(r.post_operation(vizinha));
    ASSERT_TRUE(r.post_operation(ctx::monitor::allocate<throwing>(lancou, c.lancar)));
    ASSERT_TRUE(wait_for([&] { return lancou.done.load() && outra.done.load(); })) << c.nome;
    EXPECT_EQ(lancou.completions.load(), 1) << c.nome;
    EXPECT_EQ(lancou.failures.load(), 1) << c.nome;
    EXPECT_EQ(lancou.last_message, c.mensagem) << c.nome;
    EXPECT_EQ(outra.completions.load(), 1) << c.nome;
    EXPECT_EQ(outra.failures.load(), 0) << c.nome;
  }
  results depois;
  ASSERT_TRUE(r.post_operation(ctx::monitor::allocate<counting>(depois, 3, false)));
  EXPECT_TRUE(wait_for([&] { return depois.done.load(); }));
  EXPECT_EQ(depois.failures.load(), 0);
}

}  // namespace

// Sleeps once for `length`, keeping its worker busy, then finishes.
class busy : public ctx::monitor::proceeding::process_operation {
 public:
  explicit busy(std::chrono::milliseconds length) : length_(length) {}

 protected:
  core::expected<state> process() override {
    std::this_thread::sleep_for(length_);
    return state::finished;
  }
  void complete(const core::expected<void>&) noexcept override {}

 private:
  std::chrono::milliseconds length_;
};

// Bytes that arrived before the deadline are read even when the one worker
// was busy past it and more descriptors are ready than one poll returns: the
// peers were on time, so none of their waits ends with the time-out.
TEST_F(RunnerTest, ReadyWaitsAreNotTimedOutWhileTheWorkersAreBusy) {
  constexpr int total = 300;
  std::vector<std::array<int, 2>> pairs(total);
  std::vector<std::string> texts(total);
  results res;
  ASSERT_TRUE(r.post_operation(ctx::monitor::allocate<busy>(std::chrono::milliseconds(300))));
  for (int i = 0; i < total; ++i) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pairs[i].data()), 0);
    ASSERT_TRUE(r.register_socket_descriptor(pairs[i][0]));
    ASSERT_TRUE(r.post_operation(pairs[i][0], ctx::timeout(100),
                                 ctx::monitor::allocate<reader>(pairs[i][0], res, texts[i], 3)));
    ASSERT_EQ(::write(pairs[i][1], "abc", 3), 3);
  }
  {
    workers w(r, 1);
    ASSERT_TRUE(wait_for([&] { return res.completions.load() == total; }));
  }
  EXPECT_EQ(res.failures, 0) << res.last_message;
  for (int i = 0; i < total; ++i) {
    EXPECT_EQ(texts[i], "abc") << i;
    EXPECT_TRUE(r.remove_socket_descriptor(pairs[i][0], cause{}));
    ::close(pairs[i][0]);
    ::close(pairs[i][1]);
  }
}

// A wait whose descriptor was ready at the deadline but whose bytes are still
// too few ends with the time-out.
TEST_F(RunnerTest, WaitWithoutItsBytesStillTimesOutWhileTheWorkerIsBusy) {
  ASSERT_TRUE(r.register_socket_descriptor(pair[0]));
  results res;
  std::string text;
  ASSERT_TRUE(r.post_operation(ctx::monitor::allocate<busy>(std::chrono::milliseconds(200))));
  ASSERT_TRUE(r.post_operation(pair[0], ctx::timeout(50), ctx::monitor::allocate<reader>(pair[0], res, text, 10)));
  ASSERT_EQ(::write(pair[1], "abc", 3), 3);
  workers w(r, 1);
  ASSERT_TRUE(wait_for([&] { return res.done.load(); }));
  w.join();
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(res.failures, 1);
  EXPECT_EQ(res.last_message, "O tempo de espera da operação foi esgotado");
  EXPECT_TRUE(r.remove_socket_descriptor(pair[0], cause{}));
}

namespace {

// Posts `seguinte` from its step, then works on until it has run.
class posts_and_waits : public ctx::monitor::proceeding::process_operation {
 public:
  posts_and_waits(ctx::runner& r, results& res, counting* seguinte, std::atomic<bool>& viu)
      : r_(r), res_(res), seguinte_(seguinte), viu_(viu) {}

 protected:
  core::expected<state> process() override {
    if (!r_.post_operation(seguinte_)) return state::finished;
    // The follow-up's completion is the only one before this step's own.
    viu_ = wait_for([&] { return res_.completions.load() == 1; }, std::chrono::seconds(3));
    return state::finished;
  }
  void complete(const core::expected<void>&) noexcept override { ++res_.completions; }

 private:
  ctx::runner& r_;
  results& res_;
  counting* seguinte_;
  std::atomic<bool>& viu_;
};

// A worker runs the one task it queues itself once its step returns; a step
// that goes on working after queueing does not keep that task from the other
// workers for longer than a turn.
TEST_F(RunnerTest, ATaskQueuedByAStepThatWorksOnIsRunByAnotherWorker) {
  results res;
  std::atomic<bool> viu{false};
  auto* seguinte = ctx::monitor::allocate<counting>(res, 1, false);
  auto* op = ctx::monitor::allocate<posts_and_waits>(r, res, seguinte, viu);
  workers w(r, 2);
  ASSERT_TRUE(r.post_operation(op));
  ASSERT_TRUE(wait_for([&] { return res.completions.load() == 2; }));
  w.join();
  EXPECT_TRUE(viu) << "the queued task waited for the step that queued it";
  EXPECT_EQ(res.failures, 0);
}

}  // namespace
