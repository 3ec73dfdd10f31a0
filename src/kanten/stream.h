#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "kanten/fila_bytes.h"
#include "velk/io/buffer.h"
#include "velk/io/context/runner.h"
#include "velk/network/socket.h"

namespace tovra::network::kanten {

namespace detail {
struct controle_shutdown;
}

// One kanten client connection: the accepted socket (non-blocking and
// registered with the runner), its byte buffers and the negotiated protocol
// index. Shared by the operations posted for it; the last holder's release
// destroys it, which takes the descriptor out of the runner and closes it.
// A hang-up wait posted at construction takes the descriptor out of the
// runner as soon as the peer goes, ending the connection's pending waits.
class stream {
 public:
  class buffer {
   public:
    enum class resultado_extracao { sucesso, cabecalho_incompleto, tipo_inesperado };

    velk::io::v6::mutable_buffer preparar_entrada(std::size_t n) { return entrada_.preparar(n); }
    void confirmar_entrada(std::size_t n) { entrada_.confirmar(n); }
    void liberar_entrada_vazia() noexcept { entrada_.liberar_se_vazia(); }
    void consumir_entrada(std::size_t n) { entrada_.consumir(n); }
    const std::uint8_t* dados_entrada() const noexcept { return entrada_.dados(); }
    std::size_t tamanho_entrada() const noexcept { return entrada_.tamanho(); }

    velk::io::v6::mutable_buffer preparar_saida(std::size_t n) { return saida_.preparar(n); }
    void confirmar_saida(std::size_t n) { saida_.confirmar(n); }
    void acrescentar_saida(const void* data, std::size_t n) { saida_.acrescentar(data, n); }
    std::size_t tamanho_saida() const noexcept { return saida_.tamanho(); }

    // Commits n prepared bytes, then bytes held elsewhere (a large answer's
    // own text) that go out after them without being copied; their owner
    // keeps them until the output is sent or `descartar_anexo` is called.
    void confirmar_com_anexo(std::size_t n, velk::io::v6::const_buffer anexo) noexcept {
      saida_.confirmar(n);
      antes_do_anexo_ = saida_.confirmados();
      anexo_ = anexo;
    }
    void descartar_anexo() noexcept { anexo_ = {}; }
    bool tem_anexo() const noexcept { return anexo_.size() > 0; }

    // The next bytes to send, in order: the committed ones up to the
    // attachment, the attachment, then whatever was committed after it.
    velk::io::v6::const_buffer dados_saida() const noexcept {
      if (anexo_.size() == 0) return {saida_.dados(), saida_.confirmados()};
      if (antes_do_anexo_ > 0) return {saida_.dados(), antes_do_anexo_};
      return anexo_;
    }
    // n at most the size of the last `dados_saida`.
    void consumir_saida(std::size_t n) noexcept {
      if (anexo_.size() == 0) {
        saida_.consumir(n);
      } else if (antes_do_anexo_ > 0) {
        saida_.consumir(n);
        antes_do_anexo_ -= std::min(n, antes_do_anexo_);
      } else {
        const std::size_t k = std::min(n, anexo_.size());
        anexo_ = {static_cast<const std::uint8_t*>(anexo_.data()) + k, anexo_.size() - k};
      }
    }

    // Moves the payloads of the nanaimo data packets in the input, without
    // their headers, to the end of `destino`. A packet header is taken only
    // once its 6 bytes are in; its type must be 3.
    resultado_extracao extrair_pacotes(fila_bytes& destino);
    // Drops up to `restante` bytes of those payloads from the input, as
    // extrair_pacotes would move them, without keeping any; `restante`
    // goes down by what was dropped.
    resultado_extracao descartar_pacotes(std::uint64_t& restante) noexcept;

    // Gives back the room of the input and output that hold nothing.
    void liberar_vazios() noexcept {
      entrada_.liberar_se_vazia();
      saida_.liberar_se_vazia();
    }

    std::uint64_t get_restante_pacote() const noexcept { return restante_pacote_; }
    const fila_bytes& entrada() const noexcept { return entrada_; }
    const fila_bytes& saida() const noexcept { return saida_; }

   private:
    // Takes the header of the next packet from the input.
    resultado_extracao abrir_pacote() noexcept;

    std::uint64_t restante_pacote_ = 0;
    fila_bytes entrada_;
    fila_bytes saida_;
    velk::io::v6::const_buffer anexo_;
    std::size_t antes_do_anexo_ = 0;
  };

  stream(velk::network::v8::detail::linux_api::socket socket, velk::io::v6::context::runner* runner);
  stream(const stream&) = delete;
  stream& operator=(const stream&) = delete;
  ~stream();

  // Connections that exist now, in the whole process.
  static std::size_t abertas() noexcept;
  // Bytes of messages that the connections hold now, in the whole process.
  static std::size_t bytes_mensagens() noexcept;

  // Takes n bytes of message for this connection from the bound of all
  // connections, giving back what it held before; false, holding nothing,
  // when they would pass `limite`. Held until the next call, `devolver_mensagem`
  // or the end of the connection.
  bool reservar_mensagem(std::size_t n, std::size_t limite) noexcept;
  void devolver_mensagem() noexcept;

  // The message type of a request read and dropped for want of memory, for
  // its process to answer the failure; taken once.
  void marcar_sem_memoria(std::uint16_t tipo) noexcept { tipo_sem_memoria_ = tipo; }
  std::optional<std::uint16_t> tomar_sem_memoria() noexcept { return std::exchange(tipo_sem_memoria_, std::nullopt); }

  std::int32_t versao_kanten() const noexcept { return versao_kanten_; }
  void set_versao_kanten(std::int32_t indice) noexcept { versao_kanten_ = indice; }

  // Whether the client is still there to read an answer: the connection not
  // ended, and its peer has not closed nor reset it. Safe from any thread
  // that holds the connection.
  bool cliente_presente() const noexcept;

  // Ends the connection at once: the descriptor leaves the runner, which ends
  // the pending waits with the cancel error, so no operation goes on with it;
  // the last holder's release then closes the socket.
  void encerrar() noexcept;

  int get_descriptor() const noexcept { return socket_.get_descriptor(); }
  velk::network::v8::detail::linux_api::socket& get_socket() noexcept { return socket_; }
  velk::io::v6::context::runner* get_runner() const noexcept { return runner_; }
  buffer& get_buffer() noexcept { return buffer_; }
  // Message bytes taken out of the packets and not yet read as a message;
  // what follows the current message stays here for the next receive.
  fila_bytes& get_mensagens() noexcept { return mensagens_; }
  // Gives back the room of every buffer that holds nothing, as a connection
  // going idle does.
  void liberar_vazios() noexcept {
    buffer_.liberar_vazios();
    mensagens_.liberar_se_vazia();
  }

 private:
  velk::network::v8::detail::linux_api::socket socket_;
  velk::io::v6::context::runner* runner_;
  buffer buffer_;
  fila_bytes mensagens_;
  std::shared_ptr<detail::controle_shutdown> controle_;
  std::int32_t versao_kanten_ = 0;
  std::size_t mensagem_reservada_ = 0;
  std::optional<std::uint16_t> tipo_sem_memoria_;
};

}  // namespace tovra::network::kanten
