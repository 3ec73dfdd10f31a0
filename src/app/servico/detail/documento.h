#pragma once

#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace tovra::app::servico::detail {

// A company has a valid time zone when its offset is not zero.
template <class Empresa>
bool fuso_horario_valido(const Empresa& empresa) {
  return empresa.get_fuso_horario() != 0;
}

// Pushes code 20 of the general service category when the key was not issued
// by the company: the CNPJ roots (first 8 digits) differ. Other branches of
// the same company pass.
void validar_cnpj_chave(const velk::erp::v10::cnpj& empresa, const velk::erp::v10::erfb::chave_acesso& chave,
                        velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico::detail
