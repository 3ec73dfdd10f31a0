#pragma once

#include <cstdint>
#include <string>

#include "kanten/processo/frame.h"
#include "kanten/request.h"
#include "velk/core/result.h"

// The kanten processes that administer the server: backup, standby and the
// server's own information.
namespace tovra::app::kanten::processo {

// Runs the backup on the worker that took the request; the answer leaves
// when the backup (this one or the one already running) has ended.
class backup : public base {
 public:
  using requisicao = network::kanten::request::backup;
  using resposta_falha = network::kanten::response::backup;
  static constexpr std::int32_t codigo_falha = 2;

  explicit backup(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::backup& requisicao);
};

class configurar_backup : public base {
 public:
  using requisicao = network::kanten::request::configurar_backup;
  using resposta_falha = network::kanten::response::configurar_backup;
  static constexpr std::int32_t codigo_falha = 2;

  explicit configurar_backup(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::configurar_backup& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class configurar_standby : public base {
 public:
  using requisicao = network::kanten::request::configurar_standby;
  using resposta_falha = network::kanten::response::configurar_standby;
  static constexpr std::int32_t codigo_falha = 3;

  explicit configurar_standby(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::configurar_standby& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class configurar_standby_documento : public base {
 public:
  using requisicao = network::kanten::request::configurar_standby_documento;
  using resposta_falha = network::kanten::response::configurar_standby_documento;
  static constexpr std::int32_t codigo_falha = 1;

  explicit configurar_standby_documento(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::configurar_standby_documento& requisicao);

 private:
  // Its text is also the error list's text.
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class obter_status : public base {
 public:
  using requisicao = network::kanten::request::obter_status;

  explicit obter_status(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::obter_status& requisicao);
};

class obter_versao_layout : public base {
 public:
  using requisicao = network::kanten::request::obter_versao_layout;
  using resposta_falha = network::kanten::response::obter_versao_layout;
  static constexpr std::int32_t codigo_falha = 2;

  explicit obter_versao_layout(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::obter_versao_layout& requisicao);

 private:
  // Always status 2.
  void responder(const std::string& texto, const velk::core::v6::result::stack& stack);
};

class obter_versao : public base {
 public:
  using requisicao = network::kanten::request::obter_versao;

  explicit obter_versao(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::obter_versao& requisicao);
};

// Enters the processes of this group into the dispatch table.
void registrar_administracao();

}  // namespace tovra::app::kanten::processo
