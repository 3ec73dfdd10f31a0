#include "kanten/server.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/chamada/aviso_periodico.h"
#include "kanten/connection.h"
#include "kanten/log.h"
#include "kanten/stream.h"
#include "velk/log/logger.h"
#include "velk/network/error.h"

namespace tovra::app::kanten {

namespace ctx = velk::io::v6::context;
namespace net = velk::network::v8;
namespace vlog = velk::log::v6;
using net::detail::linux_api::socket;

namespace detail {

// A connection closed at the limit of `limite` connections.
struct conexao_recusada {
  std::size_t limite = 0;
  void escrever(std::size_t fechadas) const {
    vlog::warning(tovra::kanten::log::server(),
                  "Limite de {0} conexões kanten atingido: novas conexões são fechadas até que outras terminem",
                  static_cast<std::uint64_t>(limite))
            .add_argument("conexoes_fechadas", std::to_string(fechadas))
        << vlog::flush;
  }
};

// What the server object and its pending accept share; the accept holds it,
// so a server moved or destroyed meanwhile leaves nothing dangling.
struct estado_servidor {
  estado_servidor(socket s, ctx::runner* r, std::chrono::milliseconds pausa_aviso)
      : escuta(std::move(s)), runner(r), aviso_limite(pausa_aviso) {}
  std::mutex mutex_socket;  // the descriptor is closed under it
  socket escuta;
  int descritor = escuta.get_descriptor();
  ctx::runner* runner;
  std::atomic<bool> aberto{false};
  bool registrado = false;

  // The operation that resumes accepting after a pause (see
  // `retomar_aceite`); null once it has ended.
  std::mutex mutex_retomada;
  ctx::monitor::proceeding::process_operation* retomada = nullptr;
  std::atomic<bool> pausa_pedida{false};

  // The line about the connections closed at the connection limit.
  app::chamada::aviso_periodico<conexao_recusada> aviso_limite;

  // Also from the destructor: nothing leaves it, and without memory for the
  // reason the exhausted heap's error is given instead.
  void remover() noexcept {
    std::lock_guard lock(mutex_socket);
    if (!registrado) return;
    velk::core::v6::error razao;
    try {
      razao = net::error::socket_status(0);
    } catch (...) {
      razao = ctx::out_of_memory_error();
    }
    (void)runner->remove_socket_descriptor(descritor, std::move(razao));
    registrado = false;
  }
};

}  // namespace detail

namespace {

using estado_ptr = std::shared_ptr<detail::estado_servidor>;

// Pause before accepting again after a failed accept: descriptors or buffers
// may have run out, and any other failure that repeats must not spin.
constexpr ctx::timeout pausa_aceite(100);

// A log line where memory allows one; none is worth ending the server for.
template <class F>
void registrar(F&& escrever) noexcept {
  try {
    escrever();
  } catch (...) {
  }
}

void registrar_falha_postagem(const velk::core::v6::error& erro) noexcept {
  registrar([&] {
    vlog::error(tovra::kanten::log::server(),
                "Ocorreu um erro ao adicionar operação para receber um socket cliente: {0}", erro.get_message())
        << vlog::flush;
  });
}

void ao_aceitar(const estado_ptr& estado, socket& aceito, const velk::core::v6::expected<void>& resultado) noexcept;

class operacao_aceite : public ctx::monitor::socket::operation {
 public:
  explicit operacao_aceite(estado_ptr estado)
      : operation(ctx::monitor::socket::event_type::read), estado_(std::move(estado)) {}

 protected:
  ctx::monitor::socket::perform_result perform() noexcept override {
    std::lock_guard lock(estado_->mutex_socket);
    if (!estado_->escuta.is_open()) {
      set_error_to_complete(net::error::socket_status(0));
      return ctx::monitor::socket::perform_result::done;
    }
    auto r = net::detail::linux_api::api_socket_accept(estado_->escuta);
    if (r) {
      aceito_ = std::move(r).value();
      return ctx::monitor::socket::perform_result::done;
    }
    if (net::error::is_try_again_error(r.get_error())) return ctx::monitor::socket::perform_result::try_later;
    set_error_to_complete(r.get_error());
    return ctx::monitor::socket::perform_result::done;
  }
  void complete(const velk::core::v6::expected<void>& resultado) noexcept override {
    ao_aceitar(estado_, aceito_, resultado);
  }

 private:
  estado_ptr estado_;
  socket aceito_;
};

// Posts one accept wait. Nothing leaves it: without memory its error is the
// exhausted heap's.
velk::core::v6::expected<void> postar_aceite(const estado_ptr& estado) noexcept {
  try {
    auto* op = ctx::monitor::allocate<operacao_aceite>(estado);
    if (!op) return ctx::out_of_memory_error();
    auto posted = estado->runner->post_operation(estado->descritor, ctx::timeout::infinity(), op);
    if (!posted) {
      ctx::monitor::operation::free(op);
      return posted.get_error();
    }
    return {};
  } catch (...) {
    return ctx::out_of_memory_error();
  }
}

// Resumes accepting after a pause. It is made when the server starts
// listening and lives until the server closes, asleep while an accept waits:
// a failed accept, posting or allocation wakes it for a pause, after which it
// posts the accept again, and pauses again while that fails. As it exists
// beforehand and its sleeps need no memory, the retry cannot fail for the
// lack of memory that made the accept fail.
class retomar_aceite : public ctx::monitor::proceeding::process_operation {
 public:
  explicit retomar_aceite(estado_ptr estado) : estado_(std::move(estado)) {}
  ~retomar_aceite() override {
    std::lock_guard lock(estado_->mutex_retomada);
    if (estado_->retomada == this) estado_->retomada = nullptr;
  }

 protected:
  velk::core::v6::expected<ctx::monitor::proceeding::state> process() override {
    if (!estado_->aberto.load()) return ctx::monitor::proceeding::state::finished;
    if (estado_->pausa_pedida.exchange(false)) {
      em_pausa_ = true;
      put_to_sleep_for(pausa_aceite);
      return ctx::monitor::proceeding::state::running;
    }
    if (em_pausa_) {
      auto posted = postar_aceite(estado_);
      if (!posted) {
        registrar_falha_postagem(posted.get_error());
        put_to_sleep_for(pausa_aceite);
        return ctx::monitor::proceeding::state::running;
      }
      em_pausa_ = false;
    }
    put_to_sleep_for(ctx::timeout::infinity());
    return ctx::monitor::proceeding::state::running;
  }
  void complete(const velk::core::v6::expected<void>&) noexcept override {}

 private:
  estado_ptr estado_;
  bool em_pausa_ = false;
};

// Wakes the resuming operation: for a pause when `pausa`, else to see that
// the server closed. Needs no memory.
void acordar_retomada(detail::estado_servidor& estado, bool pausa) noexcept {
  std::lock_guard lock(estado.mutex_retomada);
  if (!estado.retomada) return;
  if (pausa) estado.pausa_pedida.store(true);
  estado.retomada->wake_up();
}

// The next accept: at once, or after the pause; a posting that fails is
// logged and retried after the pause.
void continuar(const estado_ptr& estado, bool pausar) noexcept {
  if (!estado->aberto.load()) return;
  if (!pausar) {
    auto posted = postar_aceite(estado);
    if (posted) return;
    registrar_falha_postagem(posted.get_error());
  }
  acordar_retomada(*estado, true);
}

velk::core::v6::expected<void> registrar_socket(socket& s, ctx::runner* runner) noexcept {
  try {
    auto nb = s.set_non_block_value(true);
    if (!nb) return nb.get_error();
    return runner->register_socket_descriptor(s.get_descriptor());
  } catch (...) {
    return ctx::out_of_memory_error();
  }
}

void falha_aceite(const velk::core::v6::error& erro) noexcept {
  registrar([&] {
    vlog::error(tovra::kanten::log::server(), "Ocorreu um erro ao aceitar um socket cliente: {0}", erro.get_message())
        << vlog::flush;
  });
}

void ao_aceitar(const estado_ptr& estado, socket& aceito, const velk::core::v6::expected<void>& resultado) noexcept {
  if (!resultado) {
    // The server's own close ends the pending accept; that is no failure.
    if (!estado->aberto.load()) return;
    falha_aceite(resultado.get_error());
    continuar(estado, true);
    return;
  }
  // The descriptors beyond the connection limit are kept for the databases,
  // the tax authority's exchanges and the gRPC servers: a connection past it
  // is closed before anything is read from it.
  const std::size_t limite = connection::obter_configuracao().maximo_conexoes;
  if (network::kanten::stream::abertas() >= limite) {
    (void)net::detail::linux_api::api_socket_close(aceito);
    // One line at most per pause, with how many were closed since the one
    // before; the count of a pause is written at its end.
    estado->aviso_limite.contar({limite});
    continuar(estado, false);
    return;
  }
  auto registrado = registrar_socket(aceito, estado->runner);
  if (!registrado) {
    falha_aceite(registrado.get_error());
    continuar(estado, false);
    return;
  }
  try {
    connection::iniciar_handshake(connection::criar_conexao(std::move(aceito), estado->runner));
  } catch (...) {
    // Without memory for the connection the socket is still here: out of the
    // runner before it closes, as its number may come back at once.
    if (aceito.is_open())
      (void)estado->runner->remove_socket_descriptor(aceito.get_descriptor(), ctx::out_of_memory_error());
    falha_aceite(ctx::out_of_memory_error());
  }
  continuar(estado, false);
}

}  // namespace

velk::core::v6::expected<server> server::criar(ctx::runner& runner) {
  auto criado = net::tcp_ipv4_protocol::create();
  if (!criado) return criado.get_error();
  estado_ptr estado;
  try {
    estado = std::make_shared<detail::estado_servidor>(std::move(criado).value(), &runner,
                                                       connection::obter_configuracao().pausa_aviso_limite);
  } catch (...) {
    return ctx::out_of_memory_error();
  }
  auto nb = estado->escuta.set_non_block_value(true);
  if (!nb) return nb.get_error();
  auto registrado = runner.register_socket_descriptor(estado->descritor);
  if (!registrado) return registrado.get_error();
  estado->registrado = true;
  return server(std::move(estado));
}

server::~server() {
  if (!estado_) return;
  estado_->aberto.store(false);
  acordar_retomada(*estado_, false);
  estado_->remover();
  std::lock_guard lock(estado_->mutex_socket);
  if (estado_->escuta.is_open()) (void)net::detail::linux_api::api_socket_close(estado_->escuta);
}

velk::core::v6::expected<void> server::escutar(const endpoint& onde) {
  bool fechado = false;
  if (!estado_->aberto.compare_exchange_strong(fechado, true)) return {};
  auto bound = net::ipv4_protocol::bind_endpoint(estado_->escuta, onde);
  if (!bound) return bound.get_error();
  auto listening = net::detail::linux_api::api_socket_listen(estado_->escuta, 500);
  if (!listening) return listening.get_error();
  auto* retomada = ctx::monitor::allocate<retomar_aceite>(estado_);
  if (!retomada) return ctx::out_of_memory_error();
  {
    std::lock_guard lock(estado_->mutex_retomada);
    estado_->retomada = retomada;
  }
  auto posted = estado_->runner->post_delayed_operation(ctx::timeout::infinity(), retomada);
  if (!posted) {
    ctx::monitor::operation::free(retomada);
    return posted.get_error();
  }
  return aceitar();
}

velk::core::v6::expected<void> server::fechar() {
  bool aberto = true;
  if (!estado_->aberto.compare_exchange_strong(aberto, false)) return {};
  acordar_retomada(*estado_, false);
  // Out of the runner first, so that the number is free for new descriptors.
  estado_->remover();
  std::lock_guard lock(estado_->mutex_socket);
  auto closed = net::detail::linux_api::api_socket_close(estado_->escuta);
  if (!closed) return closed.get_error();
  return {};
}

velk::core::v6::expected<void> server::aceitar() { return postar_aceite(estado_); }

velk::core::v6::expected<server::endpoint> server::endereco_local() const {
  std::lock_guard lock(estado_->mutex_socket);
  return net::ipv4_protocol::local_endpoint(estado_->escuta);
}

}  // namespace tovra::app::kanten
