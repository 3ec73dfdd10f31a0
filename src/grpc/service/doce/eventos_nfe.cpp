// The NF-e events: correction letter, delivery failure and its cancellation.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "grpc/detail/conversoes.h"
#include "grpc/service/doce/cancelar_insucesso_entrega_nfe.h"
#include "grpc/service/doce/carta_correcao.h"
#include "grpc/service/doce/insucesso_entrega_nfe.h"
#include "servico/evento/evento.h"

namespace tovra::app::grpc::service::doce {

namespace {

namespace servico = tovra::app::servico;
using velk::log::v6::flush;

void log_chave_invalida(const velk::log::v6::category& categoria, const std::string& chave, const std::string& cnpj) {
  velk::log::v6::error(categoria, "Chave de acesso inválida")
          .add_argument("chave_acesso", chave)
          .add_argument("CNPJ", cnpj)
      << flush;
}

}  // namespace

void carta_correcao::process() {
  const auto& categoria = tovra::app::log::categoria::grpc_cartacorrecao;
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::carta_correcao registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;
  registro.chave = detail::ler_chave(request_.chave(), stack);
  if (stack.failed()) {
    log_chave_invalida(categoria, request_.chave(), request_.cnpj());
    return finish_error(detail::invalido("Chave de acesso inválida"));
  }
  const std::string chave = detail::texto_chave(registro.chave);

  // A date or time that does not parse is refused: an empty date-time must
  // never reach the event.
  const QDate data = QDate::fromString(QString::fromStdString(request_.data_evento()), QStringLiteral("yyyy-MM-dd"));
  if (!data.isValid()) return finish_error(detail::campo_invalido(categoria, "data_evento", chave));
  const QTime hora = QTime::fromString(QString::fromStdString(request_.hora_evento()), QStringLiteral("hh:mm:ss"));
  if (!hora.isValid()) return finish_error(detail::campo_invalido(categoria, "hora_evento", chave));
  const auto fuso = static_cast<std::int32_t>(request_.fuso_evento());
  if (fuso < -14 * 3600 || fuso > 14 * 3600)
    return finish_error(detail::campo_invalido(categoria, "fuso_evento", chave));
  registro.data_evento = tovra::util::converter_de_qdatetime(QDateTime(data, hora, Qt::OffsetFromUTC, fuso));

  if (request_.numero_sequencial() > 0xFFu)
    return finish_error(detail::campo_invalido(categoria, "numero_sequencial", chave));
  registro.numero_sequencial = static_cast<std::uint8_t>(request_.numero_sequencial());
  registro.correcao = request_.correcao();
  registro.email_destinatario = request_.email_destinatario();
  registro.imprimir = request_.imprimir();
  if (request_.has_nome_impressora()) registro.nome_impressora = request_.nome_impressora().value();

  const auto resposta = servico::carta_correcao(registro, stack);
  if (stack.failed() &&
      !(stack.get_category() == servico::status::geral_result_category::instance() && stack.get_value() == 10))
    return finish_error(detail::cancelado(stack));
  response_.set_codigo_resposta(static_cast<std::uint32_t>(resposta.codigo_resposta));
  response_.set_motivo_receita(resposta.motivo_receita);
  response_.set_protocolo(detail::texto_protocolo(resposta.protocolo));
  finish(::grpc::Status::OK);
}

void insucesso_entrega_nfe::process() {
  const auto& categoria = tovra::app::log::categoria::grpc_insucessoentreganfe;
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::insucesso_entrega_nfe registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;
  registro.chave = detail::ler_chave(request_.chave(), stack);
  if (stack.failed()) {
    log_chave_invalida(categoria, request_.chave(), request_.cnpj());
    return finish_error(detail::invalido("Chave de acesso inválida"));
  }
  const std::string chave = detail::texto_chave(registro.chave);

  if (request_.numero_sequencial() > 0xFFu)
    return finish_error(detail::campo_invalido(categoria, "numero_sequencial", chave));
  registro.numero_sequencial = static_cast<std::uint8_t>(request_.numero_sequencial());
  registro.data_hora_emissao = detail::ler_data_hora_iso(request_.data_hora_emissao());
  registro.data_hora_tentativa_entrega = detail::ler_data_hora_iso(request_.data_hora_tentativa_entrega());
  if (request_.has_numero_tentativa_entrega()) {
    if (request_.numero_tentativa_entrega().value() > 0xFFFFu)
      return finish_error(detail::campo_invalido(categoria, "numero_tentativa_entrega", chave));
    registro.numero_tentativa_entrega = static_cast<std::uint16_t>(request_.numero_tentativa_entrega().value());
  }
  using motivo = servico::requisicao::insucesso_entrega_nfe::motivo_insucesso;
  const int m = static_cast<int>(request_.motivo());
  if (m < 1 || m > 4) {
    velk::log::v6::error(categoria, "Motivo inválido").add_argument("Motivo", std::to_string(m)) << flush;
    return finish_error(detail::invalido("Motivo inválido"));
  }
  registro.motivo = static_cast<motivo>(m - 1);
  if (request_.has_justificativa_motivo()) registro.justificativa_motivo = request_.justificativa_motivo().value();
  if (request_.has_latitude_gps()) {
    velk::core::v6::decimal valor;
    if (!detail::ler_decimal(request_.latitude_gps(), valor))
      return finish_error(detail::campo_invalido(categoria, "latitude_gps", chave));
    registro.latitude_gps = valor;
  }
  if (request_.has_longitude_gps()) {
    velk::core::v6::decimal valor;
    if (!detail::ler_decimal(request_.longitude_gps(), valor))
      return finish_error(detail::campo_invalido(categoria, "longitude_gps", chave));
    registro.longitude_gps = valor;
  }
  registro.hash_tentativa_entrega = request_.hash_tentativa_entrega();
  if (request_.has_data_hora_hash_tentativa_entrega())
    registro.data_hora_hash_tentativa_entrega =
        detail::ler_data_hora_iso(request_.data_hora_hash_tentativa_entrega().value());

  const auto resposta = servico::insucesso_entrega_nfe(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  response_.set_codigo_resposta(resposta.codigo_resposta);
  response_.set_motivo_receita(resposta.motivo_receita);
  response_.set_data_hora_autorizacao(detail::texto_data_hora(resposta.data_hora_autorizacao));
  response_.set_protocolo(detail::texto_protocolo(resposta.protocolo));
  finish(::grpc::Status::OK);
}

void cancelar_insucesso_entrega_nfe::process() {
  const auto& categoria = tovra::app::log::categoria::grpc_cancelarinsucessoentreganfe;
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::cancelar_insucesso_entrega_nfe registro;
  registro.cnpj = *cnpj;
  velk::core::v6::result::stack stack;
  registro.chave = detail::ler_chave(request_.chave(), stack);
  if (stack.failed()) {
    tovra::app::log::error_stack(categoria, "Chave de acesso inválida " + request_.chave(), stack);
    return finish_error(detail::invalido("Chave de acesso inválida"));
  }
  if (request_.numero_sequencial() > 0xFFu)
    return finish_error(detail::campo_invalido(categoria, "numero_sequencial", detail::texto_chave(registro.chave)));
  registro.numero_sequencial = static_cast<std::uint8_t>(request_.numero_sequencial());
  registro.data_hora_emissao = detail::ler_data_hora_iso(request_.data_hora_emissao());

  const auto resposta = servico::cancelar_insucesso_entrega_nfe(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  response_.set_codigo_resposta(resposta.codigo_resposta);
  response_.set_motivo_receita(resposta.motivo_receita);
  response_.set_data_hora_cancelamento(detail::texto_data_hora(resposta.data_hora_cancelamento));
  response_.set_protocolo(detail::texto_protocolo(resposta.protocolo));
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::doce
