#pragma once

#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "db/connections.h"
#include "grpc/server.h"
#include "grpc/service/service_manager.h"
#include "mundo.h"
#include "servico/documento_com_xml.h"
#include "support/grpc_client.h"

// The administration endpoints end to end: a real client over loopback, the
// current API's server with its own manager, the services against the
// private MariaDB of the cancellation tests' world.
namespace tovra::test::cancelamento {

class administracao : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    mundo::obter();
    servidor_ = new app::grpc::server(tovra::configuration::type::service::endpoint{0, 4, "127.0.0.1"},
                                      std::make_unique<app::grpc::service::service_manager>());
    auto p = servidor_->start();
    ASSERT_TRUE(p.has_value());
    porta_ = p.value();
    canal_ = new std::shared_ptr<::grpc::Channel>(tovra::test::grpc::canal(p.value()));
  }
  static void TearDownTestSuite() {
    delete canal_;
    delete servidor_;
  }

  static const std::shared_ptr<::grpc::Channel>& canal() { return *canal_; }
  static std::uint16_t porta() { return porta_; }

  // One unary call of a generated stub's method, with its own deadline.
  template <class Stub, class Pedido, class Resposta>
  static ::grpc::Status chamar(::grpc::Status (Stub::*metodo)(::grpc::ClientContext*, const Pedido&, Resposta*),
                               const Pedido& pedido, Resposta& resposta,
                               std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    Stub stub(canal());
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx, limite);
    return (stub.*metodo)(&ctx, pedido, &resposta);
  }

  static TOVRA::Sql::Database& principal() {
    TOVRA::Sql::Error erro;
    auto& db = app::database::obter_conexao_principal(erro);
    EXPECT_FALSE(erro.hasError());
    return db;
  }
  static TOVRA::Sql::Database& xml() {
    TOVRA::Sql::Error erro;
    auto& db = app::database::obter_conexao_xml(erro);
    EXPECT_FALSE(erro.hasError());
    return db;
  }

  // A stored document of the world's company with its XML (the example's
  // number n, a row deleted first); its key.
  std::string guardar_com_xml(std::uint32_t n, repository::entity::documento_eletronico::situacao sit,
                              velk::erp::v10::erfb::modelo modelo = velk::erp::v10::erfb::modelo::nfe) {
    const std::string k = nfe::chave(n, modelo).to_string();
    m.executar("DELETE FROM documento_eletronico WHERE chave = '" + k + "'");
    m.executar_xml("DELETE FROM doce_xml WHERE chave = '" + k + "'");
    velk::core::v6::result::stack s;
    return tovra::test::guardar_com_xml(principal(), xml(), m.empresa(), n, sit, modelo, s);
  }

  unsigned contar(const std::string& sql) { return m.consultar(QString::fromStdString(sql)).toUInt(); }

  static void esperar(const std::function<bool()>& condicao,
                      std::chrono::milliseconds limite = std::chrono::seconds(20)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!condicao() && std::chrono::steady_clock::now() < fim)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  mundo& m = mundo::obter();
  static inline app::grpc::server* servidor_ = nullptr;
  static inline std::shared_ptr<::grpc::Channel>* canal_ = nullptr;
  static inline std::uint16_t porta_ = 0;
};

}  // namespace tovra::test::cancelamento
