#pragma once

#include <grpcpp/completion_queue.h>

#include "tovra/grpc/service/empresa.grpc.pb.h"

namespace tovra::app::grpc::service::empresa {

// Puts a waiting call object of every Empresa method on the queue;
// keeps no reference to them.
class starter {
 public:
  starter(tovra::grpc::service::Empresa::AsyncService* servico, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::grpc::service::empresa
