#include "grpc/service/cancelamento/pedido_cancelamento.h"

#include "app/log/categorias.h"
#include "grpc/detail/conversoes.h"
#include "servico/cancelamento/cancelamento.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::grpc::service::cancelamento {

namespace {
namespace servico = tovra::app::servico;
using velk::log::v6::flush;
const auto& categoria = tovra::app::log::categoria::grpc_pedidocancelamento;

// Both dates of the answer go through the same text form.
std::string texto(const velk::core::v6::datetime& data) { return velk::core::v6::text_formatter::format("{0}", data); }
}  // namespace

void pedido_cancelamento::process() {
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));

  servico::requisicao::pedido_cancelamento registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;

  registro.chave = detail::ler_chave(request_.chave(), stack);
  if (stack.failed()) {
    velk::log::v6::error(categoria, "Chave de acesso inválida").add_argument("chave_acesso", request_.chave()) << flush;
    return finish_error(detail::invalido("Chave de acesso inválida"));
  }
  registro.justificativa = request_.justificativa();
  if (request_.has_chave_substituta()) {
    const std::string& valor = request_.chave_substituta().value();
    registro.chave_substituta = detail::ler_chave(valor, stack);
    if (stack.failed()) {
      velk::log::v6::error(categoria, "Chave substituta inválida").add_argument("chave_substituta", valor) << flush;
      return finish_error(detail::invalido("Chave substituta inválida"));
    }
  }

  const auto resposta = servico::pedido_cancelamento(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  response_.set_data_pedido(texto(resposta.data_pedido));
  if (resposta.data_resposta.has_value()) response_.mutable_data_resposta()->set_value(texto(*resposta.data_resposta));
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::cancelamento
