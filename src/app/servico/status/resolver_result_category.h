#pragma once

#include <cstdint>
#include <string_view>

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-resolver".
class resolver_result_category final : public velk::core::v6::result::category {
 public:
  static const resolver_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<resolver_result_category, 1>,
              const velk::erp::v10::erfb::chave_acesso& chave_substituida) const {
    item.set_argument("chave_substituida", forma::texto(chave_substituida));
  }

 private:
  resolver_result_category() = default;
};

}  // namespace tovra::app::servico::status
