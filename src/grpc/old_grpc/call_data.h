#pragma once

#include "grpc/call_data.h"
#include "grpc/old_grpc/detail.h"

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
  // A call the workers did not take is answered as every legacy failure is:
  // OK, with the refusal in `erro`.
  void recusar(const velk::core::v6::result::stack& motivo) override {
    this->response_.set_allocated_erro(TOVRA::App::OldGrpc::detail::ConverterErro(motivo).release());
    responder();
  }
};

}  // namespace tovra::app::old_grpc
