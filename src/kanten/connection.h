#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/network_event.h"
#include "kanten/message.h"
#include "kanten/stream.h"
#include "velk/core/expected.h"
#include "velk/io/context/runner.h"
#include "velk/io/context/timeout.h"
#include "velk/network/socket.h"

// The life of a kanten connection: handshake, then receive, process, send,
// receive ... Every operation holds one copy of the handle; when none is left
// the connection closes.
namespace tovra::app::kanten::connection {

using handle = std::shared_ptr<network::kanten::stream>;

struct configuracao {
  // Bound of every read wait of the handshake and of a receive.
  velk::io::v6::context::timeout espera = network::event::timeout_socket;
  // Longest message body taken; a longer one ends the connection.
  std::uint32_t tamanho_maximo_mensagem = 64u * 1024u * 1024u;
  // Most message bytes all connections hold at once, from a message's
  // header until its connection's next receive; a message that would pass
  // it ends its connection as a longer one does.
  std::size_t limite_bytes_mensagens = 256u * 1024u * 1024u;
  // Most connections open at once; one more is closed as soon as it is
  // accepted.
  std::size_t maximo_conexoes = SIZE_MAX;
  // At most one line about the connections closed at the limit per this
  // long; taken by a server when it is made.
  std::chrono::milliseconds pausa_aviso_limite = std::chrono::seconds(10);
};

// The connection limit of a process allowed `descritores` open descriptors:
// what is left after a reserve for the databases, the tax authority's
// exchanges, the gRPC servers and the files (a quarter of them, and no
// fewer than 256, or half when there are not 512).
std::size_t limite_de_conexoes(std::uint64_t descritores) noexcept;

// Set at start-up, before any connection exists.
void definir_configuracao(const configuracao& valor);
const configuracao& obter_configuracao();

// The process of one request alternative: answers with exactly one posted
// send, or ends the connection by posting nothing.
using processo = void (*)(handle conexao, network::kanten::message& mensagem);

// Answers a request of the process's alternative that could not be read for
// want of memory, with exactly one posted send, or ends the connection.
using sem_memoria = void (*)(handle conexao);

// Fills the dispatch table at start-up, before any connection exists. Request
// alternatives without a process are answered as unsupported ones; a
// request read without memory for it, only by a process with `falha`.
void registrar_processo(std::size_t alternativa, processo executar, sem_memoria falha = nullptr);
// Whether the request alternative has its process in the table.
bool processo_registrado(std::size_t alternativa);
// The request alternatives that are read and deliberately left without an answer.
bool lida_sem_processo(std::size_t alternativa);

// Takes the socket only once the connection exists: when memory for it runs
// out (std::bad_alloc) the socket is still the caller's.
handle criar_conexao(velk::network::v8::detail::linux_api::socket&& socket, velk::io::v6::context::runner* runner);

void iniciar_handshake(handle conexao);
void handshake_concluido(handle& conexao, const velk::core::v6::expected<std::int32_t>& resultado);
void receber_mensagem(handle conexao);
void despachar(handle& conexao, std::optional<network::kanten::message>& mensagem,
               const velk::core::v6::expected<void>& resultado);

// Completion of every answer's send: the next receive, or the end.
void concluir_envio(handle& conexao, const velk::core::v6::expected<void>& resultado);

// Whether a protocol index takes failures as an error list (versions 25 to 34).
constexpr bool suporta_lista_erros(std::int32_t indice) noexcept { return indice >= 23 && indice <= 32; }

}  // namespace tovra::app::kanten::connection
