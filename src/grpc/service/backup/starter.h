#pragma once

#include <grpcpp/completion_queue.h>

#include "tovra/grpc/service/backup.grpc.pb.h"

namespace tovra::app::grpc::service::backup {

// Puts a waiting call object of every Backup method on the queue;
// keeps no reference to them.
class starter {
 public:
  starter(tovra::grpc::service::Backup::AsyncService* servico, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::grpc::service::backup
