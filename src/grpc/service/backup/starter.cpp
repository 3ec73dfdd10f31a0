#include "grpc/service/backup/starter.h"

#include "grpc/service/backup/backup.h"
#include "grpc/service/backup/configurar_backup.h"

namespace tovra::app::grpc::service::backup {

starter::starter(tovra::grpc::service::Backup::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
  criar<backup>(servico, fila);
  criar<configurar_backup>(servico, fila);
}

}  // namespace tovra::app::grpc::service::backup
