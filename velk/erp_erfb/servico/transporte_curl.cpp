#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "velk/erp/erfb/nfe/servico/result_category.h"
#include "velk/erp/erfb/nfe/servico/transporte.h"

namespace velk::erp::v10::erfb::nfe::servico {

namespace {

namespace res = velk::core::v6::result;

using relogio = std::chrono::steady_clock;

constexpr std::size_t maximo_resposta = 16 * 1024 * 1024;
// Idle handles, each holding its kept-alive connection, per channel.
constexpr std::size_t maximo_ociosos = 16;
// Channels of certificates no longer in use are looked for this often.
constexpr unsigned intervalo_limpeza = 64;
// A connection idle this long is closed rather than kept: SEFAZ closes its
// idle ones within a minute, and a pool that only grows holds dead sockets.
constexpr auto maximo_ocioso = std::chrono::seconds(30);
// The idle connections are looked at this often, so that one the other
// side closed or reset is closed here too, used or not.
constexpr auto intervalo_vigia = std::chrono::seconds(1);
// A channel unused this long is let go: its company removed, its
// certificate or bundle changed.
constexpr auto abandono_canal = std::chrono::minutes(10);
// A connection with something to read that libcurl leaves unread this long
// ends the exchange: libcurl reads whatever arrives as soon as it arrives,
// and one that does not (an allocation in its or OpenSSL's read failed and
// was taken for "nothing yet") polls the readable socket again at once
// until the exchange's own bound, two minutes of a processor.
constexpr auto maximo_sem_leitura = std::chrono::seconds(1);

struct coleta {
  std::string corpo;
  bool excedeu = false;
};

std::size_t escrever(char* dados, std::size_t tamanho, std::size_t n, void* usuario) {
  auto* c = static_cast<coleta*>(usuario);
  std::size_t total = tamanho * n;
  if (c->corpo.size() + total > maximo_resposta) {
    c->excedeu = true;
    return 0;
  }
  c->corpo.append(dados, total);
  return total;
}

void iniciar_curl() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One end of a connection: address and port.
struct ponta {
  int familia = AF_UNSPEC;
  std::array<unsigned char, 16> endereco{};
  unsigned porta = 0;
  bool operator==(const ponta&) const = default;
};

// One end of a socket, empty when it cannot be told.
std::optional<ponta> ponta_do_soquete(curl_socket_t s, bool remota) {
  sockaddr_storage endereco{};
  socklen_t tamanho = sizeof endereco;
  auto* a = reinterpret_cast<sockaddr*>(&endereco);
  if ((remota ? ::getpeername(s, a, &tamanho) : ::getsockname(s, a, &tamanho)) != 0) return std::nullopt;
  ponta p;
  p.familia = endereco.ss_family;
  if (p.familia == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&endereco);
    std::memcpy(p.endereco.data(), &v4->sin_addr, sizeof v4->sin_addr);
    p.porta = ntohs(v4->sin_port);
  } else if (p.familia == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&endereco);
    std::memcpy(p.endereco.data(), &v6->sin6_addr, sizeof v6->sin6_addr);
    p.porta = ntohs(v6->sin6_port);
  } else {
    return std::nullopt;
  }
  return p;
}

// An end as libcurl tells it: the address's text and the port.
std::optional<ponta> ponta_informada(const char* endereco, int porta) {
  ponta p;
  p.porta = static_cast<unsigned>(porta);
  if (::inet_pton(AF_INET, endereco, p.endereco.data()) == 1) {
    p.familia = AF_INET;
  } else if (::inet_pton(AF_INET6, endereco, p.endereco.data()) == 1) {
    p.familia = AF_INET6;
  } else {
    return std::nullopt;
  }
  return p;
}

// One request's attempts. libcurl tries a request again on a fresh
// connection when a reused one turns out dead; that is let through only
// while no byte of the request has gone out, since the authority may
// already be processing one that did. Only what is written once the
// connection is up counts as the request's: a proxy's CONNECT and the TLS
// handshake come before.
struct envio {
  const configuracao_transporte* cfg = nullptr;
  std::size_t bytes_escritos = 0;
  int tentativas = 0;
  bool reenvio_recusado = false;
  // The connection in use is up and the request may go out on it.
  bool liberado = false;
  // The watcher's check stopped the exchange, for the reason on `recusa`.
  bool recusado = false;
  res::stack recusa;
  // The socket of the connection in use, known from the moment the request
  // may go out on it: its descriptor and both ends, so that a descriptor
  // closed and given to another socket is never taken for it.
  curl_socket_t soquete = CURL_SOCKET_BAD;
  ponta ponta_local, ponta_remota;
  // The sockets the exchange may be on: the kept connection it was given
  // and the last ones libcurl opened. Nothing here allocates: the
  // callbacks run inside libcurl, short of memory too.
  std::array<curl_socket_t, 4> candidatos{CURL_SOCKET_BAD, CURL_SOCKET_BAD, CURL_SOCKET_BAD, CURL_SOCKET_BAD};
  std::size_t abertos = 0;
  // What arrived (headers and body) up to the last check, and since when
  // the socket has stayed readable with nothing of it read.
  std::size_t bytes_lidos = 0;
  std::size_t lidos_na_verificacao = 0;
  std::optional<relogio::time_point> legivel_desde;
  // The exchange was ended for the unread answer.
  bool travado = false;

  // Whether the connection has been readable, with nothing read, for
  // longer than the bound.
  bool sem_leitura();

  // The watcher's check, while nothing of the request went out.
  bool pode_enviar() {
    if (bytes_escritos > 0 || !cfg->pode_enviar) return true;
    if (!recusado) recusado = !cfg->pode_enviar(recusa);
    return !recusado;
  }
};

bool envio::sem_leitura() {
  if (soquete == CURL_SOCKET_BAD) return false;
  pollfd p{soquete, POLLIN, 0};
  const auto agora = relogio::now();
  if (::poll(&p, 1, 0) != 1 || bytes_lidos != lidos_na_verificacao) {
    lidos_na_verificacao = bytes_lidos;
    legivel_desde.reset();
    return false;
  }
  if (!legivel_desde.has_value()) {
    legivel_desde = agora;
    return false;
  }
  if (agora - *legivel_desde < maximo_sem_leitura) return false;
  // Still the connection the request went out on, not a descriptor reused.
  if (ponta_do_soquete(soquete, false) != ponta_local || ponta_do_soquete(soquete, true) != ponta_remota) {
    soquete = CURL_SOCKET_BAD;
    return false;
  }
  travado = true;
  return true;
}

int observar(CURL*, curl_infotype tipo, char*, std::size_t n, void* usuario) {
  auto* e = static_cast<envio*>(usuario);
  if (tipo == CURLINFO_HEADER_IN || tipo == CURLINFO_DATA_IN || tipo == CURLINFO_SSL_DATA_IN) {
    e->bytes_lidos += n;
    return 0;
  }
  if ((tipo != CURLINFO_HEADER_OUT && tipo != CURLINFO_DATA_OUT) || !e->liberado || n == 0) return 0;
  const bool primeiro = e->bytes_escritos == 0;
  e->bytes_escritos += n;
  if (primeiro && e->cfg->enviado) e->cfg->enviado();
  return 0;
}

int novo_soquete(void* usuario, curl_socket_t s, curlsocktype) {
  auto* e = static_cast<envio*>(usuario);
  e->liberado = false;
  e->soquete = CURL_SOCKET_BAD;
  e->candidatos[e->abertos++ % e->candidatos.size()] = s;
  return CURL_SOCKOPT_OK;
}

// The connection is up: the socket among the candidates with its two ends.
void conhecer_soquete(envio& e, const char* ip_remoto, const char* ip_local, int porta_remota, int porta_local) {
  e.soquete = CURL_SOCKET_BAD;
  const auto remota = ponta_informada(ip_remoto, porta_remota);
  const auto local = ponta_informada(ip_local, porta_local);
  if (!remota || !local) return;
  for (curl_socket_t s : e.candidatos) {
    if (s != CURL_SOCKET_BAD && ponta_do_soquete(s, true) == remota && ponta_do_soquete(s, false) == local) {
      e.soquete = s;
      e.ponta_remota = *remota;
      e.ponta_local = *local;
      e.lidos_na_verificacao = e.bytes_lidos;
      e.legivel_desde.reset();
      return;
    }
  }
}

int antes_do_pedido(void* usuario, char* remoto, char* local, int porta_remota, int porta_local) {
  auto* e = static_cast<envio*>(usuario);
  if (e->tentativas++ > 0 && e->bytes_escritos > 0) {
    e->reenvio_recusado = true;
    return CURL_PREREQFUNC_ABORT;
  }
  if (!e->pode_enviar()) return CURL_PREREQFUNC_ABORT;
  e->liberado = true;
  conhecer_soquete(*e, remoto, local, porta_remota, porta_local);
  return CURL_PREREQFUNC_OK;
}

// While the connection is being made, the watcher's check; once it is up,
// the answer left unread.
int progresso(void* usuario, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* e = static_cast<envio*>(usuario);
  return e->pode_enviar() && !e->sem_leitura() ? 0 : 1;
}

// The bound of connect and handshake: the configuration's, within the
// exchange's and the watcher's instant, rounded up so that it never ends
// before that instant.
long timeout_conexao_ms(const configuracao_transporte& cfg) {
  auto limite = std::min(cfg.timeout_conexao, cfg.timeout);
  if (cfg.prazo_conexao.has_value())
    limite = std::min(limite, std::chrono::ceil<std::chrono::milliseconds>(*cfg.prazo_conexao - relogio::now()) +
                                  std::chrono::milliseconds(1));
  return static_cast<long>(std::max<std::chrono::milliseconds::rep>(limite.count(), 1));
}

// The trust store read from one CA bundle, kept while the path names the
// same unchanged file.
struct loja_ca {
  dev_t dispositivo = 0;
  ino_t inode = 0;
  off_t tamanho = 0;
  timespec modificado{};
  std::shared_ptr<X509_STORE> loja;

  bool mesmo_arquivo(const struct stat& s) const {
    return dispositivo == s.st_dev && inode == s.st_ino && tamanho == s.st_size &&
           modificado.tv_sec == s.st_mtim.tv_sec && modificado.tv_nsec == s.st_mtim.tv_nsec;
  }
};

std::shared_ptr<X509_STORE> ler_loja(const std::string& arquivo) {
  std::shared_ptr<X509_STORE> loja(X509_STORE_new(), X509_STORE_free);
  if (!loja || X509_STORE_load_file(loja.get(), arquivo.c_str()) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  // As libcurl's own store: every certificate of the bundle is a trust
  // anchor, an intermediate one included.
  X509_STORE_set_flags(loja.get(), X509_V_FLAG_PARTIAL_CHAIN);
  return loja;
}

// What a new TLS connection is given in place of files: the certificate
// and key already opened from the company's container and the bundle's
// store, all shared by reference.
struct credenciais {
  const velk::cryptography::v6::pkcs12* certificado;
  X509_STORE* loja;
};

CURLcode instalar_credenciais(CURL*, void* contexto, void* usuario) {
  auto* ctx = static_cast<SSL_CTX*>(contexto);
  const auto* c = static_cast<const credenciais*>(usuario);
  bool ok = SSL_CTX_use_certificate(ctx, c->certificado->get_certificate().get_native()) == 1 &&
            SSL_CTX_use_PrivateKey(ctx, c->certificado->get_native_key()) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  for (const auto& ca : c->certificado->get_ca()) ok = ok && SSL_CTX_add1_chain_cert(ctx, ca.get_native()) == 1;
  if (!ok) {
    ERR_clear_error();
    return CURLE_SSL_CERTPROBLEM;
  }
  SSL_CTX_set1_cert_store(ctx, c->loja);
  return CURLE_OK;
}

// The exchanges of one company certificate with one server (through one
// proxy, checked against one bundle): handles whose connections stay open
// between requests, and the TLS sessions they resume. Never shared between
// two certificates.
class canal {
 public:
  explicit canal(std::shared_ptr<X509_STORE> loja) : loja_(std::move(loja)), sessoes_(curl_share_init()) {
    if (sessoes_ == nullptr) return;
    curl_share_setopt(sessoes_, CURLSHOPT_LOCKFUNC, travar);
    curl_share_setopt(sessoes_, CURLSHOPT_UNLOCKFUNC, destravar);
    curl_share_setopt(sessoes_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(sessoes_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  canal(const canal&) = delete;
  canal& operator=(const canal&) = delete;
  ~canal() {
    for (const ocioso& o : ociosos_) curl_easy_cleanup(o.curl);
    if (sessoes_ != nullptr) curl_share_cleanup(sessoes_);
  }

  const std::shared_ptr<X509_STORE>& loja() const { return loja_; }

  // A handle for one exchange, with its idle connection (and that
  // connection's socket in `soquete`) when it has one.
  // A connection with anything to read while idle (the server's close, a
  // reset) is not reused: libcurl's own check takes a pending TLS close
  // alert for a live connection and would write the request into it.
  CURL* tomar(curl_socket_t& soquete) {
    std::vector<CURL*> mortos;
    CURL* c = nullptr;
    soquete = CURL_SOCKET_BAD;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      separar_mortos(relogio::now(), mortos);
      if (!ociosos_.empty()) {
        c = ociosos_.back().curl;
        soquete = ociosos_.back().soquete;
        ociosos_.pop_back();
      }
    }
    for (CURL* m : mortos) curl_easy_cleanup(m);
    if (c != nullptr) return c;
    c = curl_easy_init();
    if (c != nullptr && sessoes_ != nullptr) curl_easy_setopt(c, CURLOPT_SHARE, sessoes_);
    return c;
  }

  // Back after a complete exchange, its options cleared (they point into
  // the finished call); the connection and sessions stay.
  void devolver(CURL* c) {
    curl_socket_t soquete = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &soquete) != CURLE_OK) soquete = CURL_SOCKET_BAD;
    curl_easy_reset(c);
    std::vector<CURL*> mortos;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto agora = relogio::now();
      separar_mortos(agora, mortos);
      if (ociosos_.size() < maximo_ociosos) {
        ociosos_.push_back({c, soquete, agora});
        c = nullptr;
      }
    }
    for (CURL* m : mortos) curl_easy_cleanup(m);
    if (c != nullptr) curl_easy_cleanup(c);
  }

  // Closes the idle connections the other side closed or reset and those
  // idle too long.
  void aparar() {
    std::vector<CURL*> mortos;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      separar_mortos(relogio::now(), mortos);
    }
    for (CURL* m : mortos) curl_easy_cleanup(m);
  }

  // The last time the channel was chosen for an exchange; under the
  // transport's lock.
  relogio::time_point usado_em = relogio::now();

 private:
  static std::size_t indice(curl_lock_data d) {
    auto i = static_cast<std::size_t>(d);
    return i < CURL_LOCK_DATA_LAST ? i : 0;
  }
  static void travar(CURL*, curl_lock_data d, curl_lock_access, void* u) {
    static_cast<canal*>(u)->travas_[indice(d)].lock();
  }
  static void destravar(CURL*, curl_lock_data d, void* u) { static_cast<canal*>(u)->travas_[indice(d)].unlock(); }

  std::shared_ptr<X509_STORE> loja_;
  CURLSH* sessoes_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> travas_;
  struct ocioso {
    CURL* curl;
    curl_socket_t soquete;  // of its kept connection, CURL_SOCKET_BAD for none
    relogio::time_point desde;
  };

  // Under mutex_: moves to `mortos` every idle handle whose connection has
  // something to read (a close, a reset, anything unasked for) or has been
  // idle longer than the bound, wherever it lies in the pool; one poll for
  // all of them.
  void separar_mortos(relogio::time_point agora, std::vector<CURL*>& mortos) {
    if (ociosos_.empty()) return;
    std::array<pollfd, maximo_ociosos> p{};
    const std::size_t n = ociosos_.size();
    for (std::size_t i = 0; i < n; ++i)
      p[i] = {ociosos_[i].soquete == CURL_SOCKET_BAD ? -1 : ociosos_[i].soquete, POLLIN, 0};
    if (::poll(p.data(), static_cast<nfds_t>(n), 0) < 0)
      for (std::size_t i = 0; i < n; ++i) p[i].revents = 0;
    std::size_t mantidos = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (p[i].revents != 0 || agora - ociosos_[i].desde > maximo_ocioso)
        mortos.push_back(ociosos_[i].curl);
      else
        ociosos_[mantidos++] = ociosos_[i];
    }
    ociosos_.resize(mantidos);
  }

  std::mutex mutex_;
  std::vector<ocioso> ociosos_;
};

// "https://host:port" of a URL: requests to every path of one server share
// connections.
std::string origem(const std::string& url) {
  auto inicio = url.find("://");
  if (inicio == std::string::npos) return url;
  return url.substr(0, url.find('/', inicio + 3));
}

class transporte_curl final : public transporte {
 public:
  transporte_curl() = default;
  transporte_curl(const transporte_curl&) = delete;
  transporte_curl& operator=(const transporte_curl&) = delete;
  ~transporte_curl() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      parar_ = true;
    }
    vigia_cv_.notify_all();
    if (vigia_.joinable()) vigia_.join();
  }

  resposta_http enviar(const std::string& url, const std::string& acao, const std::string& envelope,
                       const configuracao_transporte& cfg, res::stack& stack) override {
    iniciar_curl();
    resposta_http resposta;
    if (cfg.certificado.is_empty()) {
      res::push<servico_result_category, 4>(stack, "o certificado não foi informado");
      return resposta;
    }
    if (cfg.arquivo_ca.empty()) {
      res::push<servico_result_category, 4>(stack, "o arquivo da cadeia de certificação não foi informado");
      return resposta;
    }
    std::string proxy;
    if (cfg.proxy.has_value()) proxy = "http://" + cfg.proxy->get_host() + ":" + std::to_string(cfg.proxy->get_port());

    std::vector<std::shared_ptr<canal>> sem_uso;
    std::shared_ptr<canal> c = canal_para(url, proxy, cfg, sem_uso);
    if (!c) {
      auto& item =
          res::push<servico_result_category, 4>(stack, "o arquivo da cadeia de certificação não pôde ser lido");
      item.set_argument("arquivo", cfg.arquivo_ca);
      return resposta;
    }
    curl_socket_t mantido = CURL_SOCKET_BAD;
    CURL* curl = c->tomar(mantido);
    if (curl == nullptr) {
      res::push<servico_result_category, 1>(stack, "falha ao iniciar a biblioteca de comunicação");
      return resposta;
    }
    char erro[CURL_ERROR_SIZE] = {0};
    coleta recebido;
    envio tentativa;
    tentativa.cfg = &cfg;
    if (mantido != CURL_SOCKET_BAD) tentativa.candidatos[tentativa.abertos++] = mantido;
    credenciais tls{&cfg.certificado, c->loja().get()};
    std::string tipo = "Content-Type: application/soap+xml; charset=utf-8; action=\"" + acao + "\"";
    curl_slist* cabecalhos = curl_slist_append(nullptr, tipo.c_str());
    cabecalhos = curl_slist_append(cabecalhos, "Expect:");
    const long timeout = static_cast<long>(cfg.timeout.count() > 0 ? cfg.timeout.count() : 1);

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, erro);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabecalhos);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, escrever);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &recebido);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_conexao_ms(cfg));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // No files: the store and the credentials come from the callback.
    curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, instalar_credenciais);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &tls);
    // The byte count of what went out only reaches the debug callback.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, observar);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &tentativa);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, antes_do_pedido);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &tentativa);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, novo_soquete);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &tentativa);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progresso);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &tentativa);
    if (cfg.proxy.has_value()) {
      const auto& p = *cfg.proxy;
      curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
      if (!p.get_user().empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, p.get_user().c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, p.get_password().c_str());
      }
    } else {
      // No proxy from the environment either: only the one configured.
      curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }

    CURLcode codigo = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resposta.status);
    if (codigo == CURLE_OK) {
      c->devolver(curl);
    } else {
      curl_easy_cleanup(curl);
    }
    curl_slist_free_all(cabecalhos);

    if (codigo != CURLE_OK) {
      // The client that left while the connection was made (its deadline
      // may have ended the connect) is told as the watcher says.
      if (tentativa.bytes_escritos == 0 && !tentativa.pode_enviar() && tentativa.recusa.failed()) {
        stack.append(tentativa.recusa);
        return resposta;
      }
      std::string motivo = erro[0] ? std::string(erro) : std::string(curl_easy_strerror(codigo));
      if (tentativa.travado) motivo = "o que a receita enviou não pôde ser lido";
      res::stack::item* item;
      if (codigo == CURLE_SSL_CERTPROBLEM || codigo == CURLE_SSL_CACERT_BADFILE) {
        item = &res::push<servico_result_category, 4>(stack, motivo);
      } else if (tentativa.bytes_escritos == 0 && !cfg.envio_anterior) {
        item = &res::push<servico_result_category, 6>(stack, motivo);
      } else if (tentativa.reenvio_recusado) {
        item = &res::push<servico_result_category, 1>(
            stack, "a conexão caiu depois do envio da requisição, que não é reenviada");
      } else if (codigo == CURLE_OPERATION_TIMEDOUT) {
        item = &res::push<servico_result_category, 3>(stack, motivo);
      } else if (recebido.excedeu) {
        item = &res::push<servico_result_category, 2>(stack, "a resposta excede o tamanho máximo");
      } else {
        item = &res::push<servico_result_category, 1>(stack, motivo);
      }
      item->set_argument("url", url);
      return resposta;
    }
    resposta.corpo = std::move(recebido.corpo);
    return resposta;
  }

 private:
  struct chave_canal {
    std::weak_ptr<const void> certificado;
    std::string destino;
  };
  // By the container's identity (stable after it is gone, so an expired
  // key keeps its place), then by server, bundle and proxy.
  struct ordem_canal {
    bool operator()(const chave_canal& a, const chave_canal& b) const {
      if (a.certificado.owner_before(b.certificado)) return true;
      if (b.certificado.owner_before(a.certificado)) return false;
      return a.destino < b.destino;
    }
  };

  // The channel of the certificate and server, made anew when there is none
  // or the bundle file changed; empty when the bundle cannot be read.
  // Channels of containers gone are moved to `sem_uso`, to be closed
  // outside the lock.
  std::shared_ptr<canal> canal_para(const std::string& url, const std::string& proxy,
                                    const configuracao_transporte& cfg, std::vector<std::shared_ptr<canal>>& sem_uso) {
    std::string destino = origem(url) + '\n' + cfg.arquivo_ca + '\n' + proxy;
    if (cfg.proxy.has_value()) destino += '\n' + cfg.proxy->get_user() + '\n' + cfg.proxy->get_password();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto agora = relogio::now();
    if (++chamadas_ % intervalo_limpeza == 0) limpar(agora, sem_uso);
    std::shared_ptr<X509_STORE> loja = loja_de(cfg.arquivo_ca);
    if (!loja) return nullptr;
    chave_canal chave{cfg.certificado.get_identity(), std::move(destino)};
    auto it = canais_.find(chave);
    if (it != canais_.end() && it->second->loja() == loja) {
      it->second->usado_em = agora;
      return it->second;
    }
    if (it != canais_.end()) {
      sem_uso.push_back(std::move(it->second));
      canais_.erase(it);
    }
    limpar(agora, sem_uso);
    auto novo = std::make_shared<canal>(std::move(loja));
    novo->usado_em = agora;
    canais_.emplace(std::move(chave), novo);
    iniciar_vigia();
    return novo;
  }

  // Under mutex_: the channels of containers gone and those unused for long.
  void limpar(relogio::time_point agora, std::vector<std::shared_ptr<canal>>& sem_uso) {
    for (auto it = canais_.begin(); it != canais_.end();) {
      if (it->first.certificado.expired() || agora - it->second->usado_em > abandono_canal) {
        sem_uso.push_back(std::move(it->second));
        it = canais_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Under mutex_.
  std::shared_ptr<X509_STORE> loja_de(const std::string& arquivo) {
    struct stat s {};
    if (::stat(arquivo.c_str(), &s) != 0) return nullptr;
    auto it = lojas_.find(arquivo);
    if (it != lojas_.end() && it->second.mesmo_arquivo(s)) return it->second.loja;
    std::shared_ptr<X509_STORE> loja = ler_loja(arquivo);
    if (!loja) return nullptr;
    lojas_[arquivo] = loja_ca{s.st_dev, s.st_ino, s.st_size, s.st_mtim, loja};
    return loja;
  }

  // Under mutex_: the thread that closes the idle connections of every
  // channel, started with the first channel. Without it (no thread to be
  // had) the pools are still cleaned whenever they are used.
  void iniciar_vigia() {
    if (vigia_.joinable()) return;
    try {
      vigia_ = std::thread([this] { vigiar(); });
    } catch (const std::system_error&) {
    }
  }

  void vigiar() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!vigia_cv_.wait_for(lock, intervalo_vigia, [this] { return parar_; })) {
      std::vector<std::shared_ptr<canal>> sem_uso;
      limpar(relogio::now(), sem_uso);
      std::vector<std::shared_ptr<canal>> ativos;
      ativos.reserve(canais_.size());
      for (const auto& [chave, c] : canais_) ativos.push_back(c);
      lock.unlock();
      for (const auto& c : ativos) c->aparar();
      ativos.clear();
      sem_uso.clear();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::map<chave_canal, std::shared_ptr<canal>, ordem_canal> canais_;
  std::map<std::string, loja_ca> lojas_;
  unsigned chamadas_ = 0;
  std::condition_variable vigia_cv_;
  bool parar_ = false;
  std::thread vigia_;
};

std::atomic<std::chrono::milliseconds::rep> timeout_conexao_atual{5000};

std::mutex& mutex_padrao() {
  static std::mutex m;
  return m;
}

std::shared_ptr<transporte>& padrao() {
  static std::shared_ptr<transporte> t = criar_transporte_curl();
  return t;
}

}  // namespace

void definir_timeout_conexao_padrao(std::chrono::milliseconds timeout) noexcept {
  timeout_conexao_atual.store(timeout.count());
}

std::chrono::milliseconds obter_timeout_conexao_padrao() noexcept {
  return std::chrono::milliseconds(timeout_conexao_atual.load());
}

std::shared_ptr<transporte> criar_transporte_curl() { return std::make_shared<transporte_curl>(); }

std::shared_ptr<transporte> definir_transporte_padrao(std::shared_ptr<transporte> t) {
  std::lock_guard<std::mutex> lock(mutex_padrao());
  if (!t) t = criar_transporte_curl();
  std::swap(padrao(), t);
  return t;
}

std::shared_ptr<transporte> obter_transporte_padrao() {
  std::lock_guard<std::mutex> lock(mutex_padrao());
  return padrao();
}

}  // namespace velk::erp::v10::erfb::nfe::servico
