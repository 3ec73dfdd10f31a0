#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "velk/core/converter.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"

// Value forms shared by the result categories: how an argument becomes the
// text set on a stack item.
namespace tovra::app::servico::status::forma {

inline std::string texto(const velk::erp::v10::cnpj& valor) { return valor.to_string(); }

inline std::string texto(const velk::erp::v10::erfb::chave_acesso& valor) {
  std::string saida;
  velk::core::v6::to_text(valor, saida);
  return saida;
}

inline std::string texto(std::uint32_t valor) { return std::to_string(valor); }

}  // namespace tovra::app::servico::status::forma
