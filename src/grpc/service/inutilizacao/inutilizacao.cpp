// Voiding of number ranges and the listing of the stored ones.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/inutilizacao_result_category.h"
#include "app/util/data_hora.h"
#include "grpc/detail/conversoes.h"
#include "grpc/detail/geral_result_category.h"
#include "grpc/service/inutilizacao/consultar_numeracao_inutilizada_filtros.h"
#include "grpc/service/inutilizacao/inutilizar_numeracao.h"
#include "repository/entity/detail/modelo.h"
#include "servico/inutilizacao/inutilizacao.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::grpc::service::inutilizacao {

namespace {

namespace servico = tovra::app::servico;
namespace categoria = tovra::app::log::categoria;
using velk::erp::v10::erfb::modelo;

// NF-e or NFC-e; any other value, MODELO_UNKNOWN included, is logged with
// the number received and refused.
bool ler_modelo(const velk::log::v6::category& c, int valor, modelo& saida) {
  if (valor == tovra::grpc::data::MODELO_NFE) {
    saida = modelo::nfe;
    return true;
  }
  if (valor == tovra::grpc::data::MODELO_NFCE) {
    saida = modelo::nfce;
    return true;
  }
  velk::core::v6::result::stack stack;
  velk::core::v6::result::push<detail::geral_result_category, 1>(stack, "modelo");
  tovra::app::log::error_stack(c, velk::core::v6::text_formatter::format("Modelo inválido: {0}", valor), stack);
  return false;
}

// A text without offset is the company's wall-clock (a date alone its
// midnight), placed at its offset by the operation; with one it is that
// instant. A text that does not parse is the empty date-time.
velk::core::v6::datetime ler_data(const google::protobuf::StringValue& valor) {
  if (valor.value().find('T') != std::string::npos) return detail::ler_data_hora_iso(valor.value());
  const QDate dia = QDate::fromString(QString::fromStdString(valor.value()), Qt::ISODate);
  if (!dia.isValid()) return {};
  return tovra::util::parede_sem_fuso(dia, QTime(0, 0));
}

}  // namespace

void inutilizar_numeracao::process() {
  const auto& c = categoria::grpc_inutilizarnumeracao;
  const auto cnpj = detail::ler_cnpj(c, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::inutilizacao registro;
  registro.cnpj = *cnpj;
  registro.justificativa = request_.justificativa();
  registro.ano = request_.ano();
  registro.serie = request_.serie();
  registro.numero_inicial = request_.numero_inicial();
  registro.numero_final = request_.numero_final();
  if (!ler_modelo(c, request_.modelo(), registro.modelo)) return finish_error(detail::invalido("Modelo inválido"));

  velk::core::v6::result::stack stack;
  servico::inutilizacao(registro, stack);
  // A range already voided and stored is the success the client asked for.
  const bool ja_inutilizada = stack.failed() && stack.get_value() == 2 &&
                              stack.get_category() == servico::status::inutilizacao_result_category::instance();
  if (stack.failed() && !ja_inutilizada) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

void consultar_numeracao_inutilizada_filtros::process() {
  const auto& c = categoria::grpc_consultarnumeracaoinutilizadafiltros;
  const auto cnpj = detail::ler_cnpj(c, request_.cnpj());
  if (!cnpj.has_value()) return finish_error(detail::invalido("CNPJ inválido"));
  servico::requisicao::consultar_numeracao_inutilizada_filtros registro;
  registro.cnpj = *cnpj;
  // A date that does not parse is passed on as the invalid date-time.
  if (request_.has_data_inicio()) registro.data_inicial = ler_data(request_.data_inicio());
  if (request_.has_data_final()) registro.data_final = ler_data(request_.data_final());
  modelo m = modelo::nfe;
  if (!ler_modelo(c, request_.modelo(), m)) return finish_error(detail::invalido("Modelo inválido"));
  registro.modelo = m;
  if (request_.has_serie()) registro.serie = request_.serie().value();
  if (request_.has_numeracao_inicio()) registro.numero_inicial = request_.numeracao_inicio().value();
  if (request_.has_numeracao_final()) registro.numero_final = request_.numeracao_final().value();

  velk::core::v6::result::stack stack;
  const auto faixas = servico::consultar_numeracao_inutilizada_filtros(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  for (const auto& f : faixas) {
    const auto modelo_api = detail::grpc_modelo_from_velk_modelo(
        f.get_modelo() == repository::entity::detail::modelo::nfce ? modelo::nfce : modelo::nfe);
    if (!modelo_api.has_value()) return finish_error(detail::interno());
    auto* item = response_.add_inutilizacao();
    item->set_numero_inicial(f.get_numero_nota_inicial());
    item->set_numero_final(f.get_numero_nota_final());
    item->set_modelo(*modelo_api);
    item->set_serie(f.get_serie());
    // The company's wall-clock, as the operation gives it: no zone suffix.
    item->set_data_emissao(f.get_data_emissao().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toStdString());
  }
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::inutilizacao
