#pragma once

#include <cstdint>
#include <string>

#include "kanten/processo/frame.h"
#include "kanten/request.h"
#include "velk/core/result.h"

// The kanten processes of one company: its settings, its registration, the
// company queries and its certificate.
namespace tovra::app::kanten::processo {

class alterar_configuracoes_gerais : public base {
 public:
  using requisicao = network::kanten::request::alterar_configuracoes_gerais;
  using resposta_falha = network::kanten::response::alterar_configuracoes_gerais;
  static constexpr std::int32_t codigo_falha = 3;

  explicit alterar_configuracoes_gerais(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::alterar_configuracoes_gerais& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class alterar_informacoes_empresa : public base {
 public:
  using requisicao = network::kanten::request::alterar_informacoes_empresa;
  using resposta_falha = network::kanten::response::alterar_informacoes_empresa;
  static constexpr std::int32_t codigo_falha = 3;

  explicit alterar_informacoes_empresa(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::alterar_informacoes_empresa& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class alterar_modo_emissao : public base {
 public:
  using requisicao = network::kanten::request::alterar_modo_emissao;
  using resposta_falha = network::kanten::response::alterar_modo_emissao;
  static constexpr std::int32_t codigo_falha = 3;

  explicit alterar_modo_emissao(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::alterar_modo_emissao& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class atualizar_certificado : public base {
 public:
  using requisicao = network::kanten::request::atualizar_certificado;
  using resposta_falha = network::kanten::response::atualizar_certificado;
  static constexpr std::int32_t codigo_falha = 5;

  explicit atualizar_certificado(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::atualizar_certificado& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class mudar_ambiente : public base {
 public:
  using requisicao = network::kanten::request::mudar_ambiente;
  using resposta_falha = network::kanten::response::mudar_ambiente;
  static constexpr std::int32_t codigo_falha = 3;

  explicit mudar_ambiente(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::mudar_ambiente& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class instalacao : public base {
 public:
  using requisicao = network::kanten::request::instalacao;
  using resposta_falha = network::kanten::response::instalacao;
  static constexpr std::int32_t codigo_falha = 8;

  explicit instalacao(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::instalacao& requisicao);

 private:
  void responder(std::int32_t status, const std::string& texto, const velk::core::v6::result::stack& stack);
};

class consultar_configuracoes_empresa : public base {
 public:
  using requisicao = network::kanten::request::consultar_configuracoes_empresa;

  explicit consultar_configuracoes_empresa(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::consultar_configuracoes_empresa& requisicao);
};

class recuperar_empresas : public base {
 public:
  using requisicao = network::kanten::request::recuperar_empresas;

  explicit recuperar_empresas(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::recuperar_empresas& requisicao);

 private:
  void responder(const velk::core::v6::result::stack& stack);
};

class consultar_vencimento_certificado : public base {
 public:
  using requisicao = network::kanten::request::consultar_vencimento_certificado;
  using resposta_falha = network::kanten::response::consultar_vencimento_certificado;
  static constexpr std::int32_t codigo_falha = 2;

  explicit consultar_vencimento_certificado(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::consultar_vencimento_certificado& requisicao);
};

// Hands out the company's PKCS#12 file and its password; the service refuses
// unless the server settings enable it.
class obter_certificado : public base {
 public:
  using requisicao = network::kanten::request::obter_certificado;

  explicit obter_certificado(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::obter_certificado& requisicao);
};

// Enters the processes of this group into the dispatch table.
void registrar_empresa();

}  // namespace tovra::app::kanten::processo
