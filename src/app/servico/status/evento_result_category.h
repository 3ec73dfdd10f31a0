#pragma once

#include <cstdint>
#include <string_view>

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-status-evento".
class evento_result_category final : public velk::core::v6::result::category {
 public:
  static const evento_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<evento_result_category, 1>,
              const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t sequencia) const {
    item.set_argument("chave", forma::texto(chave));
    item.set_argument("sequencia", forma::texto(static_cast<std::uint32_t>(sequencia)));
  }
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<evento_result_category, 2>,
              const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t sequencia) const {
    item.set_argument("chave", forma::texto(chave));
    item.set_argument("sequencia", forma::texto(static_cast<std::uint32_t>(sequencia)));
  }
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<evento_result_category, 3>,
              const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t sequencia) const {
    item.set_argument("chave", forma::texto(chave));
    item.set_argument("sequencia", forma::texto(static_cast<std::uint32_t>(sequencia)));
  }
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<evento_result_category, 4>,
              const velk::erp::v10::erfb::chave_acesso& chave, std::uint8_t sequencia) const {
    item.set_argument("chave", forma::texto(chave));
    item.set_argument("sequencia", forma::texto(static_cast<std::uint32_t>(sequencia)));
  }

 private:
  evento_result_category() = default;
};

}  // namespace tovra::app::servico::status
