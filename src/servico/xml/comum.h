#pragma once

#include <string_view>
#include <utility>

#include "repository/entity/empresa.h"
#include "servico/pilha.h"
#include "sql/database.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/log/category.h"

// Steps the XML and print-service operations share.
namespace tovra::app::servico::detail {

// The access key written in the text; false with the stack replaced by the
// converter's failure (code 1 for an invalid parameter, 2 for an invalid
// value) otherwise.
bool ler_chave(std::string_view texto, velk::erp::v10::erfb::chave_acesso& chave, velk::core::v6::result::stack& s);

// The operation's own texts for the two ways loading a company fails:
// `falha_consulta` (with "{0}" for the CNPJ) for a failed query, logged with
// the stack, and `ausente` (also with "{0}") for no company, logged with the
// CNPJ in the field `campo_cnpj`.
struct textos_empresa {
  std::string_view falha_consulta;
  std::string_view ausente;
  std::string_view campo_cnpj = "cnpj";
};

// The company of the CNPJ. Empty with the query's failure on the stack, or
// with the stack replaced by code 1 of the services' category when no
// company has the CNPJ; either is logged on the category.
velk::core::v6::optional<repository::entity::empresa> carregar_empresa(TOVRA::Sql::Database& db,
                                                                       const velk::erp::v10::cnpj& cnpj,
                                                                       const velk::log::v6::category& categoria,
                                                                       const textos_empresa& textos,
                                                                       velk::core::v6::result::stack& s);

}  // namespace tovra::app::servico::detail
