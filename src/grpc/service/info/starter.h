#pragma once

#include <grpcpp/completion_queue.h>

#include "tovra/grpc/service/info.grpc.pb.h"

namespace tovra::app::grpc::service::info {

// Puts a waiting call object of every Info method on the queue;
// keeps no reference to them.
class starter {
 public:
  starter(tovra::grpc::service::Info::AsyncService* servico, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::grpc::service::info
