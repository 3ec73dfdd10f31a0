#include "grpc/service/doce/cancelar.h"

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/cancelamento_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/chamada_result_category.h"
#include "grpc/detail/conversoes.h"
#include "servico/cancelamento/cancelamento.h"
#include "servico/relato.h"

namespace tovra::app::grpc::service::doce {

namespace {

namespace servico = tovra::app::servico;
const auto& categoria = tovra::app::log::categoria::grpc_cancelar;

void preencher_resposta(tovra::grpc::response::doce::Cancelar& resposta, std::uint32_t codigo_interno,
                        std::uint32_t codigo_resposta, const std::string& motivo, const std::string& protocolo,
                        const velk::core::v6::optional<velk::core::v6::datetime>& data) {
  resposta.set_codigo_interno(codigo_interno);
  resposta.set_chave("");
  resposta.set_codigo_resposta(codigo_resposta);
  resposta.set_motivo_receita(motivo);
  resposta.set_protocolo(protocolo);
  resposta.set_data_autorizacao(detail::texto_data(data));
  resposta.set_hora_autorizacao(detail::texto_hora(data));
}

}  // namespace

void cancelar::process() {
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));

  servico::requisicao::cancelar registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;

  registro.chave = detail::ler_chave(request_.chave(), stack);
  if (stack.failed()) {
    tovra::app::log::error_stack(categoria, "Requisição com chave de acesso inválida: " + request_.chave(), stack);
    return finish_error(detail::invalido("Chave inválida"));
  }
  registro.justificativa = request_.justificativa();
  if (request_.has_chave_substituta()) {
    const std::string& texto = request_.chave_substituta().value();
    registro.chave_substituta = detail::ler_chave(texto, stack);
    if (stack.failed()) {
      tovra::app::log::error_stack(categoria, "Requisição com chave substituta inválida: " + texto, stack);
      return finish_error(detail::invalido("Chave substituta inválida"));
    }
  }

  const auto resposta = servico::cancelar(registro, stack);
  const auto& geral = servico::status::geral_result_category::instance();
  const auto& cancelamento = servico::status::cancelamento_result_category::instance();
  if (!stack.failed() || (stack.get_category() == geral && stack.get_value() == 10)) {
    // A code 10 is the tax authority's own refusal: its status and motive
    // are the answer.
    const std::uint32_t interno =
        resposta.codigo_interno.has_value() ? static_cast<std::uint32_t>(*resposta.codigo_interno) : 0u;
    preencher_resposta(response_, interno, static_cast<std::uint16_t>(resposta.codigo_status), resposta.motivo,
                       resposta.protocolo.has_value() ? std::to_string(*resposta.protocolo) : std::string(),
                       resposta.data_cancelamento);
  } else if (stack.get_category() == cancelamento && stack.get_value() == 1) {
    preencher_resposta(response_, 0, 501, "[TOVRA] Prazo de cancelamento superior ao previsto na Legislação", "", {});
  } else if (stack.get_category() == cancelamento && stack.get_value() == 2) {
    preencher_resposta(response_, 0, 912, "[TOVRA] NF-e Substituta inexistente", "", {});
  } else if (stack.get_category() == tovra::app::status::chamada_result_category::instance() ||
             servico::conexao_sem_envio(stack)) {
    // Nothing was sent (refused, or no connection got that far): the client
    // is told why.
    return finish_error(detail::cancelado(stack));
  } else {
    return finish_error(::grpc::Status(::grpc::StatusCode::INTERNAL, "Erro ao cancelar documento eletrônico"));
  }
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::doce
