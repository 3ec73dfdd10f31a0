#include "kanten/server.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "kanten/connection.h"
#include "kanten/log.h"
#include "app/util/fatal.h"
#include "velk/log/logger.h"
#include "velk/network/error.h"

namespace tovra::app::kanten {

namespace ctx = velk::io::v6::context;
namespace net = velk::network::v8;
namespace vlog = velk::log::v6;
using net::detail::linux_api::socket;

namespace detail {

// What the server object and its pending accept share; the accept holds it,
// so a server moved or destroyed meanwhile leaves nothing dangling.
struct estado_servidor {
  estado_servidor(socket s, ctx::runner* r) : escuta(std::move(s)), runner(r) {}
  std::mutex mutex_socket;  // the descriptor is closed under it
  socket escuta;
  int descritor = escuta.get_descriptor();
  ctx::runner* runner;
  std::atomic<bool> aberto{false};
  bool registrado = false;

  void remover() {
    std::lock_guard lock(mutex_socket);
    if (registrado) {
      (void)runner->remove_socket_descriptor(descritor, net::error::socket_status(0));
      registrado = false;
    }
  }
};

}  // namespace detail

namespace {

using estado_ptr = std::shared_ptr<detail::estado_servidor>;

// Pause before accepting again after a failed accept: descriptors or buffers
// may have run out, and any other failure that repeats must not spin.
constexpr ctx::timeout pausa_aceite(100);

velk::core::v6::expected<void> postar_aceite(const estado_ptr& estado);

void ao_aceitar(const estado_ptr& estado, socket aceito, const velk::core::v6::expected<void>& resultado);

void continuar(const estado_ptr& estado, bool pausar);

// An exception out of an accept step: logged like a failed accept, and
// accepting resumes after the pause.
void falha_inesperada(const estado_ptr& estado, const char* texto) noexcept {
  try {
    vlog::error(tovra::kanten::log::server(), "Ocorreu um erro ao aceitar um socket cliente: {0}", std::string(texto))
        << vlog::flush;
    continuar(estado, true);
  } catch (...) {
  }
}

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
    try {
      ao_aceitar(estado_, std::move(aceito_), resultado);
    } catch (const std::exception& e) {
      falha_inesperada(estado_, e.what());
    } catch (...) {
      falha_inesperada(estado_, "exceção desconhecida");
    }
  }

 private:
  estado_ptr estado_;
  socket aceito_;
};

// Posts the next accept once the pause has passed.
class retomar_aceite : public ctx::monitor::proceeding::process_operation {
 public:
  explicit retomar_aceite(estado_ptr estado) : estado_(std::move(estado)) {}

 protected:
  velk::core::v6::expected<ctx::monitor::proceeding::state> process() override {
    return ctx::monitor::proceeding::state::finished;
  }
  void complete(const velk::core::v6::expected<void>& resultado) noexcept override {
    try {
      if (resultado && estado_->aberto.load()) {
        auto r = postar_aceite(estado_);
        if (!r) {
          vlog::error(tovra::kanten::log::server(),
                      "Ocorreu um erro ao adicionar operação para receber um socket cliente: {0}",
                      r.get_error().get_message())
              << vlog::flush;
        }
      }
    } catch (const std::exception& e) {
      falha_inesperada(estado_, e.what());
    } catch (...) {
      falha_inesperada(estado_, "exceção desconhecida");
    }
  }

 private:
  estado_ptr estado_;
};

velk::core::v6::expected<void> postar_aceite(const estado_ptr& estado) {
  auto* op = ctx::monitor::allocate<operacao_aceite>(estado);
  if (!op) return velk::core::v6::error(ctx::runner_error(ctx::runner_error::kind::out_of_memory));
  auto posted = estado->runner->post_operation(estado->descritor, ctx::timeout::infinity(), op);
  if (!posted) {
    ctx::monitor::operation::free(op);
    return posted.get_error();
  }
  return {};
}

velk::core::v6::expected<void> registrar(socket& s, ctx::runner* runner) {
  auto nb = s.set_non_block_value(true);
  if (!nb) return nb.get_error();
  return runner->register_socket_descriptor(s.get_descriptor());
}

void continuar(const estado_ptr& estado, bool pausar) {
  if (!estado->aberto.load()) return;
  velk::core::v6::expected<void> r;
  if (pausar) {
    auto* op = ctx::monitor::allocate<retomar_aceite>(estado);
    if (!op) tovra::util::fatal("velk::io::context::monitor::proceeding::process_operation: out-of-memory", 1);
    auto posted = estado->runner->post_delayed_operation(pausa_aceite, op);
    if (!posted) {
      ctx::monitor::operation::free(op);
      vlog::error(tovra::kanten::log::server(),
                  "Ocorreu um erro ao adicionar operação para receber um socket cliente: {0}",
                  posted.get_error().get_message())
          << vlog::flush;
    }
    return;
  }
  auto posted = postar_aceite(estado);
  if (!posted) {
    vlog::error(tovra::kanten::log::server(),
                "Ocorreu um erro ao adicionar operação para receber um socket cliente: {0}",
                posted.get_error().get_message())
        << vlog::flush;
  }
}

void ao_aceitar(const estado_ptr& estado, socket aceito, const velk::core::v6::expected<void>& resultado) {
  if (!resultado) {
    // The server's own close ends the pending accept; that is no failure.
    if (!estado->aberto.load()) return;
    vlog::error(tovra::kanten::log::server(), "Ocorreu um erro ao aceitar um socket cliente: {0}",
                resultado.get_error().get_message())
        << vlog::flush;
    continuar(estado, true);
    return;
  }
  auto registrado = registrar(aceito, estado->runner);
  if (!registrado) {
    vlog::error(tovra::kanten::log::server(), "Ocorreu um erro ao aceitar um socket cliente: {0}",
                registrado.get_error().get_message())
        << vlog::flush;
    continuar(estado, false);
    return;
  }
  connection::iniciar_handshake(connection::criar_conexao(std::move(aceito), estado->runner));
  continuar(estado, false);
}

}  // namespace

velk::core::v6::expected<server> server::criar(ctx::runner& runner) {
  auto criado = net::tcp_ipv4_protocol::create();
  if (!criado) return criado.get_error();
  estado_ptr estado;
  try {
    estado = std::make_shared<detail::estado_servidor>(std::move(criado).value(), &runner);
  } catch (...) {
    return velk::core::v6::error(ctx::runner_error(ctx::runner_error::kind::out_of_memory));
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
  return aceitar();
}

velk::core::v6::expected<void> server::fechar() {
  bool aberto = true;
  if (!estado_->aberto.compare_exchange_strong(aberto, false)) return {};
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
