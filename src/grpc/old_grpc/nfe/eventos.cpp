#include <algorithm>

#include "app/log/categorias.h"
#include "grpc/detail/conversoes.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/nfe.h"
#include "servico/evento/evento.h"

// The NF-e events: correction letter, delivery failure and its cancellation.
namespace tovra::app::old_grpc::method::nfe {

namespace {

namespace servico_app = tovra::app::servico;
namespace detail = TOVRA::App::OldGrpc::detail;
namespace categoria = tovra::app::log::categoria;
using TOVRA::Grpc::Data::FALHA_AO_CONVERTER_VALOR;
using velk::log::v6::flush;

// Sequence and attempt numbers above 255 reach the operation as 255.
std::uint8_t limitar_255(std::uint32_t valor) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(valor, 255)); }

// The decimal of a legacy pair, its factor limited to 0 to 65,535.
velk::core::v6::decimal decimal(const TOVRA::Grpc::Data::Decimal& valor) {
  return {valor.number(), static_cast<std::uint16_t>(std::clamp<std::int32_t>(valor.factor(), 0, 65535))};
}

std::string protocolo(const velk::core::v6::optional<std::uint64_t>& valor) {
  return tovra::app::grpc::detail::texto_protocolo(valor);
}

// The answer of a delivery-failure event or of its cancellation.
template <class Resposta, class Registro>
void preencher(Resposta& resposta, const Registro& registro,
               const velk::core::v6::optional<velk::core::v6::datetime>& data,
               TOVRA::Grpc::Data::DateTime* (Resposta::*campo)()) {
  resposta.set_motivo(registro.motivo_receita);
  resposta.set_codigo_status(registro.codigo_resposta);
  if (data.has_value()) *(resposta.*campo)() = detail::ConverterDataHora(*data);
  resposta.set_protocolo(protocolo(registro.protocolo));
}

}  // namespace

void carta_correcao::process() {
  const auto& log = categoria::old_grpc_nfe_cartacorrecao;
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), log, response_);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::carta_correcao registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack s;
  registro.chave = tovra::app::grpc::detail::ler_chave(request_.chave(), s);
  if (s.failed()) {
    velk::log::v6::error(log, "Chave de acesso inválida")
            .add_argument("chave_acesso", request_.chave())
            .add_argument("CNPJ", std::to_string(request_.cnpj()))
        << flush;
    detail::DefinirErro(response_,
                        detail::ErroGeral(TOVRA::Grpc::Data::ARGUMENTO_INVALIDO, "Chave de acesso inválida"));
    return responder();
  }
  // Only a date-time with both parts is passed on; the operation dates the
  // event itself.
  if (request_.has_data_evento() && request_.data_evento().has_date() && request_.data_evento().has_time())
    registro.data_evento = detail::ConverterDataHora(request_.data_evento());
  registro.numero_sequencial = limitar_255(request_.numero_sequencial());
  registro.correcao = request_.correcao();
  registro.email_destinatario = request_.email_destinatario();
  registro.imprimir = request_.imprimir();
  if (!request_.impressora().empty()) registro.nome_impressora = request_.impressora();

  const auto resposta = servico_app::carta_correcao(registro, s);
  if (s.failed()) {
    detail::DefinirErro(response_, s);
    if (!detail::Rejeicao(s)) return responder();
  }
  response_.set_motivo(resposta.motivo_receita);
  response_.set_codigo_status(static_cast<std::uint32_t>(resposta.codigo_resposta));
  // A refused letter has no protocol: the legacy contract leaves it empty,
  // so that a client never takes the refusal for a registered letter.
  if (!s.failed()) response_.set_protocolo(protocolo(resposta.protocolo));
  responder();
}

// The key is checked before the CNPJ here.
void insucesso_entrega_nfe::process() {
  const auto& log = categoria::old_grpc_nfe_insucessoentreganfe;
  servico_app::requisicao::insucesso_entrega_nfe registro;
  velk::core::v6::result::stack s;
  registro.chave = tovra::app::grpc::detail::ler_chave(request_.chave(), s);
  if (s.failed()) {
    velk::log::v6::error(log, "Chave de acesso inválida")
            .add_argument("chave_acesso", request_.chave())
            .add_argument("CNPJ", std::to_string(request_.cnpj()))
        << flush;
    detail::DefinirErro(response_, detail::ErroGeral(FALHA_AO_CONVERTER_VALOR, "Chave de acesso inválida."));
    return responder();
  }
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), log, response_, FALHA_AO_CONVERTER_VALOR);
  if (!cnpj.has_value()) return responder();
  registro.cnpj = *cnpj;
  registro.numero_sequencial = limitar_255(request_.numero_sequencial());
  registro.data_hora_emissao = detail::ConverterDataHora(request_.data_hora_emissao());
  registro.data_hora_tentativa_entrega = detail::ConverterDataHora(request_.data_hora_tentativa_entrega());
  registro.numero_tentativa_entrega = std::uint16_t{limitar_255(request_.numero_tentativa_entrega())};

  const auto motivo = static_cast<std::uint32_t>(request_.motivo());
  if (motivo > 3u) {
    velk::log::v6::error(log, "Requisição com motivo inválido.") << flush;
    detail::DefinirErro(response_, detail::ErroGeral(TOVRA::Grpc::Data::ARGUMENTO_INVALIDO,
                                                     "Motivo do insucesso da entrega da NFe inválido."));
    return responder();
  }
  registro.motivo = static_cast<servico_app::requisicao::insucesso_entrega_nfe::motivo_insucesso>(motivo);
  // An empty text is the only way the legacy message says "no
  // justification"; passed on, the event would refuse every reason but
  // "Outros" that comes without one.
  if (!request_.justificativa_motivo().empty()) registro.justificativa_motivo = request_.justificativa_motivo();
  if (request_.has_latitude_entrega()) registro.latitude_gps = decimal(request_.latitude_entrega());
  if (request_.has_longitude_entrega()) registro.longitude_gps = decimal(request_.longitude_entrega());
  registro.hash_tentativa_entrega = request_.hash_tentativa_entrega();
  if (request_.has_data_hora_hash_tentativa_entrega())
    registro.data_hora_hash_tentativa_entrega = detail::ConverterDataHora(request_.data_hora_hash_tentativa_entrega());

  const auto resposta = servico_app::insucesso_entrega_nfe(registro, s);
  if (s.failed()) {
    detail::DefinirErro(response_, s);
    return responder();
  }
  preencher(response_, resposta, resposta.data_hora_autorizacao,
            &mensagem::RespostaInsucessoEntregaNFe::mutable_data_hora_autorizacao);
  responder();
}

void cancelar_insucesso_entrega_nfe::process() {
  const auto cnpj = detail::ConverterCnpj(request_.cnpj(), categoria::old_grpc_nfe_cancelarinsucessoentreganfe,
                                          response_, FALHA_AO_CONVERTER_VALOR);
  if (!cnpj.has_value()) return responder();

  servico_app::requisicao::cancelar_insucesso_entrega_nfe registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack s;
  registro.chave = tovra::app::grpc::detail::ler_chave(request_.chave(), s);
  if (s.failed()) {
    detail::DefinirErro(response_, detail::ErroGeral(FALHA_AO_CONVERTER_VALOR, "Chave de acesso inválida."));
    return responder();
  }
  registro.numero_sequencial = limitar_255(request_.numero_sequencial());
  registro.data_hora_emissao = detail::ConverterDataHora(request_.data_hora_emissao());

  const auto resposta = servico_app::cancelar_insucesso_entrega_nfe(registro, s);
  if (s.failed()) {
    detail::DefinirErro(response_, s);
    return responder();
  }
  preencher(response_, resposta, resposta.data_hora_cancelamento,
            &mensagem::RespostaCancelarInsucessoEntregaNFe::mutable_data_hora_cancelamento);
  responder();
}

}  // namespace tovra::app::old_grpc::method::nfe
