#include "app/log/categorias.h"
#include "app/servico/status/geral_result_category.h"
#include "grpc/detail/conversoes.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/geral_result_category.h"
#include "grpc/old_grpc/nfe.h"
#include "servico/consulta/consulta.h"

// The stored document of a key, or the last one of a model and series.
namespace tovra::app::old_grpc::method::nfe {

namespace {

namespace servico_app = tovra::app::servico;
namespace detail = TOVRA::App::OldGrpc::detail;
namespace categoria = tovra::app::log::categoria;
using velk::log::v6::flush;
using documento = tovra::repository::entity::documento_eletronico;

// Both replies have the same fields.
template <class Resposta>
void responder_documento(Resposta& resposta, const velk::core::v6::result::stack& s,
                         const velk::core::v6::optional<documento>& encontrado) {
  if (s.failed()) return detail::DefinirErro(resposta, s);
  if (!encontrado.has_value())
    return detail::DefinirErro(resposta, detail::ErroGeral(TOVRA::Grpc::Data::FALHA_AO_ENCONTRAR_DOCUMENTO,
                                                           "Não foi possível encontrar um documento."));
  const documento& d = *encontrado;
  if (!detail::DefinirSituacao(resposta, static_cast<std::uint32_t>(d.get_situacao()))) return;
  resposta.set_numero(d.get_numero());
  if (auto emissao = detail::ConverterDataHora(d.get_data_emissao()))
    resposta.set_allocated_data_emissao(emissao.release());
  resposta.set_chave(d.get_chave().toStdString());
  resposta.set_serie(d.get_serie());
  if (d.get_data_autorizacao().has_value())
    if (auto data = detail::ConverterDataHora(*d.get_data_autorizacao()))
      resposta.set_allocated_data_autorizacao(data.release());
  resposta.set_protocolo_autorizacao(tovra::app::grpc::detail::texto_protocolo(d.get_protocolo_autorizacao()));
  if (d.get_data_cancelamento().has_value())
    if (auto data = detail::ConverterDataHora(*d.get_data_cancelamento()))
      resposta.set_allocated_data_cancelamento(data.release());
  resposta.set_protocolo_cancelamento(tovra::app::grpc::detail::texto_protocolo(d.get_protocolo_cancelamento()));
  if (d.get_motivo().has_value()) resposta.set_motivo(d.get_motivo()->toStdString());
}

}  // namespace

void consultar_documento_eletronico::process() {
  const auto& log = categoria::old_grpc_nfe_consultardocumentoeletronico;
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), log, response_);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::consultar_documento_eletronico registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack s;
  registro.chave = tovra::app::grpc::detail::ler_chave(request_.chave(), s);
  if (s.failed()) {
    velk::log::v6::error(log, "Requisição com chave de acesso inválida") << flush;
    velk::core::v6::result::push<servico_app::status::geral_result_category, 12>(s, "chave_acesso");
    detail::DefinirErro(response_, s);
    return responder();
  }
  const auto encontrado = servico_app::consultar_documento_eletronico(registro, s);
  responder_documento(response_, s, encontrado);
  responder();
}

void consultar_ultimo_documento_eletronico::process() {
  const auto& log = categoria::old_grpc_nfe_consultarultimodocumentoeletronico;
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), log, response_);
  if (!cnpj.has_value()) return responder();

  velk::core::v6::result::stack s;
  const auto modelo = static_cast<std::uint32_t>(request_.modelo());
  if (modelo > 1u) {
    velk::log::v6::error(log, "Requisição com modelo inválido") << flush;
    velk::core::v6::result::push<geral_result_category, 1>(s, "modelo");
    detail::DefinirErro(response_,
                        detail::ErroGeral(TOVRA::Grpc::Data::ARGUMENTO_INVALIDO, "Modelo da nota é inválido."));
    return responder();
  }
  servico_app::requisicao::consultar_ultimo_documento_eletronico registro;
  registro.cnpj = *cnpj;
  registro.modelo = static_cast<std::int32_t>(modelo);
  registro.serie = request_.serie();
  const auto encontrado = servico_app::consultar_ultimo_documento_eletronico(registro, s);
  responder_documento(response_, s, encontrado);
  responder();
}

}  // namespace tovra::app::old_grpc::method::nfe
