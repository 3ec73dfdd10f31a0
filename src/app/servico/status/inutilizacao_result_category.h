#pragma once

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-inutilizacao".
class inutilizacao_result_category final : public velk::core::v6::result::category {
 public:
  static const inutilizacao_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<inutilizacao_result_category, 1>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<inutilizacao_result_category, 2>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<inutilizacao_result_category, 3>) const {}

 private:
  inutilizacao_result_category() = default;
};

}  // namespace tovra::app::servico::status
