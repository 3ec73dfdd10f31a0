#pragma once

#include <functional>
#include <vector>

#include "velk/core/decimal.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"

namespace tovra::test::eventos {

inline velk::core::v6::decimal dec(std::int64_t n, std::uint16_t f) { return velk::core::v6::decimal(n, f); }

// One unsigned event of each kind this library sends, with the schemas
// that check it.
struct caso_evento {
  const char* tipo;
  const char* schema_detalhe;
  std::size_t indice;       // alternative of informacoes_evento
  const char* schema_lote;  // the kind's own batch schema, where the layout has one
  const char* schema_proc;  // the kind's own distribution schema, where the layout has one
  std::function<velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento(velk::core::v6::result::stack&)> montar;
};
std::vector<caso_evento> casos();

}  // namespace tovra::test::eventos
