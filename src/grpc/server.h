#pragma once

#include <grpcpp/completion_queue.h>
#include <grpcpp/server.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "configuration/type/service.h"
#include "grpc/service_manager_interface.h"
#include "velk/core/expected.h"

namespace tovra::app::grpc {

// One gRPC API on one TCP port: the gRPC server with the manager's services,
// its single completion queue and the polling threads that hand each event
// to the call object it belongs to.
class server {
 public:
  server(tovra::configuration::type::service::endpoint endpoint, std::unique_ptr<service_manager_interface> manager);
  server(const server&) = delete;
  server& operator=(const server&) = delete;
  ~server();

  // Builds, starts and begins polling; called once. A port that cannot be
  // bound (in use, not permitted, an address not of this host) fails with
  // nothing started. Returns the port bound (port 0 picks a free one).
  velk::core::v6::expected<std::uint16_t> start();
  // How long a stop lets a stream, an answer not taken or an open
  // connection run on.
  static constexpr std::chrono::milliseconds carencia{3000};
  // The call objects each method keeps waiting for its calls. gRPC hands an
  // arriving call to a waiting object, and a call finds none until a
  // polling thread has taken the event of the one before and posted its
  // successor: with a single object a method's calls went in one at a time,
  // so that under a storm of one method's calls (ones the door refuses) its
  // other calls, another state's authorisations, queued inside gRPC behind
  // them while the polling threads took their events in turn.
  static constexpr int objetos_por_metodo = 16;

  // Stops accepting calls, answers the unary calls in progress, cancels the
  // streams still running after the grace, and joins the polling threads:
  // it returns within the grace of the last answer of a unary call, whatever
  // the clients do. Harmless on a server never started and when repeated.
  void stop();

  std::uint16_t porta() const noexcept { return porta_; }

 private:
  tovra::configuration::type::service::endpoint endpoint_;
  std::unique_ptr<service_manager_interface> manager_;
  std::vector<std::thread> threads_;
  std::unique_ptr<::grpc::Server> server_;
  std::unique_ptr<::grpc::ServerCompletionQueue> cq_;
  std::uint16_t porta_ = 0;
  bool parado_ = false;
};

}  // namespace tovra::app::grpc
