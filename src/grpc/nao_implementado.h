#pragma once

#include <grpcpp/completion_queue.h>
#include <grpcpp/impl/service_type.h>

#include <initializer_list>
#include <string_view>

namespace tovra::app::grpc {

// Puts one waiting call object on the queue for every method of the service
// that is not among `com_endpoint`; each answers UNIMPLEMENTED at once, so
// that a registered method without its endpoint never leaves a caller
// waiting. `nome_completo` is the service's full protobuf name.
void iniciar_nao_implementados(::grpc::Service& servico, std::string_view nome_completo,
                               std::initializer_list<std::string_view> com_endpoint,
                               ::grpc::ServerCompletionQueue* fila);

}  // namespace tovra::app::grpc
