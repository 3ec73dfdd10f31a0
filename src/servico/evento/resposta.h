#pragma once

#include <cstdint>
#include <string>

#include "velk/core/date.h"
#include "velk/core/optional.h"

// What the four NF-e event operations answer. A default-constructed record
// is the empty response of a failure.
namespace tovra::app::servico::resposta {

struct carta_correcao {
  std::string motivo_receita;
  std::int32_t codigo_resposta = 0;
  velk::core::v6::optional<std::uint64_t> protocolo;
};

struct insucesso_entrega_nfe {
  std::uint16_t codigo_resposta = 0;
  std::string motivo_receita;
  velk::core::v6::optional<velk::core::v6::datetime> data_hora_autorizacao;
  velk::core::v6::optional<std::uint64_t> protocolo;
};

struct cancelar_insucesso_entrega_nfe {
  std::uint16_t codigo_resposta = 0;
  std::string motivo_receita;
  velk::core::v6::optional<velk::core::v6::datetime> data_hora_cancelamento;
  velk::core::v6::optional<std::uint64_t> protocolo;
};

struct ator_interessado {
  std::string motivo_receita;
  std::uint16_t codigo_resposta = 0;
  velk::core::v6::optional<std::uint64_t> protocolo;
};

}  // namespace tovra::app::servico::resposta
