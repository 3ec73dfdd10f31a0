#include "grpc/service/service_manager.h"

#include "grpc/nao_implementado.h"
#include "grpc/service/backup/starter.h"
#include "grpc/service/cancelamento/starter.h"
#include "grpc/service/doce/starter.h"
#include "grpc/service/empresa/starter.h"
#include "grpc/service/info/starter.h"
#include "grpc/service/inutilizacao/starter.h"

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
  info::starter{&info_, fila};
  empresa::starter{&empresa_, fila};
  cancelamento::starter{&cancelamento_, fila};
  backup::starter{&backup_, fila};
  inutilizacao::starter{&inutilizacao_, fila};
  // Services whose endpoints are not part of this build yet: every method
  // answers UNIMPLEMENTED.
  iniciar_nao_implementados(print_service_, tovra::grpc::service::PrintService::service_full_name(), {}, fila);
  iniciar_nao_implementados(xml_, tovra::grpc::service::Xml::service_full_name(), {}, fila);
  iniciar_nao_implementados(standby_, tovra::grpc::service::Standby::service_full_name(), {}, fila);
}

}  // namespace tovra::app::grpc::service
