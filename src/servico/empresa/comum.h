#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "repository/entity/empresa.h"
#include "servico/pilha.h"
#include "sql/database.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/cnpj.h"
#include "velk/log/category.h"

// Steps shared by the company operations.
namespace tovra::app::servico::detail {

using categoria_log = velk::log::v6::category;

// One line at error, warning or information level with the field `cnpj`.
void erro_cnpj(const categoria_log& c, std::string_view mensagem, const velk::erp::v10::cnpj& cnpj);
void informar_cnpj(const categoria_log& c, std::string_view mensagem, const velk::erp::v10::cnpj& cnpj);

// The log texts of a company lookup: a failed query ({0} = the CNPJ) and a
// CNPJ without a company.
struct textos_carga {
  const char* falha_consulta;
  const char* nao_cadastrada;
};

// The thread's main connection and the company of the CNPJ. After a failure
// (logged on `c`, each line with `cnpj`) the company is empty and the stack
// holds general code 2, the query's items or service general code 1.
struct empresa_carregada {
  TOVRA::Sql::Database* db = nullptr;
  velk::core::v6::optional<repository::entity::empresa> empresa;
};
empresa_carregada carregar_empresa(const categoria_log& c, const textos_carga& textos, const velk::erp::v10::cnpj& cnpj,
                                   velk::core::v6::result::stack& s);

// Opens a new PKCS#12 file and checks that it belongs to the company (CNPJ
// root) and is valid now. A failure is logged on `c` and leaves authenticator
// code 3 on the library's items, code 5 or 6, or code 2 (with the line
// `texto_vencido`, {0} = the CNPJ) on the stack.
velk::core::v6::optional<velk::cryptography::v6::pkcs12> abrir_certificado_novo(
    const categoria_log& c, const velk::core::v6::byte_array& dados, const std::string& senha,
    const velk::erp::v10::cnpj& cnpj, const char* texto_vencido, velk::core::v6::result::stack& s);

}  // namespace tovra::app::servico::detail
