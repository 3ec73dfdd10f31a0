#include "velk/configuration/parser/error.h"

namespace velk::configuration::v5::parser::error {

std::string field_not_found::message() const { return "Campo não encontrado: " + path_; }

std::string invalid_value::message() const {
  const char* text = nullptr;
  switch (code_) {
    case wrong_type:
      text = "Tipo do campo difere do esperado";
      break;
    case repeated:
      text = "Valor repetido";
      break;
    case bad_text:
      text = "Valor inválido";
      break;
    case bad_number:
      text = "Erro ao converter valor do campo";
      break;
    default:
      return "Erro desconhecido (" + std::to_string(code_) + "): " + path_;
  }
  return std::string(text) + ": " + path_;
}

}  // namespace velk::configuration::v5::parser::error
