#pragma once

#include <string>

#include "velk/erp/fiscal/nota_fiscal.h"

namespace tovra::test::nota {

// Document data of an NF-e of SP for the key chave(): with one item, the
// plain groups; with more, every tax group and item group alternative.
velk::erp::v10::fiscal::nota_fiscal nota(int itens, const std::string& chave);
std::string chave();

}  // namespace tovra::test::nota
