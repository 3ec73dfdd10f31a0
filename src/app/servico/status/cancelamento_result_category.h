#pragma once

#include <cstdint>
#include <string_view>

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-cancelamento".
class cancelamento_result_category final : public velk::core::v6::result::category {
 public:
  static const cancelamento_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<cancelamento_result_category, 1>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<cancelamento_result_category, 2>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<cancelamento_result_category, 3>) const {}
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<cancelamento_result_category, 4>,
              std::string_view chave) const {
    item.set_argument("chave", chave);
  }
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<cancelamento_result_category, 5>,
              std::string_view mensagem) const {
    item.set_argument("mensagem", mensagem);
  }

 private:
  cancelamento_result_category() = default;
};

}  // namespace tovra::app::servico::status
