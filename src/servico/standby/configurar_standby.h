#pragma once

#include <cstdint>
#include <string>

#include "velk/core/result.h"
#include "velk/erp/cnpj.h"

namespace tovra::app::servico {

namespace requisicao {

struct configurar_standby {
  velk::erp::v10::cnpj cnpj;
  // 0 lifts the standby.
  std::uint32_t minutos_standby = 0;
};

struct configurar_standby_documento {
  // The access key as the front end received it; looked up as it is.
  std::string chave;
  bool habilitar = false;
};

}  // namespace requisicao

// Puts the company in standby at every tax-authority service for the
// minutes asked, or with 0 closes its standby everywhere and restarts its
// failure counts. A stack without failure means success.
void configurar_standby(const requisicao::configurar_standby& requisicao, velk::core::v6::result::stack& stack);

// Puts the document in standby at every service (status code 999), or lifts it.
void configurar_standby_documento(const requisicao::configurar_standby_documento& requisicao,
                                  velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico
