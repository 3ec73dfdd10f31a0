#pragma once

#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>
#include <vector>

#include "grpc/server.h"
#include "grpc/service/service_manager.h"
#include "mundo.h"
#include "support/grpc_client.h"
#include "velk/log/record.h"

// The administration services' endpoints end to end: a real client over
// loopback, the current API's server with its own manager, the services on
// the private MariaDB and the SEFAZ double, the log captured.
namespace tovra::test::cancelamento {

// The world's company, registered by the suite, and a CNPJ no company has.
inline const std::string principal_cnpj = "11222333000181";
inline const std::string sem_cadastro = "77788899900095";

class admin : public testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // One unary call through the generated stub of its service.
  template <class Stub, class Req, class Resp>
  static ::grpc::Status chamar(::grpc::Status (Stub::*metodo)(::grpc::ClientContext*, const Req&, Resp*),
                               const Req& pedido, Resp& resposta) {
    Stub stub(tovra::test::grpc::canal(porta_));
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx);
    return (stub.*metodo)(&ctx, pedido, &resposta);
  }
  template <class Stub, class Req, class Resp>
  static ::grpc::Status chamar(::grpc::Status (Stub::*metodo)(::grpc::ClientContext*, const Req&, Resp*),
                               const Req& pedido) {
    Resp resposta;
    return chamar(metodo, pedido, resposta);
  }

  // The captured lines with this message, of every category.
  static std::vector<velk::log::v6::record> linhas(const std::string& mensagem);
  static std::string campo(const velk::log::v6::record& r, const std::string& nome);
  // Whether any captured line carries the text in its message or a field.
  static bool registrado(const std::string& texto);

  static std::string texto(const QVariant& v) { return v.toString().toStdString(); }

  static std::uint16_t porta() { return porta_; }

  mundo& m = mundo::obter();

 private:
  static app::grpc::server* servidor_;
  static std::uint16_t porta_;
};

}  // namespace tovra::test::cancelamento
