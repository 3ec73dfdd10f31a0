#include "configuration/leitores_fiscais.h"

#include "configuration/error.h"
#include "configuration/leitores.h"
#include "velk/configuration/parser/error.h"

namespace tovra::configuration {

namespace core = velk::core::v6;
namespace json = velk::json::v6;
namespace erfb = velk::erp::v10::erfb;
namespace perr = velk::configuration::v5::parser::error;

namespace {

core::error valor_ruim(std::string_view caminho) {
  return core::make_error(error::parsing_failure(error::parsing_failure::bad_value, std::string(caminho)));
}

}  // namespace

core::expected<erfb::ambiente> converter_ambiente(std::string_view caminho, const json::value& valor) {
  auto texto = converter_texto(caminho, valor);
  if (!texto) return texto.get_error();
  if (texto.value() == "homologacao") return erfb::ambiente::homologacao;
  if (texto.value() == "producao") return erfb::ambiente::producao;
  return valor_ruim(caminho);
}

core::expected<erfb::modelo> obter_modelo(std::string_view caminho, const json::value& valor) {
  auto numero = converter_inteiro_32(caminho, valor);
  if (!numero) return numero.get_error();
  if (numero.value() == 55) return erfb::modelo::nfe;
  if (numero.value() == 65) return erfb::modelo::nfce;
  return valor_ruim(caminho);
}

core::expected<erfb::nfe::versao> obter_versao_layout(std::string_view caminho, const json::value& valor) {
  auto texto = converter_texto(caminho, valor);
  if (!texto) return texto.get_error();
  if (texto.value() == "3.10") return erfb::nfe::versao::v3_10;
  if (texto.value() == "4.00") return erfb::nfe::versao::v4_00;
  return valor_ruim(caminho);
}

}  // namespace tovra::configuration
