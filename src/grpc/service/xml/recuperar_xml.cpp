#include "grpc/service/xml/recuperar_xml.h"

#include <google/protobuf/stubs/common.h>

#include "app/log/categorias.h"
#include "app/servico/status/geral_result_category.h"
#include "grpc/detail/conversoes.h"
#include "servico/xml/xml.h"
#include "velk/log/logger.h"

namespace tovra::app::grpc::service::xml {

void recuperar_xml::process() {
  namespace servico = tovra::app::servico;
  const auto& categoria = tovra::app::log::categoria::grpc_recuperarxml;
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));

  servico::requisicao::recuperar_xml registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;
  registro.chave = detail::ler_chave(request_.chave(), stack);
  if (stack.failed()) {
    velk::log::v6::error(categoria, "Chave de acesso inválida")
            .add_argument("chave_acesso", request_.chave())
            .add_argument("CNPJ", request_.cnpj())
        << velk::log::v6::flush;
    return finish_error(detail::invalido("Chave de acesso inválida"));
  }

  const auto resposta = servico::recuperar_xml(registro, stack);
  if (stack.failed()) {
    const bool geral = stack.get_category() == servico::status::geral_result_category::instance();
    if (geral && (stack.get_value() == 1 || stack.get_value() == 6))
      return finish_error(::grpc::Status(::grpc::StatusCode::NOT_FOUND, stack.get_message()));
    return finish_error(detail::cancelado(stack));
  }
  const auto situacao = detail::ConverterSituacaoDocumento(static_cast<std::uint32_t>(resposta.situacao));
  if (!situacao.has_value()) return finish_error(detail::interno());
  // The reply field is a string: bytes that are not UTF-8 would reach the
  // client as a message it cannot read.
  const auto* dados = reinterpret_cast<const char*>(resposta.xml_autorizacao.data());
  const auto tamanho = resposta.xml_autorizacao.size();
  if (!google::protobuf::internal::IsStructurallyValidUTF8(dados, static_cast<int>(tamanho))) {
    velk::log::v6::error(categoria, "XML armazenado não está em UTF-8")
            .add_argument("chave_acesso", request_.chave())
            .add_argument("CNPJ", request_.cnpj())
        << velk::log::v6::flush;
    return finish_error(::grpc::Status(::grpc::StatusCode::INTERNAL, "XML armazenado inválido"));
  }
  response_.set_situacao(*situacao);
  response_.set_xml(dados, tamanho);
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::xml
