#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tovra::app {

// The tax-authority services that key both standby breakers. Tables standby
// and standby_documento_eletronico store the value plus 1.
enum class servico_receita : std::uint8_t {
  autorizacao = 0,
  consulta_cadastro = 1,
  consulta_protocolo = 2,
  inutilizacao = 3,
  recepcao_evento = 4,
  retorno_autorizacao = 5,
  status = 6,
};

// Every service, in the order the operations that switch all of them walk.
inline constexpr std::array<servico_receita, 7> servicos_receita{
    servico_receita::autorizacao,  servico_receita::consulta_cadastro, servico_receita::consulta_protocolo,
    servico_receita::inutilizacao, servico_receita::recepcao_evento,   servico_receita::retorno_autorizacao,
    servico_receita::status,
};

// The stored code: value + 1, for any value.
int codigo_servico_receita(servico_receita servico);

// The name used in map keys and log lines; a value outside the enumeration
// is named "retorno_autorizacao" as well.
std::string_view nome_servico_receita(servico_receita servico);

}  // namespace tovra::app
