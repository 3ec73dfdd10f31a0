#pragma once

#include <chrono>

#include "app/configuracoes.h"
#include "repository/entity/detail/modelo.h"
#include "velk/erp/erfb/modelo.h"

namespace tovra::app::servico::detail {

// Until when the save of what the tax authority answered about a document of
// the model is run again after the database went away: as long as the
// authority itself may take to answer, from now.
inline std::chrono::steady_clock::time_point prazo_gravar_resposta(repository::entity::detail::modelo modelo) {
  const auto fiscal = modelo == repository::entity::detail::modelo::nfce ? velk::erp::v10::erfb::modelo::nfce
                                                                         : velk::erp::v10::erfb::modelo::nfe;
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(obter_timeout_receita(fiscal));
}

}  // namespace tovra::app::servico::detail
