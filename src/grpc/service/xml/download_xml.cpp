#include "grpc/service/xml/download_xml.h"

#include <QDateTime>
#include <QString>

#include <utility>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/downloadxml_result_category.h"
#include "grpc/detail/conversoes.h"
#include "grpc/detail/geral_result_category.h"
#include "servico/xml/xml.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::grpc::service::xml {

namespace {

namespace servico = tovra::app::servico;
using pedido = tovra::grpc::request::xml::DownloadXml;
const auto& categoria = tovra::app::log::categoria::grpc_downloadxml;

// A present wrapper is a present date-time, valid or not: what an invalid
// range selects is the operation's to decide. The text is the company's
// wall-clock, so it is read without the host's zone.
velk::core::v6::optional<QDateTime> data_hora(bool presente, const std::string& texto) {
  if (!presente) return {};
  const QString lido = QString::fromStdString(texto);
  if (lido.size() != 19 || lido[10] != QLatin1Char('T')) return QDateTime();
  return QDateTime(QDate::fromString(lido.left(10), QStringLiteral("yyyy-MM-dd")),
                   QTime::fromString(lido.mid(11), QStringLiteral("hh:mm:ss")), Qt::UTC);
}

velk::core::v6::optional<std::uint32_t> numero(bool presente, std::uint32_t valor) {
  if (!presente) return {};
  return valor;
}

// False for a kind of date the API does not have.
bool tipo_data(pedido::TipoData tipo, velk::core::v6::optional<servico::tipo_data_filtro>& destino) {
  using t = servico::tipo_data_filtro;
  switch (tipo) {
    case pedido::TIPODATA_UNSPECIFIED:
      destino.reset();
      return true;
    case pedido::TIPODATA_EMISSAO:
      destino = t::emissao;
      return true;
    case pedido::TIPODATA_AUTORIZACAO:
      destino = t::autorizacao;
      return true;
    case pedido::TIPODATA_CANCELAMENTO:
      destino = t::cancelamento;
      return true;
    case pedido::TIPODATA_CARTACORRECAO:
      destino = t::carta_correcao;
      return true;
    case pedido::TIPODATA_ALTERACAO:
      destino = t::alteracao;
      return true;
    default:
      return false;
  }
}

}  // namespace

void download_xml::process() {
  const auto cnpj = detail::ler_cnpj(categoria, request_.cnpj());
  if (!cnpj.has_value()) return finish(detail::invalido("CNPJ inválido"));
  const auto formato = static_cast<std::uint32_t>(request_.tipo_compactacao()) - 1u;
  if (formato > 3u) return finish(detail::invalido("Formato de compactação inválido"));

  servico::requisicao::download_xml registro;
  registro.cnpj = *cnpj;
  registro.data_inicial = data_hora(request_.has_data_inicial(), request_.data_inicial().value());
  registro.data_final = data_hora(request_.has_data_final(), request_.data_final().value());
  if (!tipo_data(request_.tipo_data(), registro.tipo_data_filtro))
    return finish(detail::invalido("Tipo de data do filtro é inválido."));
  registro.numero_inicial = numero(request_.has_numero_inicial(), request_.numero_inicial().value());
  registro.numero_final = numero(request_.has_numero_final(), request_.numero_final().value());
  registro.serie_inicial = numero(request_.has_serie_inicial(), request_.serie_inicial().value());
  registro.serie_final = numero(request_.has_serie_final(), request_.serie_final().value());
  registro.situacoes = static_cast<std::uint16_t>(request_.situacoes() & 0xFFFFu);
  switch (request_.modelo()) {
    case tovra::grpc::data::MODELO_NFE:
      registro.modelo = velk::erp::v10::erfb::modelo::nfe;
      break;
    case tovra::grpc::data::MODELO_NFCE:
      registro.modelo = velk::erp::v10::erfb::modelo::nfce;
      break;
    default: {
      velk::core::v6::result::stack stack;
      velk::core::v6::result::push<detail::geral_result_category, 1>(stack, "modelo");
      tovra::app::log::error_stack(
          categoria,
          velk::core::v6::text_formatter::format("Modelo inválido: {0}",
                                                 std::to_string(static_cast<std::int32_t>(request_.modelo()))),
          stack);
      return finish(detail::invalido("Modelo inválido"));
    }
  }
  registro.formato = static_cast<velk::archive::v6::format>(formato);
  if (registro.formato == velk::archive::v6::format::gnutar)
    registro.filtros.push_back(velk::archive::v6::filter::gzip);

  velk::core::v6::result::stack stack;
  download_ = servico::iniciar_download_xml(registro, stack);
  if (!download_) {
    if (stack.get_value() == 1 && stack.get_category() == servico::status::downloadxmlresult_category::instance())
      return finish(::grpc::Status(::grpc::StatusCode::NOT_FOUND, stack.get_message()));
    return finish(detail::cancelado(stack));
  }
  send_next();
}

bool download_xml::next(tovra::grpc::response::xml::DownloadXml& mensagem, ::grpc::Status& status) {
  velk::core::v6::result::stack stack;
  switch (download_->ler(*mensagem.mutable_xml(), tamanho_pedaco, stack)) {
    case servico::download_xml_em_curso::estado::dados:
      return true;
    case servico::download_xml_em_curso::estado::fim:
      status = ::grpc::Status::OK;
      return false;
    case servico::download_xml_em_curso::estado::falha:
      break;
  }
  // A truncated archive never ends with OK.
  status = detail::cancelado(stack);
  return false;
}

}  // namespace tovra::app::grpc::service::xml
