#pragma once

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-downloadxml".
class downloadxmlresult_category final : public velk::core::v6::result::category {
 public:
  static const downloadxmlresult_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item&, velk::core::v6::result::code<downloadxmlresult_category, 1>) const {
  }

 private:
  downloadxmlresult_category() = default;
};

}  // namespace tovra::app::servico::status
