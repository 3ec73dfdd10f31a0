#pragma once

#include <cstdint>
#include <string>

#include "kanten/processo/frame.h"
#include "kanten/request.h"
#include "velk/core/result.h"

// The kanten processes that queue e-mails and print jobs of stored documents,
// and the one that hands them out to print-service clients.
namespace tovra::app::kanten::processo {

class enviar_email : public base {
 public:
  using requisicao = network::kanten::request::enviar_email;
  using resposta_falha = network::kanten::response::enviar_email;
  static constexpr std::int32_t codigo_falha = 3;

  explicit enviar_email(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::enviar_email& requisicao);

 private:
  // Always with a fresh stack: this request never gets the error list.
  void responder(std::int32_t status, const std::string& texto);
};

class enviar_email_v2 : public base {
 public:
  using requisicao = network::kanten::request::enviar_email_v2;
  using resposta_falha = network::kanten::response::enviar_email_v2;
  static constexpr std::int32_t codigo_falha = 3;

  explicit enviar_email_v2(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::enviar_email_v2& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class imprimir : public base {
 public:
  using requisicao = network::kanten::request::imprimir;
  using resposta_falha = network::kanten::response::imprimir;
  static constexpr std::int32_t codigo_falha = 3;

  explicit imprimir(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::imprimir& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class imprimir_v2 : public base {
 public:
  using requisicao = network::kanten::request::imprimir_v2;
  using resposta_falha = network::kanten::response::imprimir_v2;
  static constexpr std::int32_t codigo_falha = 3;

  explicit imprimir_v2(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::imprimir_v2& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

// The rows handed out are claimed as sent by the operation; when the answer
// that carries them cannot be posted or written, they go back to the queue.
class conectar_print_service : public base {
 public:
  using requisicao = network::kanten::request::conectar_print_service;
  using resposta_falha = network::kanten::response::conectar_print_service;
  static constexpr std::int32_t codigo_falha = 1;

  explicit conectar_print_service(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::conectar_print_service& requisicao);

 private:
  void responder_falha(const velk::core::v6::result::stack& stack, const std::string& texto_lista);
};

// Enters the processes of this group into the dispatch table.
void registrar_impressao();

}  // namespace tovra::app::kanten::processo
