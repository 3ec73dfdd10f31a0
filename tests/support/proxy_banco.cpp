#include "support/proxy_banco.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovra::test {

namespace {

constexpr unsigned char com_query = 0x03;
constexpr unsigned char com_stmt_prepare = 0x16;
constexpr unsigned char com_stmt_execute = 0x17;
constexpr unsigned char com_stmt_close = 0x19;

int conectar(const std::string& host, unsigned int porta) {
  addrinfo dica{};
  dica.ai_family = AF_INET;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(porta).c_str(), &dica, &lista) != 0 || lista == nullptr) return -1;
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s >= 0 && ::connect(s, lista->ai_addr, lista->ai_addrlen) != 0) {
    ::close(s);
    ::freeaddrinfo(lista);
    return -1;
  }
  ::freeaddrinfo(lista);
  return s;
}

bool enviar_tudo(int s, const unsigned char* dados, std::size_t tamanho) {
  while (tamanho > 0) {
    const ssize_t n = ::send(s, dados, tamanho, MSG_NOSIGNAL);
    if (n <= 0) return false;
    dados += n;
    tamanho -= static_cast<std::size_t>(n);
  }
  return true;
}

// A client packet: 3 bytes of length, a sequence byte, the payload.
std::size_t tamanho_pacote(const std::vector<unsigned char>& b) {
  if (b.size() < 4) return 0;
  const std::size_t corpo = b[0] | (std::size_t{b[1]} << 8) | (std::size_t{b[2]} << 16);
  return b.size() >= 4 + corpo ? 4 + corpo : 0;
}

bool e_commit(const unsigned char* pacote, std::size_t tamanho) {
  if (tamanho < 5 || pacote[4] != com_query) return false;
  const std::string_view texto(reinterpret_cast<const char*>(pacote + 5), tamanho - 5);
  constexpr std::string_view commit = "COMMIT";
  return texto.size() == commit.size() && std::equal(texto.begin(), texto.end(), commit.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

// A statement id, as the protocol writes it (4 bytes, little endian).
std::uint32_t id_comando(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Reads from the server until one whole packet (the first of its answer)
// has arrived; what was read goes on to `cliente` unless it is -1.
std::vector<unsigned char> ler_resposta(int servidor, int cliente) {
  std::vector<unsigned char> recebido;
  unsigned char bloco[4096];
  while (tamanho_pacote(recebido) == 0) {
    pollfd p{servidor, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = ::recv(servidor, bloco, sizeof bloco, 0);
    if (n <= 0) break;
    if (cliente >= 0 && !enviar_tudo(cliente, bloco, static_cast<std::size_t>(n))) break;
    recebido.insert(recebido.end(), bloco, bloco + n);
  }
  return recebido;
}

}  // namespace

proxy_banco::proxy_banco(std::string host, unsigned int porta, bool mysql)
    : host_(std::move(host)), porta_servidor_(porta), mysql_(mysql) {
  if (::pipe2(parada_, O_CLOEXEC) != 0) throw std::runtime_error("proxy_banco: pipe");
  escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tamanho = sizeof a;
  if (escuta_ < 0 || ::bind(escuta_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(escuta_, 16) != 0 || ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0) {
    throw std::runtime_error(std::string("proxy_banco: listen: ") + std::strerror(errno));
  }
  porta_ = ntohs(a.sin_port);
  aceitador_ = std::thread([this] { aceitar(); });
}

proxy_banco::~proxy_banco() {
  const char c = 0;
  [[maybe_unused]] const auto n = ::write(parada_[1], &c, 1);
  aceitador_.join();
  for (auto& t : sessoes_) t.join();
  for (auto& e : estados_) {
    ::close(e->aviso[0]);
    ::close(e->aviso[1]);
  }
  ::close(escuta_);
  ::close(parada_[0]);
  ::close(parada_[1]);
}

void proxy_banco::aceitar() {
  for (;;) {
    pollfd p[2] = {{escuta_, POLLIN, 0}, {parada_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents != 0) return;
    if ((p[0].revents & POLLIN) == 0) continue;
    const int cliente = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
    if (cliente < 0) continue;
    if (std::chrono::steady_clock::now().time_since_epoch().count() < recusar_ate_) {
      const linger agora{1, 0};
      (void)::setsockopt(cliente, SOL_SOCKET, SO_LINGER, &agora, sizeof agora);
      ::close(cliente);
      continue;
    }
    const int servidor = conectar(host_, porta_servidor_);
    if (servidor < 0) {
      ::close(cliente);
      continue;
    }
    auto estado = std::make_unique<sessao>();
    if (::pipe2(estado->aviso, O_CLOEXEC) != 0) {
      ::close(cliente);
      ::close(servidor);
      continue;
    }
    std::lock_guard<std::mutex> g(trava_);
    const std::size_t indice = sessoes_.size();
    sessao& s = *estado;
    estados_.push_back(std::move(estado));
    sessoes_.emplace_back([this, cliente, servidor, indice, &s] { repassar(cliente, servidor, indice, s); });
  }
}

std::vector<proxy_banco::sessao*> proxy_banco::marcar_reinicio() {
  std::vector<sessao*> alvo;
  std::lock_guard<std::mutex> g(trava_);
  reiniciar_ate_ = estados_.size();
  for (std::size_t i = 0; i < estados_.size(); ++i) {
    sessao* e = estados_[i].get();
    // A frozen session is held as it is.
    if (e->encerrada || i < congeladas_) continue;
    alvo.push_back(e);
    const char c = 0;
    [[maybe_unused]] const auto n = ::write(e->aviso[1], &c, 1);
  }
  return alvo;
}

void proxy_banco::reiniciar_sessoes() {
  for (sessao* s : marcar_reinicio()) {
    for (int i = 0; i < 10000 && !s->encerrada; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void proxy_banco::reiniciar_depois_de(std::string trecho, std::chrono::milliseconds recusa) {
  std::lock_guard<std::mutex> g(trava_);
  trecho_ = std::move(trecho);
  recusa_ = recusa;
  reinicio_armado_ = true;
}

bool proxy_banco::tomar(std::atomic<bool>& armado, const std::string& trecho, const std::string& texto) {
  if (!armado) return false;
  std::lock_guard<std::mutex> g(trava_);
  if (!armado || texto.find(trecho) == std::string::npos) return false;
  armado = false;
  return true;
}

bool proxy_banco::disparar(const std::string& texto) { return tomar(reinicio_armado_, trecho_, texto); }

void proxy_banco::cortar_no_proximo(std::string trecho) {
  std::lock_guard<std::mutex> g(trava_);
  trecho_corte_ = std::move(trecho);
  corte_armado_ = true;
}

bool proxy_banco::cortar_texto(const std::string& texto) { return tomar(corte_armado_, trecho_corte_, texto); }

std::size_t proxy_banco::sessoes() {
  std::lock_guard<std::mutex> g(trava_);
  return sessoes_.size();
}

void proxy_banco::congelar_sessoes() {
  std::lock_guard<std::mutex> g(trava_);
  congeladas_ = sessoes_.size();
}

void proxy_banco::reter(int cliente, int servidor, bool retida) {
  // Nothing is read from a frozen session, so a socket with something
  // waiting stays readable: it is watched until the first sign only.
  while (!retida) {
    pollfd p[3] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}, {parada_[0], POLLIN, 0}};
    if (::poll(p, 3, -1) < 0 && errno != EINTR) return;
    if (p[2].revents != 0) return;
    retida = p[0].revents != 0 || p[1].revents != 0;
  }
  ++retidas_;
  pollfd parada{parada_[0], POLLIN, 0};
  while (::poll(&parada, 1, -1) < 0 && errno == EINTR) {
  }
}

// Server bytes go to the client as they come; client bytes go on whole
// packet by packet, so that an armed relay sees each COMMIT or statement it
// is to cut before the server does, and each statement it is to reset the
// sessions after. The texts of the statements prepared on the session are
// kept by id, so that a run of one is known by its text.
void proxy_banco::repassar(int cliente, int servidor, std::size_t indice, sessao& estado) {
  std::vector<unsigned char> pendente;
  std::unordered_map<std::uint32_t, std::string> preparados;
  unsigned char bloco[16384];
  bool reiniciar = false;
  for (bool aberta = true; aberta;) {
    pollfd p[4] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}, {parada_[0], POLLIN, 0}, {estado.aviso[0], POLLIN, 0}};
    if (::poll(p, 4, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[2].revents != 0) break;
    if (indice < reiniciar_ate_) {
      reiniciar = true;
      break;
    }
    if (indice < congeladas_) {
      reter(cliente, servidor, p[0].revents != 0 || p[1].revents != 0);
      break;
    }
    if (p[1].revents != 0) {
      const ssize_t n = ::recv(servidor, bloco, sizeof bloco, 0);
      if (n <= 0 || !enviar_tudo(cliente, bloco, static_cast<std::size_t>(n))) break;
    }
    if (p[0].revents != 0) {
      const ssize_t n = ::recv(cliente, bloco, sizeof bloco, 0);
      if (n <= 0) break;
      if (!mysql_) {
        if (!enviar_tudo(servidor, bloco, static_cast<std::size_t>(n))) break;
        continue;
      }
      pendente.insert(pendente.end(), bloco, bloco + n);
      for (std::size_t t; aberta && (t = tamanho_pacote(pendente)) != 0;) {
        const unsigned char comando = t > 4 ? pendente[4] : 0;
        std::string texto;
        if (comando == com_query || comando == com_stmt_prepare) {
          texto.assign(reinterpret_cast<const char*>(pendente.data() + 5), t - 5);
        } else if (comando == com_stmt_execute && t >= 9) {
          const auto it = preparados.find(id_comando(pendente.data() + 5));
          if (it != preparados.end()) texto = it->second;
        } else if (comando == com_stmt_close && t >= 9) {
          preparados.erase(id_comando(pendente.data() + 5));
        }
        const bool executa = comando != com_stmt_prepare && !texto.empty();
        const bool cortar =
            (e_commit(pendente.data(), t) && armado_.exchange(false)) || (executa && cortar_texto(texto));
        const bool reiniciar_apos = !cortar && executa && disparar(texto);
        if (!enviar_tudo(servidor, pendente.data(), t)) aberta = false;
        pendente.erase(pendente.begin(), pendente.begin() + static_cast<std::ptrdiff_t>(t));
        if (!aberta) break;
        if (cortar) {
          ler_resposta(servidor, -1);
          ++cortados_;
          aberta = false;
        } else if (comando == com_stmt_prepare) {
          // The answer's first packet: 0x00 and the new statement's id.
          const auto resposta = ler_resposta(servidor, cliente);
          if (resposta.size() >= 9 && resposta[4] == 0x00) preparados[id_comando(resposta.data() + 5)] = texto;
        } else if (reiniciar_apos) {
          // The reset follows the answer at once, so that it reaches the
          // client before the client can send anything more.
          // The other sessions are marked for reset and new ones refused
          // before the client has the answer, so that the client's next
          // statement, on whichever session, never goes through.
          const auto resposta = ler_resposta(servidor, -1);
          {
            std::lock_guard<std::mutex> g(trava_);
            recusar_ate_ = (std::chrono::steady_clock::now() + recusa_).time_since_epoch().count();
          }
          marcar_reinicio();
          ++disparados_;
          const linger agora{1, 0};
          (void)::setsockopt(cliente, SOL_SOCKET, SO_LINGER, &agora, sizeof agora);
          enviar_tudo(cliente, resposta.data(), resposta.size());
          ::close(cliente);
          cliente = -1;
          reiniciar = true;
          aberta = false;
        }
      }
    }
  }
  if (reiniciar) {
    // SO_LINGER with no time: close sends an RST instead of a FIN.
    const linger agora{1, 0};
    if (cliente >= 0) (void)::setsockopt(cliente, SOL_SOCKET, SO_LINGER, &agora, sizeof agora);
    (void)::setsockopt(servidor, SOL_SOCKET, SO_LINGER, &agora, sizeof agora);
    ++reiniciadas_;
  } else {
    ::shutdown(cliente, SHUT_RDWR);
    ::shutdown(servidor, SHUT_RDWR);
  }
  if (cliente >= 0) ::close(cliente);
  ::close(servidor);
  estado.encerrada = true;
}

}  // namespace tovra::test
