#include "grpc/service/printservice/recuperar_empresas.h"

#include "app/log/categorias.h"
#include "grpc/detail/conversoes.h"
#include "servico/impressao/impressao.h"

namespace tovra::app::grpc::service::printservice {

void recuperar_empresas::process() {
  namespace servico = tovra::app::servico;
  servico::requisicao::recuperar_empresas registro;
  registro.lista_cnpj.reserve(static_cast<std::size_t>(request_.cpnjs_size()));
  for (const auto& texto : request_.cpnjs()) {
    const auto cnpj = detail::ler_cnpj(tovra::app::log::categoria::grpc_recuperarempresas, texto);
    if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
    registro.lista_cnpj.push_back(*cnpj);
  }
  velk::core::v6::result::stack stack;
  const auto empresas = servico::recuperar_empresas(registro, stack);
  // A company that is not registered is a failure like any other here.
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  for (const auto& e : empresas) {
    auto* info = response_.add_informacoes_empresa();
    info->set_cnpj(e.get_cnpj().to_string());
    info->set_razao_social(e.get_razao_social().toStdString());
    if (const auto email = e.get_email(); email.has_value()) info->set_email(email->toStdString());
    info->mutable_uf()->set_value(e.get_uf().toStdString());
  }
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::printservice
