#include "app/log/categorias.h"
#include "grpc/detail/conversoes.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/nfe.h"
#include "servico/xml/xml.h"

namespace tovra::app::old_grpc::method::nfe {

namespace {
namespace servico_app = tovra::app::servico;
namespace detail = TOVRA::App::OldGrpc::detail;
using velk::log::v6::flush;
const auto& categoria = tovra::app::log::categoria::old_grpc_nfe_recuperarxml;

std::string bytes(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }
}  // namespace

void recuperar_xml::process() {
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), categoria, response_);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::recuperar_xml registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack s;
  registro.chave = tovra::app::grpc::detail::ler_chave(request_.chave(), s);
  if (s.failed()) {
    velk::log::v6::error(categoria, "Chave de acesso inválida")
            .add_argument("chave_acesso", request_.chave())
            .add_argument("CNPJ", std::to_string(request_.cnpj()))
        << flush;
    detail::DefinirErro(response_,
                        detail::ErroGeral(TOVRA::Grpc::Data::ARGUMENTO_INVALIDO, "Chave de acesso inválida."));
    return responder();
  }

  const auto resposta = servico_app::recuperar_xml(registro, s);
  if (s.failed()) {
    detail::DefinirErro(response_, s);
    return responder();
  }
  if (!detail::DefinirSituacao(response_, static_cast<std::uint32_t>(resposta.situacao))) return responder();
  response_.set_xml_autorizacao(bytes(resposta.xml_autorizacao));
  response_.set_xml_cancelamento(bytes(resposta.xml_cancelamento));
  response_.set_xml_carta_correcao(bytes(resposta.xml_carta_correcao));
  responder();
}

}  // namespace tovra::app::old_grpc::method::nfe
