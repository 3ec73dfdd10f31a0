#pragma once

#include <string_view>

#include "velk/core/result.h"

namespace tovra::app::old_grpc {

// The legacy API's own failures: code 1, a request field it rejects.
class geral_result_category final : public velk::core::v6::result::category {
 public:
  template <int N>
  using code = velk::core::v6::result::code<geral_result_category, N>;
  using item = velk::core::v6::result::stack::item;

  static const geral_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(item& it, code<1>, std::string_view campo) const { it.set_argument("campo", campo); }

 private:
  geral_result_category() = default;
};

}  // namespace tovra::app::old_grpc
