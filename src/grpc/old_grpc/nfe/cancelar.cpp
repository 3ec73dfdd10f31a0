#include "app/log/categorias.h"
#include "grpc/detail/conversoes.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/nfe.h"
#include "servico/cancelamento/cancelamento.h"

namespace tovra::app::old_grpc::method::nfe {

namespace {
namespace servico_app = tovra::app::servico;
namespace detail = TOVRA::App::OldGrpc::detail;
using TOVRA::Grpc::Data::ARGUMENTO_INVALIDO;
using velk::log::v6::flush;
const auto& categoria = tovra::app::log::categoria::old_grpc_nfe_cancelar;
}  // namespace

// The key is checked before the CNPJ, then the substitute key.
void cancelar::process() {
  servico_app::requisicao::cancelar registro;
  velk::core::v6::result::stack s;
  const std::string& chave = request_.chave();
  registro.chave = tovra::app::grpc::detail::ler_chave(chave, s);
  if (s.failed()) {
    velk::log::v6::error(categoria, "Requisição com chave de acesso inválida")
            .add_argument("chave", chave)
            .add_argument("cnpj", std::to_string(request_.cnpj()))
        << flush;
    detail::DefinirErro(response_, detail::ErroGeral(ARGUMENTO_INVALIDO, "Chave de acesso inválida."));
    return responder();
  }
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), categoria, response_, detail::CnpjInvalido, &chave);
  if (!cnpj.has_value()) return responder();
  registro.cnpj = *cnpj;
  registro.justificativa = request_.justificativa();

  const std::string& substituta = request_.chave_substituta();
  if (!substituta.empty()) {
    registro.chave_substituta = tovra::app::grpc::detail::ler_chave(substituta, s);
    if (s.failed()) {
      velk::log::v6::error(categoria, "Requisição com chave de acesso substituta inválida")
              .add_argument("chave", chave)
              .add_argument("chave_substituta", substituta)
              .add_argument("cnpj", std::to_string(request_.cnpj()))
          << flush;
      detail::DefinirErro(response_, detail::ErroGeral(ARGUMENTO_INVALIDO, "Chave de acesso substituta inválida."));
      return responder();
    }
  }

  const auto resposta = servico_app::cancelar(registro, s);
  if (s.failed()) {
    detail::DefinirErro(response_, s);
    if (!detail::Rejeicao(s)) return responder();
  }
  response_.set_motivo(resposta.motivo);
  response_.set_codigo_status(static_cast<std::uint32_t>(resposta.codigo_status));
  response_.set_xml_distribuicao(std::string(resposta.xml.chars(), resposta.xml.size()));
  if (resposta.data_cancelamento.has_value())
    *response_.mutable_data_cancelamento() = detail::ConverterDataHora(*resposta.data_cancelamento);
  if (resposta.protocolo.has_value()) response_.set_numero_protocolo_cancelamento(*resposta.protocolo);
  responder();
}

}  // namespace tovra::app::old_grpc::method::nfe
