#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "kanten/stream.h"
#include "velk/core/expected.h"
#include "velk/io/context/operation.h"
#include "velk/io/context/timeout.h"

namespace tovra::network::event {

// A step machine that works on one connection. Its socket waits put it to
// sleep; when a wait ends it either sets the next step or stores the wait's
// error, and wakes it.
class operacao_conexao : public velk::io::v6::context::monitor::proceeding::process_operation {
 public:
  explicit operacao_conexao(kanten::stream& conexao) noexcept : conexao_(conexao) {}

  std::int32_t get_etapa() const noexcept { return etapa_; }
  void set_etapa(std::int32_t etapa) noexcept { etapa_ = etapa; }
  kanten::stream& get_conexao() noexcept { return conexao_; }

 protected:
  // Reads up to n bytes into the input buffer, then goes on with `proxima`.
  velk::core::v6::expected<void> esperar_leitura(std::size_t n, std::int32_t proxima,
                                                 velk::io::v6::context::timeout limite);
  // Writes the whole output buffer, then goes on with `proxima`. With
  // `ignorar_erro` a failed write also goes on with `proxima`. A wait longer
  // than `limite` ends with the time-out error.
  velk::core::v6::expected<void> esperar_escrita(
      std::int32_t proxima, bool ignorar_erro = false,
      velk::io::v6::context::timeout limite = velk::io::v6::context::timeout::infinity());
  // Sends what the socket takes now, without waiting; true when the output
  // is empty afterwards.
  velk::core::v6::expected<bool> escrever_disponivel();

  std::int32_t etapa_ = 0;
  kanten::stream& conexao_;
};

// Logs an exception that left a connection's completion step as an error line
// and ends the connection; the server and the other connections go on.
void encerrar_por_excecao(kanten::stream& conexao, const char* texto) noexcept;

// Runs a completion step of a connection's operation; no exception leaves it.
template <class F>
void concluir_protegido(kanten::stream& conexao, F&& passo) noexcept {
  try {
    passo();
  } catch (const std::exception& e) {
    encerrar_por_excecao(conexao, e.what());
  } catch (...) {
    encerrar_por_excecao(conexao, "exceção desconhecida");
  }
}

}  // namespace tovra::network::event
