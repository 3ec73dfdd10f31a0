#pragma once

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-recuperarxml".
class recuperar_xml_result_category final : public velk::core::v6::result::category {
 public:
  static const recuperar_xml_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<recuperar_xml_result_category, 1>) const {}
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<recuperar_xml_result_category, 2>) const {}

 private:
  recuperar_xml_result_category() = default;
};

}  // namespace tovra::app::servico::status
