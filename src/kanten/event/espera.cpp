#include "kanten/event/espera.h"

#include "kanten/log.h"
#include "velk/io/context/runner.h"
#include "velk/log/logger.h"
#include "velk/network/error.h"
#include "velk/network/ipv4.h"

namespace tovra::network::event {

namespace ctx = velk::io::v6::context;
namespace net = velk::network::v8;
using ctx::monitor::socket::event_type;
using ctx::monitor::socket::perform_result;

namespace {

// The region to read into is taken from the connection's input only once
// the socket is readable, so a connection holds no read room while it waits.
class espera_leitura : public ctx::monitor::socket::operation {
 public:
  espera_leitura(operacao_conexao& dono, std::int32_t proxima, std::size_t n)
      : operation(event_type::read), dono_(dono), proxima_(proxima), n_(n) {}

 protected:
  perform_result perform() noexcept override {
    auto& buffer = dono_.get_conexao().get_buffer();
    velk::io::v6::mutable_buffer regiao;
    try {
      regiao = buffer.preparar_entrada(n_);
    } catch (...) {
      set_error_to_complete(ctx::out_of_memory_error());
      return perform_result::done;
    }
    auto r = net::ipv4_protocol::receive_message(dono_.get_conexao().get_socket(), regiao);
    if (r) {
      recebidos_ = r.value();
      // Nothing received into a non-empty region: the peer closed its side.
      if (recebidos_ == 0 && n_ > 0) set_error_to_complete(net::error::socket_status(1));
      return perform_result::done;
    }
    buffer.confirmar_entrada(0);
    buffer.liberar_entrada_vazia();
    if (net::error::is_try_again_error(r.get_error())) return perform_result::try_later;
    set_error_to_complete(r.get_error());
    return perform_result::done;
  }

  void complete(const velk::core::v6::expected<void>& resultado) noexcept override {
    auto& buffer = dono_.get_conexao().get_buffer();
    if (resultado) {
      buffer.confirmar_entrada(recebidos_);
      dono_.set_etapa(proxima_);
    } else {
      buffer.confirmar_entrada(0);
      dono_.set_error_to_complete(resultado.get_error());
    }
    dono_.wake_up();
  }

 private:
  operacao_conexao& dono_;
  std::int32_t proxima_;
  std::size_t n_;
  std::size_t recebidos_ = 0;
};

class espera_escrita : public ctx::monitor::socket::operation {
 public:
  espera_escrita(operacao_conexao& dono, std::int32_t proxima, bool ignorar_erro)
      : operation(event_type::write), dono_(dono), proxima_(proxima), ignorar_erro_(ignorar_erro) {}

 protected:
  // Sends what the socket takes; the sent bytes leave the output at once.
  perform_result perform() noexcept override {
    auto& conexao = dono_.get_conexao();
    auto& buffer = conexao.get_buffer();
    while (buffer.dados_saida().size() > 0) {
      auto r = net::ipv4_protocol::send_message(conexao.get_socket(), buffer.dados_saida());
      if (!r) {
        if (net::error::is_try_again_error(r.get_error())) return perform_result::try_later;
        set_error_to_complete(r.get_error());
        return perform_result::done;
      }
      if (r.value() == 0) return perform_result::try_later;
      buffer.consumir_saida(r.value());
    }
    return perform_result::done;
  }

  void complete(const velk::core::v6::expected<void>& resultado) noexcept override {
    if (resultado || ignorar_erro_) {
      dono_.set_etapa(proxima_);
    } else {
      dono_.set_error_to_complete(resultado.get_error());
    }
    dono_.wake_up();
  }

 private:
  operacao_conexao& dono_;
  std::int32_t proxima_;
  bool ignorar_erro_;
};

velk::core::v6::expected<void> postar(operacao_conexao& dono, ctx::monitor::socket::operation* op,
                                      ctx::timeout limite) {
  if (!op) return ctx::out_of_memory_error();
  auto& conexao = dono.get_conexao();
  auto posted = conexao.get_runner()->post_operation(conexao.get_descriptor(), limite, op);
  if (!posted) {
    ctx::monitor::operation::free(op);
    return posted.get_error();
  }
  return {};
}

}  // namespace

void encerrar_por_excecao(kanten::stream& conexao, const char* texto) noexcept {
  try {
    velk::log::v6::error(tovra::kanten::log::connection(), "Uma exceção encerrou a conexão: {0}", std::string(texto))
        << velk::log::v6::flush;
  } catch (...) {
  }
  conexao.encerrar();
}

velk::core::v6::expected<void> operacao_conexao::esperar_leitura(std::size_t n, std::int32_t proxima,
                                                                 ctx::timeout limite) {
  put_to_sleep();
  // What a wait starts with empty goes back to the heap while it waits.
  conexao_.liberar_vazios();
  return postar(*this, ctx::monitor::allocate<espera_leitura>(*this, proxima, n), limite);
}

velk::core::v6::expected<bool> operacao_conexao::escrever_disponivel() {
  auto& buffer = conexao_.get_buffer();
  while (buffer.dados_saida().size() > 0) {
    auto r = net::ipv4_protocol::send_message(conexao_.get_socket(), buffer.dados_saida());
    if (!r) {
      if (net::error::is_try_again_error(r.get_error())) return false;
      return r.get_error();
    }
    if (r.value() == 0) return false;
    buffer.consumir_saida(r.value());
  }
  return true;
}

velk::core::v6::expected<void> operacao_conexao::esperar_escrita(std::int32_t proxima, bool ignorar_erro,
                                                                 ctx::timeout limite) {
  put_to_sleep();
  return postar(*this, ctx::monitor::allocate<espera_escrita>(*this, proxima, ignorar_erro), limite);
}

}  // namespace tovra::network::event
