#pragma once

#include <string_view>

#include "velk/core/result.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// Building requests for the tax authority: 1 a value does not fit the
// layout ("campo" names it, "motivo" says why), 2 the event kind is not
// one this library sends, 3 an answer does not belong to the request it is
// paired with ("motivo").
class requisicao_result_category final : public velk::core::v6::result::category {
 public:
  static const requisicao_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;

  template <int N>
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<requisicao_result_category, N>,
              std::string_view campo, std::string_view motivo) const {
    item.set_argument("campo", campo);
    item.set_argument("motivo", motivo);
  }
  template <int N>
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<requisicao_result_category, N>,
              std::string_view motivo) const {
    item.set_argument("motivo", motivo);
  }

 private:
  requisicao_result_category() = default;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
