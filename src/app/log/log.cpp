#include "app/log/log.h"

#include "app/util/qstring_converter.h"
#include "velk/configuration/parser/error.h"
#include "velk/core/converter.h"

namespace tovra::app::log {

namespace {

template <class T>
std::string texto_de(const T& valor) {
  std::string texto;
  velk::core::v6::to_text(valor, texto);
  return texto;
}

}  // namespace

void add_chave(registro& linha, std::string_view chave) {
  if (!chave.empty()) linha.add_argument("chave", chave);
}

void add_numero_sequencial(registro& linha, std::uint8_t numero) {
  linha.add_argument("numero_sequencial", std::to_string(numero));
}

void add_cnpj(registro& linha, const cnpj& valor) {
  std::string texto = valor.to_string();
  if (!texto.empty()) linha.add_argument("cnpj", texto);
}

void add_result_stack(registro& linha, const pilha& stack) {
  if (!linha.is_enabled()) return;
  std::size_t n = 1;
  for (const auto& item : stack) {
    const std::string prefixo = "tovra_rs" + std::to_string(n);
    linha.add_argument(prefixo + "_name", std::string_view(item.get_category().name()));
    linha.add_argument(prefixo + "_message", std::string_view(item.get_message()));
    for (const auto& argumento : item.get_arguments())
      linha.add_argument(prefixo + "_args", argumento.get_name() + ": " + argumento.get_value());
    ++n;
  }
}

registro& add_argument(registro& linha, std::string_view nome, const QString& valor) {
  return linha.add_argument(nome, texto_de(valor));
}

registro& add_argument(registro& linha, std::string_view nome, const velk::erp::v10::erfb::chave_acesso& valor) {
  return linha.add_argument(nome, texto_de(valor));
}

void error_stack(const categoria_log& c, std::string_view mensagem, const pilha& stack) {
  auto linha = velk::log::v6::error(c, mensagem);
  add_result_stack(linha, stack);
  linha << velk::log::v6::flush;
}

void error_stack_chave(const categoria_log& c, std::string_view mensagem, const pilha& stack, std::string_view chave) {
  auto linha = velk::log::v6::error(c, mensagem);
  add_chave(linha, chave);
  add_result_stack(linha, stack);
  linha << velk::log::v6::flush;
}

void error_stack_chave_cnpj(const categoria_log& c, std::string_view mensagem, const pilha& stack,
                            std::string_view chave, const cnpj& empresa) {
  auto linha = velk::log::v6::error(c, mensagem);
  add_chave(linha, chave);
  add_cnpj(linha, empresa);
  add_result_stack(linha, stack);
  linha << velk::log::v6::flush;
}

void error_stack_chave_sequencial_cnpj(const categoria_log& c, std::string_view mensagem, const pilha& stack,
                                       std::string_view chave, std::uint8_t numero_sequencial, const cnpj& empresa) {
  auto linha = velk::log::v6::error(c, mensagem);
  add_chave(linha, chave);
  add_numero_sequencial(linha, numero_sequencial);
  add_cnpj(linha, empresa);
  add_result_stack(linha, stack);
  linha << velk::log::v6::flush;
}

void error_config(const categoria_log& c, std::string_view mensagem, const velk::core::v6::error& erro) {
  namespace parser_error = velk::configuration::v5::parser::error;
  auto linha = velk::log::v6::error(c, mensagem);
  if (const auto* invalido = erro.get_if<parser_error::invalid_value>()) {
    linha.add_argument("field", invalido->get_path());
  } else if (const auto* ausente = erro.get_if<parser_error::field_not_found>()) {
    linha.add_argument("field", ausente->get_path());
  }
  linha.add_argument("error_message", erro.get_message());
  linha << velk::log::v6::flush;
}

void warning_cnpj(const categoria_log& c, std::string_view mensagem, const cnpj& empresa) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_cnpj(linha, empresa);
  linha << velk::log::v6::flush;
}

void warning_chave(const categoria_log& c, std::string_view mensagem, std::string_view chave) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_chave(linha, chave);
  linha << velk::log::v6::flush;
}

void warning_chave_cnpj(const categoria_log& c, std::string_view mensagem, std::string_view chave,
                        const cnpj& empresa) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_chave(linha, chave);
  add_cnpj(linha, empresa);
  linha << velk::log::v6::flush;
}

void warning_stack(const categoria_log& c, std::string_view mensagem, const pilha& stack) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_result_stack(linha, stack);
  linha << velk::log::v6::flush;
}

void warning_stack_cnpj(const categoria_log& c, std::string_view mensagem, const pilha& stack, const cnpj& empresa) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_cnpj(linha, empresa);
  add_result_stack(linha, stack);
  linha << velk::log::v6::flush;
}

void warning_stack_chave(const categoria_log& c, std::string_view mensagem, const pilha& stack,
                         std::string_view chave) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_chave(linha, chave);
  add_result_stack(linha, stack);
  linha << velk::log::v6::flush;
}

void warning_stack_chave_cnpj(const categoria_log& c, std::string_view mensagem, const pilha& stack,
                              std::string_view chave, const cnpj& empresa) {
  auto linha = velk::log::v6::warning(c, mensagem);
  add_chave(linha, chave);
  add_cnpj(linha, empresa);
  add_result_stack(linha, stack);
  linha << velk::log::v6::flush;
}

}  // namespace tovra::app::log
