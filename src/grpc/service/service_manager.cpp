#include "grpc/service/service_manager.h"

#include "grpc/nao_implementado.h"
#include "grpc/service/doce/starter.h"
#include "grpc/service/printservice/starter.h"
#include "grpc/service/standby/starter.h"
#include "grpc/service/xml/starter.h"

namespace tovra::app::grpc::service {

void service_manager::register_services(::grpc::ServerBuilder& builder) {
  builder.RegisterService(&doce_);
  builder.RegisterService(&info_);
  builder.RegisterService(&empresa_);
  builder.RegisterService(&cancelamento_);
  builder.RegisterService(&backup_);
  builder.RegisterService(&print_service_);
  builder.RegisterService(&xml_);
  builder.RegisterService(&standby_);
  builder.RegisterService(&inutilizacao_);
}

void service_manager::start(::grpc::ServerCompletionQueue* fila) {
  doce::starter{&doce_, fila};
  // Services whose endpoints are not part of this build yet: every method
  // answers UNIMPLEMENTED.
  iniciar_nao_implementados(info_, tovra::grpc::service::Info::service_full_name(), {}, fila);
  iniciar_nao_implementados(empresa_, tovra::grpc::service::Empresa::service_full_name(), {}, fila);
  iniciar_nao_implementados(cancelamento_, tovra::grpc::service::Cancelamento::service_full_name(), {}, fila);
  iniciar_nao_implementados(backup_, tovra::grpc::service::Backup::service_full_name(), {}, fila);
  printservice::starter{&print_service_, fila};
  xml::starter{&xml_, fila};
  standby::starter{&standby_, fila};
  iniciar_nao_implementados(inutilizacao_, tovra::grpc::service::Inutilizacao::service_full_name(), {}, fila);
}

}  // namespace tovra::app::grpc::service
