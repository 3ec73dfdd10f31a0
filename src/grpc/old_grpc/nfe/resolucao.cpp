#include "app/log/categorias.h"
#include "grpc/detail/conversoes.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/nfe.h"
#include "servico/consulta/consulta.h"

// Documents in doubt: resolution against the tax authority and discard.
namespace tovra::app::old_grpc::method::nfe {

namespace {
namespace servico_app = tovra::app::servico;
namespace detail = TOVRA::App::OldGrpc::detail;
using velk::log::v6::flush;
const auto& categoria = tovra::app::log::categoria::old_grpc_nfe_resolver;
}  // namespace

void resolver::process() {
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), categoria, response_);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::resolver_documento_eletronico registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack s;
  registro.chave = tovra::app::grpc::detail::ler_chave(request_.chave(), s);
  if (s.failed()) {
    velk::log::v6::error(categoria, "Chave de acesso inválida").add_argument("Chave de acesso", request_.chave())
        << flush;
    detail::DefinirErro(response_, s);
    return responder();
  }

  const auto resposta = servico_app::resolver_documento_eletronico(registro, s);
  if (s.failed()) {
    detail::DefinirErro(response_, s);
    return responder();
  }
  if (!detail::DefinirSituacao(response_, static_cast<std::uint32_t>(resposta.situacao))) return responder();
  response_.set_motivo(resposta.motivo);
  response_.set_codigo_status(static_cast<std::uint32_t>(resposta.codigo_status));
  if (resposta.data_protocolo.has_value())
    *response_.mutable_data_protocolo() = detail::ConverterDataHora(*resposta.data_protocolo);
  if (resposta.protocolo.has_value()) response_.set_numero_protocolo(*resposta.protocolo);
  if (resposta.codigo_mensagem.has_value())
    response_.set_codigo_mensagem(static_cast<std::uint32_t>(*resposta.codigo_mensagem));
  if (resposta.mensagem.has_value()) response_.set_mensagem(*resposta.mensagem);
  responder();
}

// The request names no company; the operation converts and checks the key.
void descartar::process() {
  servico_app::requisicao::descartar_documento_eletronico registro;
  registro.chave = request_.chave();
  velk::core::v6::result::stack s;
  servico_app::descartar_documento_eletronico(registro, s);
  detail::Concluir(response_, s);
  responder();
}

}  // namespace tovra::app::old_grpc::method::nfe
