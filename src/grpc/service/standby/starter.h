#pragma once

#include <grpcpp/completion_queue.h>

#include "tovra/grpc/service/standby.grpc.pb.h"

namespace tovra::app::grpc::service::standby {

// Puts a waiting call object of each Standby method on the queue;
// keeps no reference to them.
class starter {
 public:
  starter(tovra::grpc::service::Standby::AsyncService* servico, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::grpc::service::standby
