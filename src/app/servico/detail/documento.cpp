#include "app/servico/detail/documento.h"

#include <string>

#include "app/servico/status/geral_result_category.h"

namespace tovra::app::servico::detail {

void validar_cnpj_chave(const velk::erp::v10::cnpj& empresa, const velk::erp::v10::erfb::chave_acesso& chave,
                        velk::core::v6::result::stack& stack) {
  std::string da_chave = chave.get_cnpj().to_string().substr(0, 8);
  std::string da_empresa = empresa.to_string().substr(0, 8);
  if (da_chave == da_empresa) return;
  velk::core::v6::result::push<status::geral_result_category, 20>(stack, empresa, chave);
}

}  // namespace tovra::app::servico::detail
