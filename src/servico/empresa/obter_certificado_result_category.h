#pragma once

#include "velk/core/result.h"
#include "velk/erp/cnpj.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-obtercertificado": the certificate
// retrieval refused because the server settings do not enable it.
class obter_certificado_result_category final : public velk::core::v6::result::category {
 public:
  static const obter_certificado_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item& item,
              velk::core::v6::result::code<obter_certificado_result_category, 1>,
              const velk::erp::v10::cnpj& cnpj) const {
    item.set_argument("cnpj", cnpj.to_string());
  }

 private:
  obter_certificado_result_category() = default;
};

}  // namespace tovra::app::servico::status
