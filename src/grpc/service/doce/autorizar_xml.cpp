#include "grpc/service/doce/autorizar_xml.h"

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/util/utf8.h"
#include "grpc/detail/conversoes.h"
#include "grpc/detail/geral_result_category.h"
#include "servico/autorizacao/autorizacao.h"
#include "velk/xml/result_category.h"

namespace tovra::app::grpc::service::doce {

namespace {

namespace servico = tovra::app::servico;
using velk::erp::v10::erfb::nfe::versao_qrcode;
const auto& categoria = tovra::app::log::categoria::grpc_autorizarxml;

}  // namespace

base_call_data::porta autorizar_xml::admitir() {
  // Only a request whose own fields hold: any other is answered by the
  // work, which writes its lines.
  const auto cnpj = velk::erp::v10::cnpj::from_string(request_.cnpj());
  if (!cnpj.has_value()) return porta::seguir;
  velk::core::v6::result::stack stack;
  (void)detail::ler_chave(request_.chave(), stack);
  if (stack.failed() || static_cast<std::uint32_t>(request_.versao_qrcode()) - 1u > 2u) return porta::seguir;
  if (!servico::reservar_autorizacao_xml(request_.xml(), cnpj.value(), lugar_, stack)) {
    recusa_ = detail::cancelado(stack);
    recusar_na_porta();
    return porta::respondida;
  }
  if (!lugar_) return porta::seguir;
  lugar_->soltar();
  return admitida_em(lugar_->destino());
}

void autorizar_xml::process() {
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));

  servico::requisicao::autorizar_xml registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;

  registro.chave = detail::ler_chave(request_.chave(), stack);
  if (stack.failed()) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Chave de acesso inválida", stack, request_.chave(), *cnpj);
    return finish_error(detail::invalido("Chave de acesso inválida"));
  }
  const std::string chave = detail::texto_chave(registro.chave);

  if (request_.has_token_id()) registro.token_id = request_.token_id().value();
  if (request_.has_token_csc()) registro.token_csc = request_.token_csc().value();

  // The request's version minus one, as an unsigned comparison.
  const auto versao = static_cast<std::uint32_t>(request_.versao_qrcode()) - 1u;
  if (versao > 2u) {
    velk::core::v6::result::push<detail::geral_result_category, 1>(stack, "versao_qrcode");
    tovra::app::log::error_stack_chave_cnpj(categoria, "Versão do QrCode inválida", stack, chave, *cnpj);
    return finish_error(detail::invalido("Versão do QrCode inválida"));
  }
  registro.versao_qrcode = static_cast<versao_qrcode>(versao);

  const auto& xml = request_.xml();
  // The endpoint's place before the XML is read: the one the door took, or
  // taken now.
  servico::lugar_envio lugar = std::move(lugar_);
  if (lugar) lugar->prender();
  if (!servico::reservar_autorizacao_xml(xml, *cnpj, lugar, stack)) return finish_error(detail::cancelado(stack));
  auto filtrado = tovra::app::util::filtrar_utf8(velk::core::v6::byte_array(xml.data(), xml.size()), stack);
  if (stack.failed()) {
    tovra::app::log::warning_stack_chave(categoria, "Erro ao filtrar encoding UTF-8 XML de requisição", stack, chave);
    stack.reset();
  }

  registro.xml.load(filtrado, stack);
  if (stack.failed()) {
    tovra::app::log::error_stack_chave_cnpj(categoria, "Erro ao construir XML de requisição", stack, chave, *cnpj);
    // Without memory to read it the XML is not the client's fault.
    if (velk::xml::v6::falta_de_memoria(stack)) return finish_error(detail::cancelado(stack));
    return finish_error(detail::invalido("Erro ao construir XML de requisição"));
  }

  const auto resposta = servico::autorizar_xml(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));

  const auto situacao = detail::ConverterSituacaoDocumento(resposta.situacao);
  if (!situacao.has_value()) return finish_error(detail::interno());
  response_.set_codigo_interno(resposta.codigo_interno.value_or(0));
  if (resposta.chave.has_value()) response_.set_chave(detail::texto_chave(*resposta.chave));
  response_.set_codigo_resposta(resposta.codigo_status);
  response_.set_motivo_receita(resposta.motivo);
  if (resposta.protocolo.has_value()) response_.set_protocolo(std::to_string(*resposta.protocolo));
  response_.set_data_autorizacao(detail::texto_data(resposta.data_autorizacao));
  response_.set_hora_autorizacao(detail::texto_hora(resposta.data_autorizacao));
  response_.set_situacao(*situacao);
  if (resposta.codigo_mensagem.has_value()) response_.mutable_codigo_mensagem()->set_value(*resposta.codigo_mensagem);
  if (resposta.mensagem.has_value()) response_.mutable_mensagem()->set_value(*resposta.mensagem);
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::doce
