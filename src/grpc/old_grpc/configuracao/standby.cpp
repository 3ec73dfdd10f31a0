#include "app/log/categorias.h"
#include "grpc/old_grpc/configuracao.h"
#include "grpc/old_grpc/detail.h"
#include "servico/standby/configurar_standby.h"

// The standby set by hand, of a company or of one document.
namespace tovra::app::old_grpc::method::configuracao {

namespace {
namespace servico_app = tovra::app::servico;
namespace detail = TOVRA::App::OldGrpc::detail;
}  // namespace

void configurar_standby::process() {
  const auto cnpj = detail::ConverterCnpj(
      request_.cnpj(), tovra::app::log::categoria::old_grpc_configuracao_configurarstandby, response_);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::configurar_standby registro;
  registro.cnpj = *cnpj;
  registro.minutos_standby = request_.minutos_standby();
  velk::core::v6::result::stack s;
  servico_app::configurar_standby(registro, s);
  detail::Concluir(response_, s);
  responder();
}

// The key goes to the operation as received: it looks the document up by it.
void configurar_standby_documento::process() {
  servico_app::requisicao::configurar_standby_documento registro;
  registro.chave = request_.chave();
  registro.habilitar = request_.habilitar();
  velk::core::v6::result::stack s;
  servico_app::configurar_standby_documento(registro, s);
  detail::Concluir(response_, s);
  responder();
}

}  // namespace tovra::app::old_grpc::method::configuracao
