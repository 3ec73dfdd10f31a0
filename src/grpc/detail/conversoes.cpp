#include "grpc/detail/conversoes.h"

#include <QDateTime>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/status/chamada_result_category.h"
#include "grpc/detail/geral_result_category.h"
#include "app/util/data_hora.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"

namespace tovra::app::grpc::detail {

::grpc::Status cancelado(const velk::core::v6::result::stack& stack) {
  const auto& item = tovra::app::servico::item_relatado_ao_cliente(stack);
  if (item.get_category() == tovra::app::status::chamada_result_category::instance()) {
    switch (item.get_value()) {
      case 1:
      case 2:
      case 5:
      case 6:
        return ::grpc::Status(::grpc::StatusCode::RESOURCE_EXHAUSTED, tovra::app::status::texto_para_cliente(item));
      case 4:
        return ::grpc::Status(::grpc::StatusCode::UNAVAILABLE, item.get_message());
    }
  }
  return ::grpc::Status(::grpc::StatusCode::CANCELLED, tovra::app::status::texto_para_cliente(item));
}

namespace {
using velk::log::v6::flush;
}

velk::core::v6::optional<velk::erp::v10::cnpj> ler_cnpj(const velk::log::v6::category& categoria,
                                                        const std::string& texto) {
  auto cnpj = velk::erp::v10::cnpj::from_string(texto);
  if (cnpj.has_value()) return cnpj.value();
  velk::log::v6::error(categoria, cnpj.get_error().get_message()).add_argument("CNPJ", texto) << flush;
  return {};
}

velk::erp::v10::erfb::chave_acesso ler_chave(const std::string& texto, velk::core::v6::result::stack& stack) {
  velk::erp::v10::erfb::chave_acesso chave;
  const int status = velk::core::v6::value_converter<velk::erp::v10::erfb::chave_acesso>::make_value(
      chave, texto.data(), static_cast<std::ptrdiff_t>(texto.size()));
  if (status == 2 || status == 3) {
    velk::core::v6::result::stack nova;
    velk::core::v6::converter_result_category::push_status(nova, status);
    stack = std::move(nova);
  }
  return chave;
}

std::string texto_chave(const velk::erp::v10::erfb::chave_acesso& chave) {
  std::string texto;
  velk::core::v6::to_text(chave, texto);
  return texto;
}

velk::core::v6::optional<tovra::grpc::data::SituacaoDocumento> ConverterSituacaoDocumento(std::uint32_t situacao) {
  using namespace tovra::grpc::data;
  switch (situacao) {
    case 1:
      return SITUACAO_REGISTRADO;
    case 2:
      return SITUACAO_ENVIADO;
    case 4:
      return SITUACAO_RECEBIDO;
    case 8:
      return SITUACAO_AUTORIZADO;
    case 16:
      return SITUACAO_REJEITADO;
    case 32:
      return SITUACAO_DENEGADO;
    case 64:
      return SITUACAO_CANCELADO;
    case 128:
      return SITUACAO_PENDENTE;
    case 256:
      return SITUACAO_STAND_BY;
    case 0:
      velk::log::v6::critical(tovra::app::log::categoria::grpc_situacaodocumento,
                              "Tentativa de converter a situacao \"NaoRegistrado\" para o GRPC "
                              "(tovra::grpc::data::SituacaoDocumento)")
          << flush;
      return {};
    default:
      velk::log::v6::critical(tovra::app::log::categoria::grpc_situacaodocumento,
                              "BUG FOUND! UNREACHABLE: TOVRA::App::Grpc::detail::ConverterSituacaoDocumento")
              .add_argument("situacao", std::to_string(situacao))
          << flush;
      return {};
  }
}

velk::core::v6::optional<tovra::grpc::data::Modelo> grpc_modelo_from_velk_modelo(velk::erp::v10::erfb::modelo modelo) {
  switch (modelo) {
    case velk::erp::v10::erfb::modelo::nfe:
      return tovra::grpc::data::MODELO_NFE;
    case velk::erp::v10::erfb::modelo::nfce:
      return tovra::grpc::data::MODELO_NFCE;
  }
  velk::log::v6::critical(tovra::app::log::categoria::grpc_error,
                          "BUG FOUND! UNREACHABLE: tovra::app::grpc::detail::grpc_modelo_from_velk_modelo")
          .add_argument("modelo", std::to_string(static_cast<int>(modelo)))
      << flush;
  return {};
}

namespace {
QDateTime qdatetime(const velk::core::v6::optional<velk::core::v6::datetime>& valor) {
  return valor.has_value() ? tovra::util::converter_para_qdatetime(*valor) : QDateTime();
}
}  // namespace

std::string texto_data(const velk::core::v6::optional<velk::core::v6::datetime>& valor) {
  return qdatetime(valor).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

std::string texto_hora(const velk::core::v6::optional<velk::core::v6::datetime>& valor) {
  return qdatetime(valor).toString(QStringLiteral("hh:mm:ss")).toStdString();
}

velk::core::v6::datetime ler_data_hora_iso(const std::string& texto) {
  const QString lido = QString::fromStdString(texto);
  const QDateTime valor = QDateTime::fromString(lido, Qt::ISODate);
  if (valor.isValid() && valor.timeSpec() != Qt::LocalTime) return tovra::util::converter_de_qdatetime(valor);
  // No offset: the fields as written, read again at UTC so that no host
  // zone (nor its daylight-saving gaps) moves them.
  QDateTime campos = QDateTime::fromString(lido + QLatin1Char('Z'), Qt::ISODate);
  if (!campos.isValid()) campos = valor;
  if (!campos.isValid()) return {};
  return tovra::util::parede_sem_fuso(campos.date(), campos.time());
}

std::string texto_data_hora(const velk::core::v6::optional<velk::core::v6::datetime>& valor) {
  return qdatetime(valor).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toStdString();
}

std::string texto_protocolo(const velk::core::v6::optional<std::uint64_t>& valor) {
  return valor.has_value() ? std::to_string(*valor) : std::string();
}

::grpc::Status campo_invalido(const velk::log::v6::category& categoria, std::string_view campo,
                              const std::string& chave) {
  velk::core::v6::result::stack stack;
  velk::core::v6::result::push<geral_result_category, 1>(stack, campo);
  tovra::app::log::error_stack_chave(categoria, "Argumento inválido", stack, chave);
  return ::grpc::Status(::grpc::StatusCode::INVALID_ARGUMENT, "Argumento inválido: " + std::string(campo));
}

bool ler_decimal(const tovra::grpc::data::Decimal& entrada, velk::core::v6::decimal& saida) {
  if (entrada.fator() > 0xFFFFu) return false;
  saida = velk::core::v6::decimal(entrada.numero(), static_cast<std::uint16_t>(entrada.fator()));
  return true;
}

}  // namespace tovra::app::grpc::detail
