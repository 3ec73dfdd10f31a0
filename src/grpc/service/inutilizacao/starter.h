#pragma once

#include <grpcpp/completion_queue.h>

#include "tovra/grpc/service/inutilizacao.grpc.pb.h"

namespace tovra::app::grpc::service::inutilizacao {

// Puts a waiting call object of every Inutilizacao method on the queue;
// keeps no reference to them.
class starter {
 public:
  starter(tovra::grpc::service::Inutilizacao::AsyncService* servico, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::grpc::service::inutilizacao
