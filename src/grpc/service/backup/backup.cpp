#include "grpc/service/backup/backup.h"

#include "app/log/categorias.h"
#include "grpc/detail/conversoes.h"
#include "grpc/service/backup/configurar_backup.h"
#include "servico/backup/operacoes.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/date.h"

namespace tovra::app::grpc::service::backup {

namespace {
namespace servico = tovra::app::servico;
using velk::log::v6::flush;
}  // namespace

void backup::process() {
  // The run logs its own outcome; a failed run is a message, not a stack.
  const auto resultado = servico::backup();
  if (!resultado.sucesso) return finish_error(::grpc::Status(::grpc::StatusCode::CANCELLED, resultado.mensagem));
  finish(::grpc::Status::OK);
}

void configurar_backup::process() {
  servico::requisicao::configurar_backup registro;
  registro.diretorio = request_.diretorio();
  registro.hora_backup.reserve(static_cast<std::size_t>(request_.hora_backup_size()));
  for (const std::string& texto : request_.hora_backup()) {
    velk::core::v6::time hora;
    const int status = velk::core::v6::value_converter<velk::core::v6::time>::make_value(
        hora, texto.data(), static_cast<std::ptrdiff_t>(texto.size()));
    if (status == 2 || status == 3) {
      velk::core::v6::result::stack stack;
      velk::core::v6::converter_result_category::push_status(stack, status);
      velk::log::v6::error(tovra::app::log::categoria::grpc_configurarbackup, "Campo com valor inválido: Hora backup")
              .add_argument("hora", texto)
          << flush;
      return finish_error(detail::invalido(stack.get_message()));
    }
    registro.hora_backup.push_back(hora);
  }
  velk::core::v6::result::stack stack;
  servico::configurar_backup(registro, stack);
  if (stack.failed()) return finish_error(detail::cancelado(stack));
  finish(::grpc::Status::OK);
}

}  // namespace tovra::app::grpc::service::backup
