#include "grpc/service/standby/configurar_standby_documento.h"

#include "app/servico/status/geral_result_category.h"
#include "grpc/detail/conversoes.h"
#include "servico/standby/configurar_standby.h"

namespace tovra::app::grpc::service::standby {

void configurar_standby_documento::process() {
  namespace servico = tovra::app::servico;
  // The key is the operation's to judge: one of no stored document is "not found".
  const servico::requisicao::configurar_standby_documento registro{request_.chave(), request_.habilitar()};
  velk::core::v6::result::stack stack;
  servico::configurar_standby_documento(registro, stack);
  if (stack.failed()) {
    if (stack.get_value() == 6 && stack.get_category() == servico::status::geral_result_category::instance())
      return finish_error(::grpc::Status(::grpc::StatusCode::NOT_FOUND, stack.get_message()));
    return finish_error(detail::cancelado(stack));
  }
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::standby
