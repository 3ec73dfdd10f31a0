#include "grpc/old_grpc/geral_result_category.h"

namespace tovra::app::old_grpc {

const geral_result_category& geral_result_category::instance() {
  static const geral_result_category object;
  return object;
}

const char* geral_result_category::name() const noexcept { return "tovra-app-grpc-geral"; }

const char* geral_result_category::message(int code) const {
  if (code == 1) return "Argumento inválido";
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::old_grpc
