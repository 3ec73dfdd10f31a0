#include "app/log/categorias.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/nfe.h"
#include "servico/inutilizacao/inutilizacao.h"

namespace tovra::app::old_grpc::method::nfe {

namespace {
namespace servico_app = tovra::app::servico;
namespace detail = TOVRA::App::OldGrpc::detail;
using velk::erp::v10::erfb::modelo;
}  // namespace

void inutilizacao::process() {
  const auto cnpj =
      detail::ConverterCnpj(request_.cnpj(), tovra::app::log::categoria::old_grpc_nfe_inutilizacao, response_);
  if (!cnpj.has_value()) return responder();

  // The model by its fiscal code; any other code (0, an absent field,
  // included) is refused before the operation.
  servico_app::requisicao::inutilizacao registro;
  if (request_.modelo() == 55) {
    registro.modelo = modelo::nfe;
  } else if (request_.modelo() == 65) {
    registro.modelo = modelo::nfce;
  } else {
    detail::DefinirErro(response_,
                        detail::ErroGeral(TOVRA::Grpc::Data::ARGUMENTO_INVALIDO, "Modelo da nota é inválido."));
    return responder();
  }
  registro.cnpj = *cnpj;
  registro.justificativa = request_.justificativa();
  registro.ano = request_.ano();
  registro.serie = request_.serie();
  registro.numero_inicial = request_.numero_inicial();
  registro.numero_final = request_.numero_final();

  velk::core::v6::result::stack s;
  const auto resposta = servico_app::inutilizacao(registro, s);
  if (s.failed()) {
    detail::DefinirErro(response_, s);
    if (!detail::Rejeicao(s)) return responder();
  }
  response_.set_codigo_status(resposta.codigo_status);
  response_.set_motivo(resposta.motivo);
  response_.set_xml_distribuicao(std::string(resposta.xml_distribuicao.chars(), resposta.xml_distribuicao.size()));
  if (resposta.numero_protocolo.has_value()) response_.set_numero_protocolo(*resposta.numero_protocolo);
  responder();
}

}  // namespace tovra::app::old_grpc::method::nfe
