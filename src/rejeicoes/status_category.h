#pragma once

#include <string_view>

#include "velk/core/result.h"

namespace tovra::rejeicoes_app {

// Failures of the rejection exporter: HTTP client (1-4), JSON reading (5, 6)
// and the synchroniser (7). Each failure replaces the caller's stack by a
// fresh stack holding its one item.
class status_category final : public velk::core::v6::result::category {
 public:
  static const status_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

 private:
  status_category() = default;
};

// Replaces `stack` by a fresh stack holding one item of `code`, and returns
// that item for its arguments.
velk::core::v6::result::stack::item& raise(velk::core::v6::result::stack& stack, int code);

}  // namespace tovra::rejeicoes_app
