#pragma once

#include <grpcpp/completion_queue.h>

#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::app::grpc::service::doce {

// Puts a waiting call object of every DOCe method on the queue;
// keeps no reference to them.
class starter {
 public:
  starter(tovra::grpc::service::DOCe::AsyncService* servico, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::grpc::service::doce
