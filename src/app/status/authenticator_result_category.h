#pragma once

#include <string_view>

#include "app/servico/status/categoria_base.h"

namespace tovra::app::status {

// Result category "tovra-app-authenticator": failures of the company certificate.
class authenticator_result_category final : public velk::core::v6::result::category {
 public:
  template <int N>
  using code = velk::core::v6::result::code<authenticator_result_category, N>;
  using item = velk::core::v6::result::stack::item;

  static const authenticator_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  template <int N>
  requires(N >= 1 && N <= 5) void create(item& it, code<N>, const velk::erp::v10::cnpj& empresa) const {
    it.set_argument("Empresa", servico::status::forma::texto(empresa));
  }
  void create(item& it, code<6>, std::string_view cnpj_empresa, std::string_view cnpj_certificado) const {
    it.set_argument("CNPJ_Empresa", cnpj_empresa);
    it.set_argument("CNPJ_Certificado", cnpj_certificado);
  }

 private:
  authenticator_result_category() = default;
};

}  // namespace tovra::app::status
