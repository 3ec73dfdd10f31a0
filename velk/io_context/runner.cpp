#include "velk/io/context/runner.h"

#include <sys/epoll.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velk::io::v6::context {

namespace core = velk::core::v6;
using monitor::operation_error;
using monitor::operation_error_type;
using monitor::proceeding::process_operation;
using monitor::socket::event_type;
using monitor::socket::perform_result;
using socket_operation = monitor::socket::operation;
using clock_type = std::chrono::steady_clock;

namespace {

std::string system_text(int code) {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (" + std::to_string(code) + ")";
}

// Made once at start-up over a value that is never freed, so that copying
// it needs no memory.
const core::error& the_out_of_memory_error() noexcept {
  static const runner_error value(runner_error::kind::out_of_memory);
  static const core::error e = core::error::lasting(value);
  return e;
}
[[maybe_unused]] const core::error& made_at_start_up = the_out_of_memory_error();

core::error out_of_memory() noexcept { return the_out_of_memory_error(); }

// An error made on a path that must not throw; when there is no memory to
// make it, the heap's exhaustion stands in for it.
template <class F>
core::error safe_error(F&& make) noexcept {
  try {
    return make();
  } catch (...) {
    return out_of_memory();
  }
}

core::error fail(runner_error::kind kind, int system_error = 0) noexcept {
  return safe_error([&] { return core::error(runner_error(kind, system_error)); });
}

core::error copy_error(const core::error& e) noexcept {
  return safe_error([&] { return e; });
}

core::error timeout_error() noexcept {
  return safe_error([] { return core::error(operation_error(operation_error_type::operation_timeout_type)); });
}

core::error stopped_error() noexcept {
  return safe_error([] { return core::error(operation_error(operation_error_type::runner_stopped_type)); });
}

// The error of a step that threw. Building it may itself run out of memory
// (the step often threw for that reason, and the heap is still exhausted):
// then the pre-built error of an exhausted heap stands in.
core::error thrown(const char* text) noexcept {
  return safe_error(
      [&] { return core::error(runner_error(runner_error::kind::operation_exception, std::string(text))); });
}

constexpr std::uint64_t wake_id = 0;
constexpr int event_types = 3;

bool matches(event_type type, std::uint32_t events) {
  switch (type) {
    case event_type::read:
      return events & (EPOLLIN | EPOLLERR | EPOLLHUP | EPOLLRDHUP);
    case event_type::write:
      return events & (EPOLLOUT | EPOLLERR | EPOLLHUP);
    case event_type::hang_up:
      return events & (EPOLLRDHUP | EPOLLERR | EPOLLHUP);
  }
  return false;
}

}  // namespace

core::error out_of_memory_error() noexcept { return out_of_memory(); }

std::string runner_error::message() const {
  switch (kind_) {
    case kind::not_started:
      return "O contexto de execução não foi iniciado";
    case kind::already_started:
      return "O contexto de execução já foi iniciado";
    case kind::epoll_create:
      return "Erro ao criar o monitor de eventos: " + system_text(system_error_);
    case kind::epoll_wait:
      return "Erro ao aguardar eventos: " + system_text(system_error_);
    case kind::epoll_control:
      return "Erro ao alterar o monitor de eventos: " + system_text(system_error_);
    case kind::descriptor_not_registered:
      return "O descritor não está registrado no contexto de execução";
    case kind::descriptor_already_registered:
      return "O descritor já está registrado no contexto de execução";
    case kind::out_of_memory:
      return "Memória insuficiente no contexto de execução";
    case kind::null_operation:
      return "Operação nula";
    case kind::operation_exception:
      return "Uma exceção interrompeu a operação: " + detail_;
  }
  return "Erro desconhecido do contexto de execução: " + std::to_string(static_cast<int>(kind_));
}

namespace monitor {

std::string operation_error::message() const {
  switch (type_) {
    case operation_error_type::operation_canceled_type:
      return cause_.is_empty() ? std::string("A operação foi cancelada")
                               : "A operação foi cancelada: " + cause_.get_message();
    case operation_error_type::operation_timeout_type:
      return "O tempo de espera da operação foi esgotado";
    case operation_error_type::runner_stopped_type:
      return "O contexto de execução foi finalizado";
  }
  return "Erro de operação desconhecido: " + std::to_string(static_cast<int>(type_));
}

bool is_operation_error(const core::error& error, operation_error_type type) noexcept {
  const auto* e = error.get_if<operation_error>();
  return e && e->get_type() == type;
}

void proceeding::process_operation::wake_up() noexcept {
  if (runner_) runner_->wake_up(this);
}

}  // namespace monitor

struct runner::impl {
  struct entry {
    int descriptor = -1;
    std::uint64_t id = 0;
    // Mostly empty or one wait each; a deque would hold some 600 bytes per
    // list even when empty, for every connection.
    std::vector<socket_operation*> pending[event_types];
    bool busy = false;
    bool armed = false;
    std::uint32_t armed_mask = 0;
    bool removed = false;
    core::error reason;
  };

  struct task {
    enum class kind { process, descriptor, finish_socket } what;
    process_operation* process = nullptr;
    socket_operation* socket = nullptr;
    std::shared_ptr<entry> owner;
    std::uint32_t events = 0;
    core::error error;
  };

  using timer_key = std::pair<clock_type::time_point, void*>;

  explicit impl(std::chrono::milliseconds turn) : turn_length(turn) {}

  std::chrono::milliseconds turn_length;
  std::mutex mutex;
  std::condition_variable idle_cv;
  std::condition_variable stop_cv;
  bool started = false;
  int epoll_descriptor = -1;
  int wake_descriptor = -1;
  bool polling = false;
  clock_type::time_point poll_deadline{};
  int idle = 0;
  int active_runs = 0;
  std::deque<task> ready;
  std::unordered_map<int, std::shared_ptr<entry>> by_descriptor;
  std::unordered_map<std::uint64_t, std::shared_ptr<entry>> by_id;
  std::uint64_t next_id = 1;
  std::set<timer_key> socket_timers;
  // Delayed process operations, linked through themselves in the order they
  // are due (equal ones in the order they came): a delay needs no memory.
  // They are few (pauses before a retry), and most come last.
  process_operation* delayed_first = nullptr;
  process_operation* delayed_last = nullptr;
  // Operations that could not be queued for lack of memory, linked through
  // the operations themselves: process operations to step, and socket waits
  // to complete with the error stored in them. A turn takes them before the
  // queue.
  monitor::operation* retry_process = nullptr;
  monitor::operation* retry_finish = nullptr;

  // The runner whose turn this thread is running, if any.
  static runner::impl*& current_turn() noexcept {
    thread_local runner::impl* turn = nullptr;
    return turn;
  }

  // Caller holds the mutex. A worker that queues the only ready task takes it
  // itself as soon as its step returns, so no other thread is woken for it:
  // the steps here queue their follow-up as their last act. One that went on
  // working for long would hold that task until it returns, or until another
  // worker's turn ends.
  void signal() {
    if (current_turn() == this && ready.size() <= 1) return;
    if (idle > 0) {
      idle_cv.notify_one();
    } else if (polling) {
      std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(wake_descriptor, &one, sizeof one);
    }
  }

  void push(task t) {
    ready.push_back(std::move(t));
    signal();
  }

  // Queues a step of the operation; without memory for the queue, the
  // retry list takes it.
  void queue_process(process_operation* op) noexcept {
    try {
      push(task{task::kind::process, op, nullptr, nullptr, 0, {}});
    } catch (...) {
      op->retry_next_ = retry_process;
      retry_process = op;
      signal();
    }
  }

  // Queues the completion of a wait with `error`; without memory for the
  // queue, the retry list takes it, the error stored in the wait.
  void queue_finish(socket_operation* op, core::error error) noexcept {
    task t{task::kind::finish_socket, nullptr, op, nullptr, 0, std::move(error)};
    try {
      ready.push_back(std::move(t));
    } catch (...) {
      op->error_to_complete_ = std::move(t.error);
      op->retry_next_ = retry_finish;
      retry_finish = op;
    }
    signal();
  }

  // Runs one operation of a retry list; false when both are empty.
  bool run_retry(std::unique_lock<std::mutex>& lock) {
    if (retry_process) {
      auto* op = static_cast<process_operation*>(retry_process);
      retry_process = op->retry_next_;
      op->retry_next_ = nullptr;
      op->status_ = process_operation::status::running;
      op->wake_pending_ = false;
      execute_process(op, lock);
      return true;
    }
    if (retry_finish) {
      auto* op = static_cast<socket_operation*>(retry_finish);
      retry_finish = op->retry_next_;
      op->retry_next_ = nullptr;
      auto error = std::move(op->error_to_complete_);
      lock.unlock();
      finish_socket(op, std::move(error));
      lock.lock();
      return true;
    }
    return false;
  }

  // Caller holds the mutex; the operation is in no list.
  void insert_delayed(process_operation* op, clock_type::time_point due) noexcept {
    op->due_ = due;
    op->delayed_ = true;
    process_operation* before = delayed_last;
    while (before && before->due_ > due) before = before->delayed_prev_;
    op->delayed_prev_ = before;
    op->delayed_next_ = before ? before->delayed_next_ : delayed_first;
    if (op->delayed_next_) {
      op->delayed_next_->delayed_prev_ = op;
    } else {
      delayed_last = op;
    }
    if (before) {
      before->delayed_next_ = op;
    } else {
      delayed_first = op;
    }
    op->status_ = process_operation::status::sleeping;
    interrupt_poll_if_later(due);
  }

  void unlink_delayed(process_operation* op) noexcept {
    if (!op->delayed_) return;
    (op->delayed_prev_ ? op->delayed_prev_->delayed_next_ : delayed_first) = op->delayed_next_;
    (op->delayed_next_ ? op->delayed_next_->delayed_prev_ : delayed_last) = op->delayed_prev_;
    op->delayed_prev_ = nullptr;
    op->delayed_next_ = nullptr;
    op->delayed_ = false;
  }

  // When a delay of `milliseconds` from now is due; an infinite one never is.
  static clock_type::time_point due_after(std::int64_t milliseconds) noexcept {
    if (milliseconds < 0) return clock_type::time_point::max();
    return clock_type::now() + std::chrono::milliseconds(milliseconds);
  }

  void interrupt_poll_if_later(clock_type::time_point deadline) {
    if (polling && deadline < poll_deadline) {
      std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(wake_descriptor, &one, sizeof one);
    }
  }

  // Arms the one-shot interest of an idle entry for its pending waits.
  void arm(entry& e) {
    if (e.removed || e.busy || epoll_descriptor < 0) return;
    std::uint32_t mask = 0;
    if (!e.pending[0].empty()) mask |= EPOLLIN;
    if (!e.pending[1].empty()) mask |= EPOLLOUT;
    if (!e.pending[2].empty()) mask |= EPOLLRDHUP;
    if (mask == 0) return;
    if (e.armed && (e.armed_mask & mask) == mask) return;
    epoll_event ev{};
    ev.events = mask | EPOLLONESHOT;
    ev.data.u64 = e.id;
    if (::epoll_ctl(epoll_descriptor, EPOLL_CTL_MOD, e.descriptor, &ev) == 0) {
      e.armed = true;
      e.armed_mask = mask;
    }
  }

  void erase_timer(socket_operation* op) {
    if (op->has_deadline_) {
      socket_timers.erase({op->deadline_, op});
      op->has_deadline_ = false;
    }
  }

  core::error result_of(socket_operation* op) { return std::move(op->error_to_complete_); }

  void collect_events(const epoll_event* events, int count) {
    for (int i = 0; i < count; ++i) {
      if (events[i].data.u64 == wake_id) {
        std::uint64_t value;
        [[maybe_unused]] auto n = ::read(wake_descriptor, &value, sizeof value);
        continue;
      }
      auto found = by_id.find(events[i].data.u64);
      if (found == by_id.end()) continue;
      auto& e = found->second;
      e->armed = false;
      e->busy = true;
      try {
        ready.push_back(task{task::kind::descriptor, nullptr, nullptr, e, events[i].events, {}});
      } catch (...) {
        // Without memory to queue it, the interest is armed again and the
        // readiness comes back on a later wait.
        e->busy = false;
        arm(*e);
      }
    }
  }

  // When the wait's descriptor is ready now, disarms its interest and queues
  // the descriptor's turn as a collected event would.
  bool take_ready(entry& e, socket_operation* op) {
    static constexpr short interest[] = {POLLIN | POLLRDHUP, POLLOUT, POLLRDHUP};
    pollfd p{e.descriptor, interest[static_cast<int>(op->get_event_type())], 0};
    if (::poll(&p, 1, 0) != 1) return false;
    const auto events = static_cast<std::uint32_t>(p.revents);
    if (!matches(op->get_event_type(), events)) return false;
    try {
      ready.push_back(task{task::kind::descriptor, nullptr, nullptr, by_id.at(e.id), events, {}});
    } catch (...) {
      return false;
    }
    epoll_event ev{};
    ev.events = EPOLLONESHOT;
    ev.data.u64 = e.id;
    (void)::epoll_ctl(epoll_descriptor, EPOLL_CTL_MOD, e.descriptor, &ev);
    e.armed = false;
    e.busy = true;
    return true;
  }

  void expire_timers(clock_type::time_point now) {
    while (!socket_timers.empty() && socket_timers.begin()->first <= now) {
      auto* op = static_cast<socket_operation*>(socket_timers.begin()->second);
      socket_timers.erase(socket_timers.begin());
      op->has_deadline_ = false;
      if (op->in_flight_) {
        op->timed_out_ = true;
        continue;
      }
      auto found = by_id.find(op->entry_id_);
      // A wait whose descriptor became ready before its deadline, but which
      // no worker looked at in time (all busy, or more ready descriptors
      // than one poll returns), goes on with that readiness: the peer was on
      // time. It ends with the time-out only if it still cannot go on.
      if (found != by_id.end() && !found->second->removed && (found->second->busy || take_ready(*found->second, op))) {
        op->timed_out_ = true;
        continue;
      }
      if (found != by_id.end()) {
        auto& list = found->second->pending[static_cast<int>(op->get_event_type())];
        list.erase(std::remove(list.begin(), list.end(), op), list.end());
      }
      queue_finish(op, timeout_error());
    }
    while (delayed_first && delayed_first->due_ <= now) {
      auto* op = delayed_first;
      unlink_delayed(op);
      op->status_ = process_operation::status::queued;
      queue_process(op);
    }
  }

  clock_type::time_point earliest(clock_type::time_point limit) const {
    if (!socket_timers.empty()) limit = std::min(limit, socket_timers.begin()->first);
    if (delayed_first) limit = std::min(limit, delayed_first->due_);
    return limit;
  }

  // Steps an operation; an exception becomes its error, and nothing leaves.
  static core::expected<monitor::proceeding::state> step(process_operation& op) noexcept {
    try {
      return op.process();
    } catch (const std::exception& e) {
      return thrown(e.what());
    } catch (...) {
      return thrown("exceção desconhecida");
    }
  }

  // An empty error is success.
  static void finish_process(process_operation* op, core::error error) noexcept {
    if (error.is_empty()) {
      op->complete(core::expected<void>());
    } else {
      op->complete(core::expected<void>(std::move(error)));
    }
    monitor::operation::free(op);
  }

  static void finish_socket(socket_operation* op, core::error error) noexcept {
    if (error.is_empty()) {
      op->complete(core::expected<void>());
    } else {
      op->complete(core::expected<void>(std::move(error)));
    }
    monitor::operation::free(op);
  }

  void execute_process(process_operation* op, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    if (op->has_error_to_complete()) {
      finish_process(op, std::move(op->error_to_complete_));
      lock.lock();
      return;
    }
    op->sleep_requested_ = false;
    auto result = step(*op);
    if (!result) {
      finish_process(op, std::move(result).get_error());
      lock.lock();
      return;
    }
    if (result.value() == monitor::proceeding::state::finished) {
      if (op->has_error_to_complete()) {
        finish_process(op, std::move(op->error_to_complete_));
      } else {
        finish_process(op, core::error());
      }
      lock.lock();
      return;
    }
    lock.lock();
    if (op->sleep_requested_ && !op->wake_pending_) {
      if (op->sleep_delay_ == process_operation::no_delay) {
        op->status_ = process_operation::status::sleeping;
      } else {
        insert_delayed(op, due_after(op->sleep_delay_));
      }
    } else {
      op->status_ = process_operation::status::queued;
      queue_process(op);
    }
    op->sleep_requested_ = false;
    op->sleep_delay_ = process_operation::no_delay;
    op->wake_pending_ = false;
  }

  void execute_descriptor(task& t, std::unique_lock<std::mutex>& lock) {
    auto& e = *t.owner;
    if (e.removed) {
      e.busy = false;
      return;
    }
    // The turn's lists are sized before anything changes: without memory
    // for them the interest is armed again and the readiness comes back.
    std::size_t matching = 0;
    std::size_t waiting = 0;
    for (int type = 0; type < event_types; ++type) {
      waiting += e.pending[type].size();
      if (matches(static_cast<event_type>(type), t.events)) matching += e.pending[type].size();
    }
    std::vector<socket_operation*> taken;
    std::vector<perform_result> results;
    std::vector<std::pair<socket_operation*, core::error>> finished;
    try {
      taken.reserve(matching);
      results.reserve(matching);
      finished.reserve(waiting + 4);
    } catch (...) {
      e.busy = false;
      arm(e);
      return;
    }
    for (int type = 0; type < event_types; ++type) {
      if (!matches(static_cast<event_type>(type), t.events)) continue;
      for (auto* op : e.pending[type]) {
        op->in_flight_ = true;
        taken.push_back(op);
      }
      e.pending[type].clear();
    }
    lock.unlock();
    for (auto* op : taken) results.push_back(op->perform());
    lock.lock();

    // Ends a wait on this turn while the list has room (waits posted while
    // the turn ran may exceed it), else on a later one.
    auto finish = [&](socket_operation* op, core::error error) noexcept {
      if (finished.size() < finished.capacity()) {
        finished.emplace_back(op, std::move(error));
      } else {
        queue_finish(op, std::move(error));
      }
    };
    // Put the waits that go on back in front, in their order.
    for (std::size_t i = taken.size(); i-- > 0;) {
      auto* op = taken[i];
      op->in_flight_ = false;
      if (results[i] == perform_result::done) {
        erase_timer(op);
        finish(op, result_of(op));
      } else if (e.removed) {
        erase_timer(op);
        finish(op, copy_error(e.reason));
      } else if (op->timed_out_) {
        finish(op, timeout_error());
      } else {
        auto& list = e.pending[static_cast<int>(op->get_event_type())];
        try {
          list.insert(list.begin(), op);
        } catch (...) {
          erase_timer(op);
          finish(op, out_of_memory());
        }
      }
    }
    // Waits whose deadline passed while this turn was queued, for an event
    // that did not come, end now.
    for (auto& list : e.pending) {
      for (auto it = list.begin(); it != list.end();) {
        if (!(*it)->timed_out_) {
          ++it;
          continue;
        }
        finish(*it, timeout_error());
        it = list.erase(it);
      }
    }
    e.busy = false;
    arm(e);
    lock.unlock();
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) finish_socket(it->first, std::move(it->second));
    lock.lock();
  }

  // The body of a turn, the caller holding the lock; an error of the turn
  // itself goes into `failure`.
  void turn(std::unique_lock<std::mutex>& lock, clock_type::time_point end, core::error& failure);

  void execute(task& t, std::unique_lock<std::mutex>& lock) {
    switch (t.what) {
      case task::kind::process:
        execute_process(t.process, lock);
        break;
      case task::kind::descriptor:
        execute_descriptor(t, lock);
        break;
      case task::kind::finish_socket:
        lock.unlock();
        finish_socket(t.socket, std::move(t.error));
        lock.lock();
        break;
    }
  }
};

runner::runner(std::chrono::milliseconds turn_length) : impl_(std::make_unique<impl>(turn_length)) {}

runner::~runner() {
  bool started;
  {
    std::lock_guard lock(impl_->mutex);
    started = impl_->started;
  }
  if (started) (void)stop();
}

core::expected<void> runner::start() {
  auto& d = *impl_;
  std::lock_guard lock(d.mutex);
  if (d.started) return fail(runner_error::kind::already_started);
  int ep = ::epoll_create1(EPOLL_CLOEXEC);
  if (ep < 0) return fail(runner_error::kind::epoll_create, errno);
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    int err = errno;
    ::close(ep);
    return fail(runner_error::kind::epoll_create, err);
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = wake_id;
  if (::epoll_ctl(ep, EPOLL_CTL_ADD, wake, &ev) != 0) {
    int err = errno;
    ::close(wake);
    ::close(ep);
    return fail(runner_error::kind::epoll_control, err);
  }
  d.epoll_descriptor = ep;
  d.wake_descriptor = wake;
  d.started = true;
  return {};
}

core::expected<void> runner::stop() {
  auto& d = *impl_;
  std::unique_lock lock(d.mutex);
  if (!d.started) return fail(runner_error::kind::not_started);
  d.started = false;
  d.idle_cv.notify_all();
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(d.wake_descriptor, &one, sizeof one);
  d.stop_cv.wait(lock, [&] { return d.active_runs == 0; });

  // One operation at a time, so that ending them needs no memory; their
  // completions may release more descriptors and wake more operations.
  // Posting is refused from here on.
  d.socket_timers.clear();
  for (;;) {
    process_operation* process = nullptr;
    socket_operation* socket = nullptr;
    core::error error;
    if (!d.ready.empty()) {
      impl::task t = std::move(d.ready.front());
      d.ready.pop_front();
      if (t.what == impl::task::kind::descriptor) {
        t.owner->busy = false;
        continue;
      }
      process = t.process;
      socket = t.socket;
      error = t.what == impl::task::kind::process ? stopped_error() : std::move(t.error);
    } else if (d.retry_process) {
      process = static_cast<process_operation*>(d.retry_process);
      d.retry_process = process->retry_next_;
      process->retry_next_ = nullptr;
      error = stopped_error();
    } else if (d.retry_finish) {
      socket = static_cast<socket_operation*>(d.retry_finish);
      d.retry_finish = socket->retry_next_;
      socket->retry_next_ = nullptr;
      error = std::move(socket->error_to_complete_);
    } else if (d.delayed_first) {
      process = d.delayed_first;
      d.unlink_delayed(process);
      // A wake-up from now on must not queue it again.
      process->status_ = process_operation::status::idle;
      error = stopped_error();
    } else {
      for (auto& [id, e] : d.by_id) {
        for (auto& list : e->pending) {
          if (list.empty()) continue;
          socket = list.front();
          list.erase(list.begin());
          break;
        }
        if (socket) break;
      }
      if (!socket) break;
      error = stopped_error();
    }
    lock.unlock();
    if (socket) {
      socket->has_deadline_ = false;
      impl::finish_socket(socket, std::move(error));
    } else {
      impl::finish_process(process, std::move(error));
    }
    lock.lock();
  }
  ::close(d.wake_descriptor);
  ::close(d.epoll_descriptor);
  d.wake_descriptor = -1;
  d.epoll_descriptor = -1;
  return {};
}

core::expected<void> runner::run() {
  auto& d = *impl_;
  std::unique_lock lock(d.mutex);
  if (!d.started) return fail(runner_error::kind::not_started);
  // The count of running turns, which `stop` waits on, and the thread's
  // turn are put back on every way out of the turn.
  struct turn_guard {
    impl& d;
    std::unique_lock<std::mutex>& lock;
    impl* outer = std::exchange(impl::current_turn(), &d);
    explicit turn_guard(impl& i, std::unique_lock<std::mutex>& l) : d(i), lock(l) { ++d.active_runs; }
    turn_guard(const turn_guard&) = delete;
    turn_guard& operator=(const turn_guard&) = delete;
    ~turn_guard() {
      if (!lock.owns_lock()) lock.lock();
      impl::current_turn() = outer;
      if (d.idle > 0) d.idle_cv.notify_one();
      if (--d.active_runs == 0) d.stop_cv.notify_all();
    }
  } guard(d, lock);
  const auto end = clock_type::now() + d.turn_length;
  core::error failure;
  // Nothing below throws (a step's exceptions are its operation's error, the
  // bookkeeping falls back where memory runs out); should anything still,
  // the turn ends with a failure instead of ending the process.
  try {
    d.turn(lock, end, failure);
  } catch (...) {
    failure = out_of_memory();
  }
  if (failure.is_empty()) return {};
  return failure;
}

void runner::impl::turn(std::unique_lock<std::mutex>& lock, clock_type::time_point end, core::error& failure) {
  auto& d = *this;
  while (d.started) {
    if ((d.retry_process || d.retry_finish) && d.run_retry(lock)) continue;
    if (!d.ready.empty()) {
      auto t = std::move(d.ready.front());
      d.ready.pop_front();
      if (t.what == impl::task::kind::process) {
        t.process->status_ = process_operation::status::running;
        t.process->wake_pending_ = false;
      }
      d.execute(t, lock);
      continue;
    }
    const auto now = clock_type::now();
    if (now >= end) break;
    if (!d.polling) {
      d.polling = true;
      d.poll_deadline = d.earliest(end);
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(d.poll_deadline - now).count();
      if (wait < 0) wait = 0;
      lock.unlock();
      epoll_event events[128];
      int count = ::epoll_wait(d.epoll_descriptor, events, 128, static_cast<int>(wait));
      int err = errno;
      lock.lock();
      d.polling = false;
      if (count < 0 && err != EINTR) {
        failure = fail(runner_error::kind::epoll_wait, err);
        break;
      }
      if (count > 0) d.collect_events(events, count);
      d.expire_timers(clock_type::now());
      // Others run the collected work and one of them takes over the polling.
      if (d.idle > 0) {
        if (d.ready.size() > 1) {
          d.idle_cv.notify_all();
        } else {
          d.idle_cv.notify_one();
        }
      }
      continue;
    }
    ++d.idle;
    d.idle_cv.wait_until(lock, end);
    --d.idle;
  }
}

core::expected<void> runner::register_socket_descriptor(int descriptor) {
  auto& d = *impl_;
  std::lock_guard lock(d.mutex);
  if (!d.started) return fail(runner_error::kind::not_started);
  if (d.by_descriptor.count(descriptor)) return fail(runner_error::kind::descriptor_already_registered);
  std::shared_ptr<impl::entry> e;
  try {
    e = std::make_shared<impl::entry>();
  } catch (...) {
    return out_of_memory();
  }
  e->descriptor = descriptor;
  e->id = d.next_id++;
  epoll_event ev{};
  ev.events = EPOLLONESHOT;
  ev.data.u64 = e->id;
  if (::epoll_ctl(d.epoll_descriptor, EPOLL_CTL_ADD, descriptor, &ev) != 0) {
    return fail(runner_error::kind::epoll_control, errno);
  }
  try {
    d.by_id.emplace(e->id, e);
    d.by_descriptor.emplace(descriptor, e);
  } catch (...) {
    d.by_id.erase(e->id);
    ::epoll_ctl(d.epoll_descriptor, EPOLL_CTL_DEL, descriptor, nullptr);
    return out_of_memory();
  }
  return {};
}

core::expected<void> runner::remove_socket_descriptor(int descriptor, core::error reason) {
  auto& d = *impl_;
  std::lock_guard lock(d.mutex);
  auto found = d.by_descriptor.find(descriptor);
  if (found == d.by_descriptor.end()) return fail(runner_error::kind::descriptor_not_registered);
  auto e = found->second;
  d.by_descriptor.erase(found);
  d.by_id.erase(e->id);
  e->removed = true;
  e->reason = copy_error(reason);
  if (d.epoll_descriptor >= 0) ::epoll_ctl(d.epoll_descriptor, EPOLL_CTL_DEL, descriptor, nullptr);
  for (auto& list : e->pending) {
    for (auto* op : list) {
      d.erase_timer(op);
      d.queue_finish(op, copy_error(reason));
    }
    list.clear();
  }
  return {};
}

core::expected<void> runner::post_operation(process_operation* op) {
  auto& d = *impl_;
  if (!op) return fail(runner_error::kind::null_operation);
  std::lock_guard lock(d.mutex);
  if (!d.started) return fail(runner_error::kind::not_started);
  try {
    d.push(impl::task{impl::task::kind::process, op, nullptr, nullptr, 0, {}});
  } catch (...) {
    return out_of_memory();
  }
  op->runner_ = this;
  op->status_ = process_operation::status::queued;
  return {};
}

core::expected<void> runner::post_delayed_operation(timeout delay, process_operation* op) {
  auto& d = *impl_;
  if (!op) return fail(runner_error::kind::null_operation);
  std::lock_guard lock(d.mutex);
  if (!d.started) return fail(runner_error::kind::not_started);
  op->runner_ = this;
  d.insert_delayed(op, impl::due_after(delay.get_milliseconds()));
  return {};
}

core::expected<void> runner::post_operation(int descriptor, timeout limit, socket_operation* op) {
  auto& d = *impl_;
  if (!op) return fail(runner_error::kind::null_operation);
  std::lock_guard lock(d.mutex);
  if (!d.started) return fail(runner_error::kind::not_started);
  auto found = d.by_descriptor.find(descriptor);
  if (found == d.by_descriptor.end()) return fail(runner_error::kind::descriptor_not_registered);
  auto& e = *found->second;
  op->entry_id_ = e.id;
  op->in_flight_ = false;
  op->timed_out_ = false;
  op->has_deadline_ = false;
  const bool with_deadline = !limit.is_infinite();
  try {
    if (with_deadline) {
      op->deadline_ = clock_type::now() + limit.get_duration();
      d.socket_timers.insert({op->deadline_, op});
      op->has_deadline_ = true;
    }
    e.pending[static_cast<int>(op->get_event_type())].push_back(op);
  } catch (...) {
    d.erase_timer(op);
    return out_of_memory();
  }
  if (with_deadline) d.interrupt_poll_if_later(op->deadline_);
  d.arm(e);
  return {};
}

void runner::wake_up(process_operation* op) noexcept {
  auto& d = *impl_;
  std::lock_guard lock(d.mutex);
  switch (op->status_) {
    case process_operation::status::sleeping:
      d.unlink_delayed(op);
      op->status_ = process_operation::status::queued;
      d.queue_process(op);
      break;
    case process_operation::status::running:
      op->wake_pending_ = true;
      break;
    default:
      break;
  }
}

}  // namespace velk::io::v6::context
