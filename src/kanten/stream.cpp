#include "kanten/stream.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "kanten/header.h"
#include "kanten/log.h"
#include "velk/log/logger.h"
#include "velk/network/error.h"

namespace tovra::network::kanten {

namespace vlog = velk::log::v6;
namespace ctx = velk::io::v6::context;
namespace net = velk::network::v8;

namespace detail {

// What the hang-up wait and the stream share. The wait holds it by shared
// ownership, so a completion that runs after the stream is gone touches only
// this block. `estado`: 0 open, 1 shutdown in progress, 2 shut down.
struct controle_shutdown {
  controle_shutdown(int d, ctx::runner* r) : descritor(d), runner(r) {}
  std::atomic<int> estado{0};
  std::mutex mutex_socket;
  bool fechado = false;  // under mutex_socket; the descriptor may be reused afterwards
  const int descritor;
  ctx::runner* const runner;
};

namespace {

// Without memory for it the exhausted heap's error is the reason: the
// descriptor must leave the runner all the same, as its number comes back.
velk::core::v6::error erro_cancelamento() noexcept {
  try {
    return ctx::monitor::operation_error(ctx::monitor::operation_error_type::operation_canceled_type,
                                         net::error::socket_status(1));
  } catch (...) {
    return ctx::out_of_memory_error();
  }
}

void remover(controle_shutdown& c) {
  auto removed = c.runner->remove_socket_descriptor(c.descritor, erro_cancelamento());
  if (!removed) {
    vlog::error(tovra::kanten::log::stream(), "Ocorreu um erro ao remover o socket da lista de eventos")
            .add_argument("message", removed.get_error().get_message())
        << vlog::flush;
  }
}

void concluir_shutdown(controle_shutdown& c, const velk::core::v6::expected<void>& resultado) noexcept {
  int aberto = 0;
  if (!c.estado.compare_exchange_strong(aberto, 1)) return;
  // The state reaches 2 whatever the steps throw, or the destructor would wait for ever.
  try {
    if (!resultado) {
      vlog::error(tovra::kanten::log::stream(), "Ocorreu um erro ao executar o shutdown na conexão")
              .add_argument("message", resultado.get_error().get_message())
          << vlog::flush;
    }
    remover(c);
    vlog::debug(tovra::kanten::log::stream(), "O socket foi removido do 'context' no shutdown") << vlog::flush;
  } catch (...) {
  }
  c.estado.store(2, std::memory_order_release);
}

class operacao_shutdown : public ctx::monitor::socket::operation {
 public:
  explicit operacao_shutdown(std::shared_ptr<controle_shutdown> c)
      : operation(ctx::monitor::socket::event_type::hang_up), controle_(std::move(c)) {}

 protected:
  ctx::monitor::socket::perform_result perform() noexcept override {
    std::lock_guard lock(controle_->mutex_socket);
    if (!controle_->fechado && ::shutdown(controle_->descritor, SHUT_RD) != 0 && errno != ENOTCONN) {
      set_error_to_complete(net::error::socket_operation(net::error::socket_operation::kind::shutdown, errno));
    }
    return ctx::monitor::socket::perform_result::done;
  }
  void complete(const velk::core::v6::expected<void>& resultado) noexcept override {
    // The runner ends this wait with an error when the descriptor was removed
    // or the runner stopped; the state change then finds the state past 0.
    concluir_shutdown(*controle_, resultado);
  }

 private:
  std::shared_ptr<controle_shutdown> controle_;
};

}  // namespace
}  // namespace detail

namespace {

std::atomic<std::size_t>& contagem_abertas() noexcept {
  static std::atomic<std::size_t> contagem{0};
  return contagem;
}

std::atomic<std::size_t>& contagem_bytes_mensagens() noexcept {
  static std::atomic<std::size_t> contagem{0};
  return contagem;
}

}  // namespace

std::size_t stream::abertas() noexcept { return contagem_abertas().load(); }

std::size_t stream::bytes_mensagens() noexcept { return contagem_bytes_mensagens().load(); }

bool stream::reservar_mensagem(std::size_t n, std::size_t limite) noexcept {
  devolver_mensagem();
  auto& total = contagem_bytes_mensagens();
  std::size_t atual = total.load();
  do {
    if (n > limite || atual > limite - n) return false;
  } while (!total.compare_exchange_weak(atual, atual + n));
  mensagem_reservada_ = n;
  return true;
}

void stream::devolver_mensagem() noexcept {
  if (mensagem_reservada_ == 0) return;
  contagem_bytes_mensagens().fetch_sub(mensagem_reservada_);
  mensagem_reservada_ = 0;
}

stream::stream(net::detail::linux_api::socket socket, ctx::runner* runner)
    : socket_(std::move(socket)), runner_(runner) {
  contagem_abertas().fetch_add(1);
  try {
    controle_ = std::make_shared<detail::controle_shutdown>(socket_.get_descriptor(), runner_);
  } catch (...) {
    return;
  }
  auto* op = ctx::monitor::allocate<detail::operacao_shutdown>(controle_);
  if (!op) return;
  auto posted = runner_->post_operation(socket_.get_descriptor(), ctx::timeout::infinity(), op);
  if (!posted) {
    ctx::monitor::operation::free(op);
    // Nothing leaves the constructor once it has counted the connection and
    // taken its socket.
    try {
      vlog::error(tovra::kanten::log::stream(), "Ocorreu um erro ao adicionar a operação shutdown na conexão")
              .add_argument("message", posted.get_error().get_message())
          << vlog::flush;
    } catch (...) {
    }
  }
}

bool stream::cliente_presente() const noexcept {
  if (controle_ && controle_->estado.load(std::memory_order_acquire) != 0) return false;
  // The hang-up wait may not have run yet: the socket is asked itself.
  pollfd p{socket_.get_descriptor(), POLLRDHUP, 0};
  if (::poll(&p, 1, 0) < 0) return true;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void stream::encerrar() noexcept {
  if (!controle_) {
    try {
      if (runner_) (void)runner_->remove_socket_descriptor(socket_.get_descriptor(), detail::erro_cancelamento());
    } catch (...) {
    }
    return;
  }
  detail::concluir_shutdown(*controle_, velk::core::v6::expected<void>());
}

namespace {

// A step of the destructor that may allocate (a log line, the cancel
// reason): without memory it is skipped, as a destructor must not throw.
template <class F>
void sem_excecao(F&& passo) noexcept {
  try {
    passo();
  } catch (...) {
  }
}

}  // namespace

stream::~stream() {
  if (controle_) {
    int aberto = 0;
    if (controle_->estado.compare_exchange_strong(aberto, 1)) {
      auto shut = net::detail::linux_api::api_socket_shutdown_read(socket_);
      if (!shut) {
        const auto* e = shut.get_error().get_if<net::error::socket_operation>();
        if (!e || e->get_system_error() != ENOTCONN) {
          sem_excecao([&] {
            vlog::error(tovra::kanten::log::stream(), "Ocorreu um erro ao executar o shutdown na conexão")
                    .add_argument("message", shut.get_error().get_message())
                << vlog::flush;
          });
        }
      }
      controle_->estado.store(2, std::memory_order_release);
      sem_excecao([&] { detail::remover(*controle_); });
      sem_excecao([] {
        vlog::debug(tovra::kanten::log::stream(), "O socket foi removido do 'context' no destrutor") << vlog::flush;
      });
    } else {
      while (controle_->estado.load(std::memory_order_acquire) != 2) std::this_thread::yield();
    }
  } else if (runner_) {
    sem_excecao(
        [&] { (void)runner_->remove_socket_descriptor(socket_.get_descriptor(), detail::erro_cancelamento()); });
  }
  std::unique_lock<std::mutex> lock;
  if (controle_) {
    lock = std::unique_lock(controle_->mutex_socket);
    controle_->fechado = true;
  }
  auto closed = net::detail::linux_api::api_socket_close(socket_);
  contagem_abertas().fetch_sub(1);
  devolver_mensagem();
  sem_excecao([&] {
    if (closed) {
      vlog::debug(tovra::kanten::log::stream(), "O socket foi fechado") << vlog::flush;
    } else {
      vlog::error(tovra::kanten::log::stream(), "Ocorreu um erro ao fechar o socket de forma correta")
              .add_argument("message", closed.get_error().get_message())
          << vlog::flush;
    }
  });
}

stream::buffer::resultado_extracao stream::buffer::abrir_pacote() noexcept {
  if (entrada_.confirmados() < header::tamanho_codificado) return resultado_extracao::cabecalho_incompleto;
  const auto h = header::ler(entrada_.dados());
  entrada_.consumir(header::tamanho_codificado);
  if (h.tipo != header::pacote_dados) return resultado_extracao::tipo_inesperado;
  restante_pacote_ = h.tamanho;
  return resultado_extracao::sucesso;
}

stream::buffer::resultado_extracao stream::buffer::descartar_pacotes(std::uint64_t& restante) noexcept {
  while (entrada_.confirmados() > 0 && restante > 0) {
    if (restante_pacote_ == 0) {
      if (const auto aberto = abrir_pacote(); aberto != resultado_extracao::sucesso) return aberto;
      continue;
    }
    const std::uint64_t k =
        std::min<std::uint64_t>(std::min<std::uint64_t>(entrada_.confirmados(), restante_pacote_), restante);
    restante_pacote_ -= k;
    restante -= k;
    entrada_.consumir(static_cast<std::size_t>(k));
  }
  return resultado_extracao::sucesso;
}

stream::buffer::resultado_extracao stream::buffer::extrair_pacotes(fila_bytes& destino) {
  while (entrada_.confirmados() > 0) {
    if (restante_pacote_ == 0) {
      if (const auto aberto = abrir_pacote(); aberto != resultado_extracao::sucesso) return aberto;
      continue;
    }
    const std::size_t k = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::min<std::uint64_t>(entrada_.confirmados(), restante_pacote_), 2048));
    destino.acrescentar(entrada_.dados(), k);
    restante_pacote_ -= k;
    entrada_.consumir(k);
  }
  return resultado_extracao::sucesso;
}

}  // namespace tovra::network::kanten
