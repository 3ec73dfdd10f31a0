#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/generic/generic_stub.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::test::grpc {

// A plain-TCP channel to a server on 127.0.0.1, connected before it returns.
std::shared_ptr<::grpc::Channel> canal(std::uint16_t porta);

// A unary call with raw request bytes to a method path
// ("/tovra.grpc.service.DOCe/AutorizarXml"): requests that the generated
// stubs would not write.
struct resposta_bruta {
  ::grpc::Status status;
  std::string corpo;
};
resposta_bruta chamar_bruto(const std::shared_ptr<::grpc::Channel>& canal, const std::string& metodo,
                            const std::string& corpo,
                            std::chrono::milliseconds prazo = std::chrono::milliseconds(10000));

// A deadline for one call of a test.
void prazo(::grpc::ClientContext& ctx, std::chrono::milliseconds ms = std::chrono::milliseconds(30000));

// One unary call through a generated stub's method, with the test deadline.
template <class Stub, class Request, class Response>
::grpc::Status chamar(Stub& stub, ::grpc::Status (Stub::*metodo)(::grpc::ClientContext*, const Request&, Response*),
                      const Request& pedido, Response& resposta) {
  ::grpc::ClientContext ctx;
  prazo(ctx);
  return (stub.*metodo)(&ctx, pedido, &resposta);
}

}  // namespace tovra::test::grpc
