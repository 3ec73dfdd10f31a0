#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "app/status/erro_sql.h"
#include "velk/core/error.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/log/logger.h"

// Structured error and warning lines: a short message and named fields with
// the facts of the case (access key, sequence number, CNPJ, result stack or
// SQL error). Each operation writes exactly one line.
namespace tovra::app::log {

using categoria_log = velk::log::v6::category;
using registro = velk::log::v6::logger;
using pilha = velk::core::v6::result::stack;
using cnpj = velk::erp::v10::cnpj;

// Field writers.
void add_chave(registro& linha, std::string_view chave);
void add_numero_sequencial(registro& linha, std::uint8_t numero);
void add_cnpj(registro& linha, const cnpj& valor);

// "tovra_rs<n>_name", "tovra_rs<n>_message" and one "tovra_rs<n>_args" per
// argument ("name: value"), n counting from 1 in the stack's order.
void add_result_stack(registro& linha, const pilha& stack);

// "sql_message", "sql_value", "sql_category" and, with driver details,
// "sql_driver_message", "sql_driver_code", "sql_driver_sqlstate".
template <status::erro_sql Erro>
void add_sql_error(registro& linha, const Erro& erro) {
  const std::error_code codigo = erro.code();
  linha.add_argument("sql_message", codigo.category().message(codigo.value()));
  linha.add_argument("sql_value", std::to_string(codigo.value()));
  linha.add_argument("sql_category", std::string_view(codigo.category().name()));
  const auto driver = erro.driverError();
  if (driver) {
    linha.add_argument("sql_driver_message", status::utf8(driver->message()));
    linha.add_argument("sql_driver_code", status::utf8(driver->code()));
    linha.add_argument("sql_driver_sqlstate", status::utf8(driver->sqlState()));
  }
}

// Fields of other types; a value of any length reaches the line whole.
registro& add_argument(registro& linha, std::string_view nome, const QString& valor);
registro& add_argument(registro& linha, std::string_view nome, const velk::erp::v10::erfb::chave_acesso& valor);

void error_stack(const categoria_log& c, std::string_view mensagem, const pilha& stack);
void error_stack_chave(const categoria_log& c, std::string_view mensagem, const pilha& stack, std::string_view chave);
void error_stack_chave_cnpj(const categoria_log& c, std::string_view mensagem, const pilha& stack,
                            std::string_view chave, const cnpj& empresa);
void error_stack_chave_sequencial_cnpj(const categoria_log& c, std::string_view mensagem, const pilha& stack,
                                       std::string_view chave, std::uint8_t numero_sequencial, const cnpj& empresa);

// One error line for a failed configuration read: "field" with the member
// path when the parser names one, then "error_message".
void error_config(const categoria_log& c, std::string_view mensagem, const velk::core::v6::error& erro);

void warning_cnpj(const categoria_log& c, std::string_view mensagem, const cnpj& empresa);
void warning_chave(const categoria_log& c, std::string_view mensagem, std::string_view chave);
void warning_chave_cnpj(const categoria_log& c, std::string_view mensagem, std::string_view chave, const cnpj& empresa);
void warning_stack(const categoria_log& c, std::string_view mensagem, const pilha& stack);
void warning_stack_cnpj(const categoria_log& c, std::string_view mensagem, const pilha& stack, const cnpj& empresa);
void warning_stack_chave(const categoria_log& c, std::string_view mensagem, const pilha& stack, std::string_view chave);
void warning_stack_chave_cnpj(const categoria_log& c, std::string_view mensagem, const pilha& stack,
                              std::string_view chave, const cnpj& empresa);

template <status::erro_sql Erro>
void error_sql(const categoria_log& c, std::string_view mensagem, const Erro& erro) {
  auto linha = velk::log::v6::error(c, mensagem);
  add_sql_error(linha, erro);
  linha << velk::log::v6::flush;
}
template <status::erro_sql Erro>
void error_sql_chave(const categoria_log& c, std::string_view mensagem, const Erro& erro, std::string_view chave) {
  auto linha = velk::log::v6::error(c, mensagem);
  add_chave(linha, chave);
  add_sql_error(linha, erro);
  linha << velk::log::v6::flush;
}
template <status::erro_sql Erro>
void error_sql_chave_cnpj(const categoria_log& c, std::string_view mensagem, const Erro& erro, std::string_view chave,
                          const cnpj& empresa) {
  auto linha = velk::log::v6::error(c, mensagem);
  add_chave(linha, chave);
  add_cnpj(linha, empresa);
  add_sql_error(linha, erro);
  linha << velk::log::v6::flush;
}
template <status::erro_sql Erro>
void error_sql_chave_sequencial_cnpj(const categoria_log& c, std::string_view mensagem, const Erro& erro,
                                     std::string_view chave, std::uint8_t numero_sequencial, const cnpj& empresa) {
  auto linha = velk::log::v6::error(c, mensagem);
  add_chave(linha, chave);
  add_numero_sequencial(linha, numero_sequencial);
  add_cnpj(linha, empresa);
  add_sql_error(linha, erro);
  linha << velk::log::v6::flush;
}
template <status::erro_sql Erro>
void warning_sql(const categoria_log& c, std::string_view mensagem, const Erro& erro) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_sql_error(linha, erro);
  linha << velk::log::v6::flush;
}
template <status::erro_sql Erro>
void warning_sql_chave(const categoria_log& c, std::string_view mensagem, const Erro& erro, std::string_view chave) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_chave(linha, chave);
  add_sql_error(linha, erro);
  linha << velk::log::v6::flush;
}
template <status::erro_sql Erro>
void warning_sql_chave_cnpj(const categoria_log& c, std::string_view mensagem, const Erro& erro, std::string_view chave,
                            const cnpj& empresa) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_chave(linha, chave);
  add_cnpj(linha, empresa);
  add_sql_error(linha, erro);
  linha << velk::log::v6::flush;
}

}  // namespace tovra::app::log
