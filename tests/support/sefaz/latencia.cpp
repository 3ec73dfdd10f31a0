// The services' latencies: the delays drawn for each request, the silent
// services that hold their requests, and the waits, which watch the client's
// socket so that a request whose client gave up is let go.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/sefaz/estado.h"

namespace tovra::test::sefaz {

namespace {

using std::chrono::milliseconds;

std::optional<long long> inteiro(const std::string& s) {
  long long v = 0;
  const auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (erro != std::errc() || fim != s.data() + s.size() || v < 0 || v > 24LL * 3600 * 1000) return std::nullopt;
  return v;
}

std::optional<double> real(const std::string& s) {
  if (s.empty() || s.size() > 20) return std::nullopt;
  std::size_t lidos = 0;
  double v = 0;
  try {
    v = std::stod(s, &lidos);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (lidos != s.size() || !std::isfinite(v) || v < 0 || v > 10) return std::nullopt;
  return v;
}

std::vector<std::string> partes(const std::string& s, char separador) {
  std::vector<std::string> r(1);
  for (char c : s) {
    if (c == separador)
      r.emplace_back();
    else
      r.back() += c;
  }
  return r;
}

std::optional<servico> servico_de(const std::string& nome) {
  const std::pair<const char*, servico> nomes[] = {{"autorizacao", servico::autorizacao},
                                                   {"ret_autorizacao", servico::ret_autorizacao},
                                                   {"evento", servico::evento},
                                                   {"inutilizacao", servico::inutilizacao},
                                                   {"consulta", servico::consulta}};
  for (const auto& [n, s] : nomes)
    if (nome == n) return s;
  return std::nullopt;
}

std::optional<latencia> latencia_de_texto(const std::string& texto) {
  if (texto == "silent") return latencia::silencio();
  const auto p = partes(texto, ':');
  if (p.size() == 1) {
    const auto ms = inteiro(p[0]);
    if (!ms) return std::nullopt;
    return latencia::fixa(milliseconds(*ms));
  }
  if (p.size() == 3 && p[0] == "uniform") {
    const auto min = inteiro(p[1]), max = inteiro(p[2]);
    if (!min || !max || *min > *max) return std::nullopt;
    return latencia::uniforme(milliseconds(*min), milliseconds(*max));
  }
  if (p.size() == 3 && p[0] == "lognormal") {
    const auto mediana = inteiro(p[1]);
    const auto sigma = real(p[2]);
    if (!mediana || !sigma) return std::nullopt;
    return latencia::log_normal(milliseconds(*mediana), *sigma);
  }
  return std::nullopt;
}

bool prefixo_valido(const std::string& p) {
  return p.size() == 3 && p[0] == '/' && std::isupper(static_cast<unsigned char>(p[1])) &&
         std::isupper(static_cast<unsigned char>(p[2]));
}

}  // namespace

milliseconds sortear(const latencia& l, std::mt19937_64& gerador) {
  switch (l.t) {
    case latencia::tipo::fixa:
      return l.valor;
    case latencia::tipo::uniforme:
      return milliseconds(std::uniform_int_distribution<long long>(l.valor.count(), l.maximo.count())(gerador));
    case latencia::tipo::log_normal: {
      if (l.valor.count() <= 0) return milliseconds(0);
      std::lognormal_distribution<double> d(std::log(static_cast<double>(l.valor.count())), l.sigma);
      return milliseconds(std::llround(std::min(d(gerador), 24.0 * 3600 * 1000)));
    }
    case latencia::tipo::silencio:
      break;
  }
  return milliseconds(0);
}

std::optional<regra_latencia> ler_regra_latencia(const std::string& texto) {
  const auto igual = texto.find('=');
  if (igual == std::string::npos) return std::nullopt;
  const std::string onde = texto.substr(0, igual);
  regra_latencia r;
  const auto l = latencia_de_texto(texto.substr(igual + 1));
  if (!l) return std::nullopt;
  r.latencia = *l;
  if (onde == "*") return r;
  const auto barra = onde.find('/');
  const std::string nome = onde.substr(0, barra);
  if (!nome.empty()) {
    r.servico = servico_de(nome);
    if (!r.servico) return std::nullopt;
  }
  if (barra != std::string::npos) {
    const std::string prefixo = onde.substr(barra);
    if (prefixo == "/")
      r.prefixo = std::string();
    else if (prefixo_valido(prefixo))
      r.prefixo = prefixo;
    else
      return std::nullopt;
  } else if (nome.empty()) {
    return std::nullopt;
  }
  return r;
}

sefaz_double::estado::sinal::sinal() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "sefaz double: eventfd");
}

sefaz_double::estado::sinal::~sinal() { ::close(fd); }

void sefaz_double::estado::despertar() {
  auto antigo = std::exchange(despertador, std::make_shared<sinal>());
  const std::uint64_t um = 1;
  (void)!::write(antigo->fd, &um, sizeof um);
}

const latencia* sefaz_double::estado::latencia_de(servico s, const std::string& prefixo) const {
  for (auto it = latencias.rbegin(); it != latencias.rend(); ++it) {
    if (it->servico && *it->servico != s) continue;
    if (it->prefixo && *it->prefixo != prefixo) continue;
    return &it->latencia;
  }
  return nullptr;
}

auto sefaz_double::estado::esperar(int fd, std::optional<std::chrono::steady_clock::time_point> ate,
                                   const std::function<bool()>& liberada, bool de_requisicao) -> fim_espera {
  struct contagem {
    estado& e;
    int& em_espera;
    int* maximo;
    contagem(estado& e, bool de_requisicao)
        : e(e),
          em_espera(de_requisicao ? e.em_espera : e.handshakes_em_espera),
          maximo(de_requisicao ? &e.maximo_em_espera : nullptr) {
      std::lock_guard<std::mutex> lock(e.mutex);
      ++em_espera;
      if (maximo != nullptr) *maximo = std::max(*maximo, em_espera);
    }
    ~contagem() {
      std::lock_guard<std::mutex> lock(e.mutex);
      --em_espera;
    }
  } conta(*this, de_requisicao);
  for (;;) {
    std::shared_ptr<sinal> s;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (parando) return fim_espera::parando;
      if (liberada()) return fim_espera::liberada;
      s = despertador;
    }
    int prazo_ms = -1;
    if (ate) {
      const auto resta = *ate - std::chrono::steady_clock::now();
      if (resta <= std::chrono::steady_clock::duration::zero()) return fim_espera::prazo;
      prazo_ms = static_cast<int>(std::chrono::ceil<milliseconds>(resta).count());
    }
    // Only the peer's close or reset, not its bytes, end the wait: a
    // client's TLS alert before its FIN would otherwise wake it at once
    // again and again.
    pollfd p[2] = {{s->fd, POLLIN, 0}, {fd, POLLRDHUP, 0}};
    const int n = ::poll(p, fd >= 0 ? 2 : 1, prazo_ms);
    if (n > 0 && fd >= 0 && (p[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return fim_espera::cliente_saiu;
  }
}

void sefaz_double::definir_latencia(regra_latencia r) {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->latencias.push_back(std::move(r));
  estado_->despertar();
}

void sefaz_double::limpar_latencias() {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->latencias.clear();
  estado_->despertar();
}

void sefaz_double::falar() {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  auto& l = estado_->latencias;
  l.erase(std::remove_if(l.begin(), l.end(),
                         [](const regra_latencia& r) { return r.latencia.t == latencia::tipo::silencio; }),
          l.end());
  estado_->despertar();
}

int sefaz_double::silenciadas() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->silenciadas;
}

int sefaz_double::em_espera() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->em_espera;
}

int sefaz_double::maximo_em_espera() const {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  return estado_->maximo_em_espera;
}

void sefaz_double::reiniciar_maximo_em_espera() {
  std::lock_guard<std::mutex> lock(estado_->mutex);
  estado_->maximo_em_espera = estado_->em_espera;
}

}  // namespace tovra::test::sefaz
