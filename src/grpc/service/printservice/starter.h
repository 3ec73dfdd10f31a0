#pragma once

#include <grpcpp/completion_queue.h>

#include "tovra/grpc/service/print_service.grpc.pb.h"

namespace tovra::app::grpc::service::printservice {

// Puts a waiting call object of each PrintService method on the
// queue; keeps no reference to them.
class starter {
 public:
  starter(tovra::grpc::service::PrintService::AsyncService* servico, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::grpc::service::printservice
