#pragma once

#include <grpcpp/completion_queue.h>

#include "tovra/grpc/service/xml.grpc.pb.h"

namespace tovra::app::grpc::service::xml {

// Puts a waiting call object of each Xml method on the queue, in
// the service's method order; keeps no reference to them.
class starter {
 public:
  starter(tovra::grpc::service::Xml::AsyncService* servico, ::grpc::ServerCompletionQueue* fila);
};

}  // namespace tovra::app::grpc::service::xml
