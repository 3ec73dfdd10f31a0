#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "velk/core/result.h"

namespace tovra::app::status {

// Result category "tovra-app-consultar": the filters of the filtered document query.
class consultar_result_category final : public velk::core::v6::result::category {
 public:
  template <int N>
  using code = velk::core::v6::result::code<consultar_result_category, N>;
  using item = velk::core::v6::result::stack::item;

  static const consultar_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(item& it, code<1>, std::uint16_t situacoes) const {
    it.set_argument("situacoes", std::to_string(situacoes));
  }
  void create(item& it, code<2>, std::string_view data, std::uint32_t prazo_maximo) const {
    it.set_argument("data", data);
    it.set_argument("prazo_maximo", std::to_string(prazo_maximo));
  }
  void create(item& it, code<3>, std::string_view data_inicial, std::string_view data_final) const {
    it.set_argument("data_inicial", data_inicial);
    it.set_argument("data_final", data_final);
  }
  void create(item&, code<4>) const {}

 private:
  consultar_result_category() = default;
};

}  // namespace tovra::app::status
