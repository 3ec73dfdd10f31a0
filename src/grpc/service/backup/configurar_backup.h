#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/backup/configurar_backup.pb.h"
#include "tovra/grpc/response/backup/configurar_backup.pb.h"
#include "tovra/grpc/service/backup.grpc.pb.h"

namespace tovra::app::grpc::service::backup {

// Replaces the times of day and the directory of the scheduled backup.
class configurar_backup final
    : public unary_call_data<tovra::grpc::service::Backup::AsyncService, tovra::grpc::request::backup::ConfigurarBackup,
                             tovra::grpc::response::backup::ConfigurarBackup> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestConfigurarBackup(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<configurar_backup>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::backup
