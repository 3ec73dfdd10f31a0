#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tovra::app::chamada {

// The pace of the refusals at the door. A refusal costs a fraction of an
// authorisation, but clients that call again as soon as they are refused
// can ask for more of them than the processors have beside the admitted
// work: the calls that wait for a receiving thread then wait behind the
// refusals, another state's and the health check among them. While the
// processors the server may use are saturated, a refusal is answered after
// a delay, which holds nothing (no thread, no place of the calls) and slows
// the clients that retry at once to what the processors allow.

// The delay of a refusal answered now; zero while the processors have
// room. Cheap enough for every refusal: the processors are looked at once
// per window, by the refusal that finds the window over, and each thread
// that refuses reads its own waits for a processor at most once a window.
// The delay is the pace spread (see `espalhar`).
std::chrono::milliseconds atraso_de_recusa() noexcept;

// The pace `ritmo` spread evenly over half to one and a half times it, from
// the caller's `semente` (never zero), which it moves on: clients refused
// together and answered after the same delay would all call again together,
// so that the load comes in waves, and a call of another state arriving
// with one waits behind it.
std::chrono::milliseconds espalhar(std::chrono::milliseconds ritmo, std::uint64_t& semente) noexcept;

// The pace, window after window. `apos_janela` takes how busy the
// processors the process may use were in the window (0 to 1: the larger of
// the process's own processor time over what they offer and their time busy
// with anything, the host's other programs included) and how long the
// threads that refused waited for a processor over the time they ran on one
// (0 when unknown); a window in which they waited longer than they ran is a
// saturated one, whatever idle time the processors show (many threads of
// the host's programs waking together leave processors idle between their
// bursts). It gives the delay from then on: none until they have been
// saturated (0.95 and above) for a second, so that a burst is answered at once and a server merely
// busy (a storm its processors still keep up with runs them at about 0.9)
// is not paced; then it begins at 25 ms and doubles while they stay
// saturated, up to 400 ms, is kept while they are busy, and comes down by an
// eighth (10 ms at least) a window once they have room (below 0.8).
class ritmo {
 public:
  std::chrono::milliseconds apos_janela(double ocupada, double espera_por_execucao = 0) noexcept;
  std::chrono::milliseconds atraso() const noexcept { return atraso_; }

 private:
  std::chrono::milliseconds atraso_{0};
  int saturadas_ = 0;
};

// The idle and total time of the processors `cpus` in a text of the form
// of /proc/stat, in clock ticks; false when a line of them is missing or
// does not read.
struct tempos_processadores {
  std::uint64_t ocioso = 0;
  std::uint64_t total = 0;
};
bool ler_tempos(std::string_view texto, const std::vector<int>& cpus, tempos_processadores& tempos) noexcept;

// A thread's time on a processor and waiting for one, in nanoseconds, from
// a text of the form of /proc/thread-self/schedstat; false when it does not
// read.
bool ler_tempos_da_thread(std::string_view texto, std::int64_t& execucao, std::int64_t& espera) noexcept;

}  // namespace tovra::app::chamada
