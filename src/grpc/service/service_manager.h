#pragma once

#include "grpc/service_manager_interface.h"
#include "tovra/grpc/service/backup.grpc.pb.h"
#include "tovra/grpc/service/cancelamento.grpc.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/info.grpc.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

namespace tovra::app::grpc::service {

// The current API: nine services, every method asynchronous.
class service_manager final : public service_manager_interface {
 public:
  void register_services(::grpc::ServerBuilder& builder) override;
  void start(::grpc::ServerCompletionQueue* fila) override;

 private:
  tovra::grpc::service::DOCe::AsyncService doce_;
  tovra::grpc::service::Info::AsyncService info_;
  tovra::grpc::service::Empresa::AsyncService empresa_;
  tovra::grpc::service::Cancelamento::AsyncService cancelamento_;
  tovra::grpc::service::Backup::AsyncService backup_;
  tovra::grpc::service::PrintService::AsyncService print_service_;
  tovra::grpc::service::Xml::AsyncService xml_;
  tovra::grpc::service::Standby::AsyncService standby_;
  tovra::grpc::service::Inutilizacao::AsyncService inutilizacao_;
};

}  // namespace tovra::app::grpc::service
