#pragma once

#include "grpc/call_data.h"
#include "tovra/grpc/request/backup/backup.pb.h"
#include "tovra/grpc/response/backup/backup.pb.h"
#include "tovra/grpc/service/backup.grpc.pb.h"

namespace tovra::app::grpc::service::backup {

// Runs a database backup at once; the call waits for its end.
class backup final
    : public unary_call_data<tovra::grpc::service::Backup::AsyncService, tovra::grpc::request::backup::Backup,
                             tovra::grpc::response::backup::Backup> {
 public:
  using unary_call_data::unary_call_data;

 private:
  void request() override { service_->RequestBackup(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { criar<backup>(service_, cq_); }
  void process() override;
};

}  // namespace tovra::app::grpc::service::backup
