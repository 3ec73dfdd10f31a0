#include "configuration/error.h"

#include "velk/core/text_formatter.h"

namespace tovra::configuration::error {

std::string unsupported_version::message() const {
  return velk::core::v6::text_formatter::format("Versão {0} não suportada", versao_);
}

std::string parsing_failure::message() const {
  std::string texto;
  switch (codigo_) {
    case wrong_type:
      texto = "Tipo do campo difere do esperado";
      break;
    case missing_field:
      texto = "Campo não encontrado";
      break;
    case bad_value:
      texto = "Valor inválido";
      break;
    case conversion_error:
      texto = "Erro ao converter valor do campo";
      break;
    default:
      texto = velk::core::v6::text_formatter::format(
          "Erro desconhecido: tovra::configuration::error::parsing_failure::code({0})", codigo_);
      break;
  }
  return velk::core::v6::text_formatter::format("{0}: {1}", texto, campo_);
}

}  // namespace tovra::configuration::error

namespace tovra::configuration::type::error {

std::string file::message() const {
  switch (codigo_) {
    case not_found:
      return "Arquivo não encontrado";
    case type_differs:
      return "Tipo do arquivo difere do esperado";
    case owner_differs:
      return "Owner do arquivo difere do esperado";
    case permissions_differ:
      return "Permissões do arquivo diferem do esperado";
    case too_large:
      return "Arquivo é maior que o permitido";
    default:
      return velk::core::v6::text_formatter::format(
          "Erro desconhecido: tovra::configuration::type::error::file::code({0})", codigo_);
  }
}

}  // namespace tovra::configuration::type::error
