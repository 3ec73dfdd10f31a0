#include "grpc/service/service_manager.h"

#include "grpc/service/backup/starter.h"
#include "grpc/service/cancelamento/starter.h"
#include "grpc/service/doce/starter.h"
#include "grpc/service/empresa/starter.h"
#include "grpc/service/info/starter.h"
#include "grpc/service/inutilizacao/starter.h"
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
  info::starter{&info_, fila};
  empresa::starter{&empresa_, fila};
  cancelamento::starter{&cancelamento_, fila};
  backup::starter{&backup_, fila};
  inutilizacao::starter{&inutilizacao_, fila};
  printservice::starter{&print_service_, fila};
  xml::starter{&xml_, fila};
  standby::starter{&standby_, fila};
}

}  // namespace tovra::app::grpc::service
