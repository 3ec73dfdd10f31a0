#include "support/grpc_client.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/byte_buffer.h>

#include <condition_variable>
#include <mutex>

namespace tovra::test::grpc {

std::shared_ptr<::grpc::Channel> canal(std::uint16_t porta) {
  auto c = ::grpc::CreateChannel("127.0.0.1:" + std::to_string(porta), ::grpc::InsecureChannelCredentials());
  c->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(10));
  return c;
}

void prazo(::grpc::ClientContext& ctx, std::chrono::milliseconds ms) {
  ctx.set_deadline(std::chrono::system_clock::now() + ms);
}

resposta_bruta chamar_bruto(const std::shared_ptr<::grpc::Channel>& canal, const std::string& metodo,
                            const std::string& corpo, std::chrono::milliseconds ms) {
  ::grpc::GenericStub stub(canal);
  ::grpc::ClientContext ctx;
  prazo(ctx, ms);
  ::grpc::Slice fatia(corpo);
  ::grpc::ByteBuffer pedido(&fatia, 1);
  ::grpc::ByteBuffer recebido;
  std::mutex m;
  std::condition_variable cv;
  bool pronto = false;
  resposta_bruta r;
  stub.UnaryCall(&ctx, metodo, ::grpc::StubOptions(), &pedido, &recebido, [&](::grpc::Status s) {
    std::lock_guard<std::mutex> trava(m);
    r.status = std::move(s);
    pronto = true;
    cv.notify_one();
  });
  std::unique_lock<std::mutex> trava(m);
  cv.wait(trava, [&] { return pronto; });
  if (r.status.ok()) {
    std::vector<::grpc::Slice> fatias;
    if (recebido.Dump(&fatias).ok())
      for (const auto& f : fatias) r.corpo.append(reinterpret_cast<const char*>(f.begin()), f.size());
  }
  return r;
}

}  // namespace tovra::test::grpc
