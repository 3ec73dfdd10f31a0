#include "grpc/service/standby/configurar_standby.h"

#include "app/log/categorias.h"
#include "app/servico/status/geral_result_category.h"
#include "grpc/detail/conversoes.h"
#include "servico/standby/configurar_standby.h"

namespace tovra::app::grpc::service::standby {

void configurar_standby::process() {
  namespace servico = tovra::app::servico;
  const auto cnpj = detail::ler_cnpj(tovra::app::log::categoria::grpc_configurarstandby, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  // The minutes go as received; the operation widens them to milliseconds.
  const servico::requisicao::configurar_standby registro{*cnpj, request_.minutos_standby()};
  velk::core::v6::result::stack stack;
  servico::configurar_standby(registro, stack);
  if (stack.failed()) {
    if (stack.get_value() == 1 && stack.get_category() == servico::status::geral_result_category::instance())
      return finish_error(::grpc::Status(::grpc::StatusCode::NOT_FOUND, stack.get_message()));
    return finish_error(detail::cancelado(stack));
  }
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::standby
