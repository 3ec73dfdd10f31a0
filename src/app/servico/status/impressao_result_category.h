#pragma once

#include <cstdint>
#include <string_view>

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-impressao".
class impressao_result_category final : public velk::core::v6::result::category {
 public:
  static const impressao_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<impressao_result_category, 1>,
              std::string_view chave, const velk::erp::v10::cnpj& cnpj) const {
    item.set_argument("chave", chave);
    item.set_argument("cnpj", forma::texto(cnpj));
  }

 private:
  impressao_result_category() = default;
};

}  // namespace tovra::app::servico::status
