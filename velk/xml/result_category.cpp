#include "velk/xml/result_category.h"

namespace velk::xml::v6 {

const load_result_category& load_result_category::instance() {
  static const load_result_category c;
  return c;
}
const char* load_result_category::name() const noexcept { return "velk-xml-load"; }
const char* load_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O XML não está bem formado";
    case 2:
      return "O XML excede o tamanho máximo permitido";
    case 3:
      return "O XML possui declaração de tipo de documento, o que não é permitido";
    case 4:
      return "O XML excede a profundidade máxima permitida";
    case 5:
      return "O XML não possui elemento raiz";
    case 6:
      return "Memória insuficiente para ler o XML";
  }
  show_invalid_value_message_and_exit(code);
}

const c14n_result_category& c14n_result_category::instance() {
  static const c14n_result_category c;
  return c;
}
const char* c14n_result_category::name() const noexcept { return "velk-xml-c14n"; }
const char* c14n_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Falha ao canonicalizar o XML";
    case 2:
      return "Memória insuficiente para canonicalizar o XML";
  }
  show_invalid_value_message_and_exit(code);
}

const document_result_category& document_result_category::instance() {
  static const document_result_category c;
  return c;
}
const char* document_result_category::name() const noexcept { return "velk-xml-document"; }
const char* document_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O documento já possui elemento raiz";
    case 2:
      return "O nó não é um elemento com nome";
    case 3:
      return "O documento não possui elemento raiz";
    case 4:
      return "Falha ao gravar o documento XML";
    case 5:
      return "Falha ao carregar o schema XML";
    case 6:
      return "O documento não é válido segundo o schema";
    case 7:
      return "Memória insuficiente para montar o documento XML";
  }
  show_invalid_value_message_and_exit(code);
}

bool falta_de_memoria(const velk::core::v6::result::stack::item& item) {
  const auto& c = item.get_category();
  const int v = item.get_value();
  return (c == load_result_category::instance() && v == 6) || (c == c14n_result_category::instance() && v == 2) ||
         (c == document_result_category::instance() && v == 7);
}

bool falta_de_memoria(const velk::core::v6::result::stack& stack) {
  for (const auto& item : stack)
    if (falta_de_memoria(item)) return true;
  return false;
}

}  // namespace velk::xml::v6
