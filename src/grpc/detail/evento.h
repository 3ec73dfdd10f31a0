#pragma once

#include <grpcpp/support/status.h>

#include <string>
#include <string_view>

#include "app/servico/status/geral_result_category.h"
#include "grpc/detail/conversoes.h"
#include "velk/core/result.h"
#include "velk/log/logger.h"

// What the event endpoints of the current API share around the fields each
// event reads itself.
namespace tovra::app::grpc::detail {

// What a reader of an event's own fields is given: the endpoint's log
// category, the key text its refusals name and the call's stack.
struct campos_evento {
  const velk::log::v6::category& categoria;
  const std::string& chave;
  velk::core::v6::result::stack& stack;

  ::grpc::Status campo_invalido(std::string_view campo) const {
    return detail::campo_invalido(categoria, campo, chave);
  }
};

// The reader of an event that has no fields of its own.
template <class Pedido, class Registro>
::grpc::Status sem_campos(const Pedido&, Registro&, const campos_evento&) {
  return ::grpc::Status::OK;
}

// The status an event operation's outcome is answered with: OK when it
// succeeded and, where `recusa_e_resposta` holds, when the tax authority
// refused the event (general code 10), whose status and motive the returned
// record carries; otherwise CANCELLED with the stack's message.
inline ::grpc::Status desfecho(const velk::core::v6::result::stack& stack, bool recusa_e_resposta) {
  if (!stack.failed()) return ::grpc::Status::OK;
  const bool recusa =
      stack.get_category() == tovra::app::servico::status::geral_result_category::instance() && stack.get_value() == 10;
  if (recusa_e_resposta && recusa) return ::grpc::Status::OK;
  return cancelado(stack);
}

}  // namespace tovra::app::grpc::detail
