#pragma once

#include "grpc/call_data.h"

namespace tovra::app::old_grpc {

// The call object of one legacy method: the shared unary call object, asking
// for its calls through the generated request operation `Pedir`. The class
// `Self` adds its process step; every legacy call finishes with status OK.
template <class Self, class AsyncService, class Request, class Response, auto Pedir>
class chamada : public tovra::app::grpc::unary_call_data<AsyncService, Request, Response> {
 public:
  using tovra::app::grpc::unary_call_data<AsyncService, Request, Response>::unary_call_data;

 protected:
  void request() override {
    (this->service_->*Pedir)(&this->ctx_, &this->request_, &this->responder_, this->cq_, this->cq_, this);
  }
  void spawn() override { tovra::app::grpc::criar<Self>(this->service_, this->cq_); }
  void responder() { this->finish(::grpc::Status::OK); }
};

}  // namespace tovra::app::old_grpc
