#include "app/chamada/ritmo.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <new>

namespace tovra::app::chamada {

namespace {

using std::chrono::milliseconds;

// The processors are looked at once per window; a window much longer than
// this (no refusal meanwhile) starts the pace again from nothing.
constexpr milliseconds janela{100};
constexpr milliseconds primeiro_atraso{25};
constexpr milliseconds maior_atraso{400};
constexpr milliseconds passo_abaixo{10};
constexpr double saturada = 0.95;
constexpr double com_folga = 0.8;
constexpr int janelas_antes_do_ritmo = 10;
// The threads that refused waited for a processor at least as long as they
// ran on one.
constexpr double espera_saturada = 1.0;

std::int64_t nanos(std::chrono::steady_clock::time_point t) noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::int64_t tempo_do_processo() noexcept {
  timespec t{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What one window began with.
struct amostra {
  std::int64_t inicio = 0;
  std::int64_t processo = 0;
  tempos_processadores processadores;
  bool com_processadores = false;
};

// The bytes of the file at `caminho` into `destino`, up to its end or to
// `tamanho`; how many, or -1 when it does not open.
std::ptrdiff_t ler_arquivo(const char* caminho, char* destino, std::size_t tamanho) noexcept {
  const int fd = ::open(caminho, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t lidos = 0;
  while (lidos < tamanho) {
    const ssize_t n = ::read(fd, destino + lidos, tamanho - lidos);
    if (n <= 0) break;
    lidos += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return static_cast<std::ptrdiff_t>(lidos);
}

// The calling thread's times on a processor and waiting for one; false
// where the kernel keeps none.
bool tempos_desta_thread(std::int64_t& execucao, std::int64_t& espera) noexcept {
  char texto[128];
  const auto n = ler_arquivo("/proc/thread-self/schedstat", texto, sizeof(texto));
  return n > 0 && static_cast<std::size_t>(n) < sizeof(texto) &&
         ler_tempos_da_thread(std::string_view(texto, static_cast<std::size_t>(n)), execucao, espera);
}

class amostrador {
 public:
  // Adds what the calling thread ran and waited since it last did, at most
  // once a window per thread.
  void contar_thread(std::int64_t agora) noexcept {
    struct vista {
      std::int64_t quando = 0;
      std::int64_t execucao = -1;
      std::int64_t espera = -1;
    };
    thread_local vista anterior;
    if (agora - anterior.quando < nanos_janela()) return;
    vista nova{agora, -1, -1};
    if (tempos_desta_thread(nova.execucao, nova.espera) && anterior.execucao >= 0 &&
        agora - anterior.quando <= 10 * nanos_janela() && nova.execucao >= anterior.execucao &&
        nova.espera >= anterior.espera) {
      execucao_.fetch_add(nova.execucao - anterior.execucao, std::memory_order_relaxed);
      espera_.fetch_add(nova.espera - anterior.espera, std::memory_order_relaxed);
    }
    anterior = nova;
  }

  // Ends the window that began at `anterior_` and begins the next.
  void amostrar(std::int64_t agora) noexcept {
    amostra nova;
    nova.inicio = agora;
    nova.processo = tempo_do_processo();
    const std::size_t cpus = ler_processadores(nova);
    const auto execucao = static_cast<double>(execucao_.exchange(0, std::memory_order_relaxed));
    const auto espera = static_cast<double>(espera_.exchange(0, std::memory_order_relaxed));
    const bool seguida = anterior_.inicio != 0 && agora - anterior_.inicio <= 10 * nanos_janela();
    milliseconds atraso{0};
    if (seguida && cpus > 0 && agora > anterior_.inicio) {
      const double oferecido = static_cast<double>(agora - anterior_.inicio) * static_cast<double>(cpus);
      double ocupada = static_cast<double>(nova.processo - anterior_.processo) / oferecido;
      if (nova.com_processadores && anterior_.com_processadores &&
          nova.processadores.total > anterior_.processadores.total) {
        const auto total = nova.processadores.total - anterior_.processadores.total;
        const auto ocioso = std::min(total, nova.processadores.ocioso - anterior_.processadores.ocioso);
        ocupada = std::max(ocupada, 1.0 - static_cast<double>(ocioso) / static_cast<double>(total));
      }
      atraso = ritmo_.apos_janela(ocupada, execucao > 0 ? espera / execucao : 0);
    } else {
      ritmo_ = ritmo();
    }
    atraso_ms.store(atraso.count(), std::memory_order_relaxed);
    anterior_ = nova;
    proxima.store(agora + nanos_janela(), std::memory_order_relaxed);
  }

  std::mutex mutex;
  std::atomic<std::int64_t> proxima{0};
  std::atomic<std::int64_t> atraso_ms{0};

 private:
  static constexpr std::int64_t nanos_janela() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(janela).count();
  }

  // The processors the process may use now, and their times into `a`.
  std::size_t ler_processadores(amostra& a) noexcept {
    cpu_set_t conjunto;
    CPU_ZERO(&conjunto);
    if (::sched_getaffinity(0, sizeof(conjunto), &conjunto) != 0) return 0;
    try {
      cpus_.clear();
      for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &conjunto)) cpus_.push_back(i);
      if (texto_.empty()) texto_.resize(1 << 16);
    } catch (const std::bad_alloc&) {
      return static_cast<std::size_t>(CPU_COUNT(&conjunto));
    }
    const auto lidos = ler_arquivo("/proc/stat", texto_.data(), texto_.size());
    a.com_processadores =
        lidos >= 0 && static_cast<std::size_t>(lidos) < texto_.size() &&
        ler_tempos(std::string_view(texto_.data(), static_cast<std::size_t>(lidos)), cpus_, a.processadores);
    return cpus_.size();
  }

  std::atomic<std::int64_t> execucao_{0};
  std::atomic<std::int64_t> espera_{0};
  amostra anterior_;
  ritmo ritmo_;
  std::vector<int> cpus_;
  std::vector<char> texto_;
};

amostrador& o_amostrador() {
  // Never destroyed: a refusal may still ask while the process ends.
  static auto* const instancia = new amostrador();
  return *instancia;
}

}  // namespace

milliseconds ritmo::apos_janela(double ocupada, double espera_por_execucao) noexcept {
  if (ocupada >= saturada || espera_por_execucao >= espera_saturada) {
    saturadas_ = std::min(saturadas_ + 1, janelas_antes_do_ritmo);
    if (atraso_.count() > 0) {
      atraso_ = std::min(maior_atraso, atraso_ * 2);
    } else if (saturadas_ == janelas_antes_do_ritmo) {
      atraso_ = primeiro_atraso;
    }
    return atraso_;
  }
  saturadas_ = 0;
  // Down slowly: a pace let go at once brings the storm straight back.
  if (ocupada < com_folga) atraso_ = std::max(milliseconds(0), atraso_ - std::max(passo_abaixo, atraso_ / 8));
  return atraso_;
}

bool ler_tempos(std::string_view texto, const std::vector<int>& cpus, tempos_processadores& tempos) noexcept {
  tempos = {};
  std::size_t achados = 0;
  while (!texto.empty()) {
    const auto fim = texto.find('\n');
    std::string_view linha = texto.substr(0, fim);
    texto = fim == std::string_view::npos ? std::string_view() : texto.substr(fim + 1);
    if (linha.size() < 4 || linha.substr(0, 3) != "cpu" || linha[3] < '0' || linha[3] > '9') continue;
    int cpu = -1;
    const char* p = linha.data() + 3;
    const char* const ate = linha.data() + linha.size();
    auto r = std::from_chars(p, ate, cpu);
    if (r.ec != std::errc() || std::find(cpus.begin(), cpus.end(), cpu) == cpus.end()) continue;
    // user nice system idle iowait irq softirq steal; the guests' time is
    // inside user's already.
    std::uint64_t campos[8] = {};
    p = r.ptr;
    for (auto& campo : campos) {
      while (p < ate && *p == ' ') ++p;
      r = std::from_chars(p, ate, campo);
      if (r.ec != std::errc()) return false;
      p = r.ptr;
    }
    for (const auto campo : campos) tempos.total += campo;
    tempos.ocioso += campos[3] + campos[4];
    ++achados;
  }
  return achados == cpus.size() && achados > 0;
}

bool ler_tempos_da_thread(std::string_view texto, std::int64_t& execucao, std::int64_t& espera) noexcept {
  const char* const ate = texto.data() + texto.size();
  auto r = std::from_chars(texto.data(), ate, execucao);
  if (r.ec != std::errc() || r.ptr == ate || *r.ptr != ' ') return false;
  r = std::from_chars(r.ptr + 1, ate, espera);
  return r.ec == std::errc() && execucao >= 0 && espera >= 0 && (r.ptr == ate || *r.ptr == ' ' || *r.ptr == '\n');
}

milliseconds espalhar(milliseconds ritmo, std::uint64_t& semente) noexcept {
  if (ritmo.count() <= 0) return milliseconds(0);
  // xorshift64: cheap, and even enough for a delay.
  semente ^= semente << 13;
  semente ^= semente >> 7;
  semente ^= semente << 17;
  const auto faixa = static_cast<std::uint64_t>(ritmo.count()) + 1;
  return ritmo / 2 + milliseconds(static_cast<std::int64_t>(semente % faixa));
}

milliseconds atraso_de_recusa() noexcept {
  auto& a = o_amostrador();
  const std::int64_t agora = nanos(std::chrono::steady_clock::now());
  a.contar_thread(agora);
  if (agora >= a.proxima.load(std::memory_order_relaxed)) {
    std::unique_lock<std::mutex> trava(a.mutex, std::try_to_lock);
    if (trava.owns_lock() && agora >= a.proxima.load(std::memory_order_relaxed)) a.amostrar(agora);
  }
  thread_local std::uint64_t semente = static_cast<std::uint64_t>(agora) | 1;
  return espalhar(milliseconds(a.atraso_ms.load(std::memory_order_relaxed)), semente);
}

}  // namespace tovra::app::chamada
