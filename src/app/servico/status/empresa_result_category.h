#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-empresa": a change of a company that
// met another one of the same company, and values longer than the column
// that keeps them (one code per field, so that every front end's message
// names it).
class empresa_result_category final : public velk::core::v6::result::category {
 public:
  static const empresa_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<empresa_result_category, 1>,
              const velk::erp::v10::cnpj& cnpj) const {
    item.set_argument("cnpj", forma::texto(cnpj));
  }
  // Codes 2 to 8: the column, its size and the value's, in characters (bytes
  // for the certificate).
  template <int N>
  requires(N >= 2 && N <= 8) void create(velk::core::v6::result::stack::item& item,
                                         velk::core::v6::result::code<empresa_result_category, N>,
                                         std::string_view campo, std::size_t maximo, std::size_t tamanho) const {
    item.set_argument("campo", campo);
    item.set_argument("tamanho_maximo", std::to_string(maximo));
    item.set_argument("tamanho", std::to_string(tamanho));
  }

 private:
  empresa_result_category() = default;
};

}  // namespace tovra::app::servico::status
