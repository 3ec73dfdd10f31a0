#include "servico/standby/servico_receita.h"

namespace tovra::app {

int codigo_servico_receita(servico_receita servico) { return static_cast<int>(servico) + 1; }

std::string_view nome_servico_receita(servico_receita servico) {
  switch (servico) {
    case servico_receita::autorizacao:
      return "autorizacao";
    case servico_receita::consulta_cadastro:
      return "consulta_cadastro";
    case servico_receita::consulta_protocolo:
      return "consulta_protocolo";
    case servico_receita::inutilizacao:
      return "inutilizacao";
    case servico_receita::recepcao_evento:
      return "recepcao_evento";
    case servico_receita::status:
      return "status";
    case servico_receita::retorno_autorizacao:
      break;
  }
  return "retorno_autorizacao";
}

}  // namespace tovra::app
