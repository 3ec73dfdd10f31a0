#pragma once

#include <grpcpp/completion_queue.h>
#include <grpcpp/server_builder.h>

namespace tovra::app::grpc {

// What a server knows of the API it serves: the services to register and,
// once the server runs, a waiting call object for every method at each
// `start` (the server asks for several).
class service_manager_interface {
 public:
  virtual ~service_manager_interface() = default;
  virtual void register_services(::grpc::ServerBuilder& builder) = 0;
  virtual void start(::grpc::ServerCompletionQueue* fila) = 0;
};

}  // namespace tovra::app::grpc
