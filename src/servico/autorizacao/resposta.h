#pragma once

#include <cstdint>
#include <string>

#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace tovra::app::servico::resposta {

// The outcome of an authorisation. The empty record (every optional absent,
// texts and bytes empty, numbers 0) is what a failed operation answers,
// except for a document in standby and a failure while the tax authority's
// answer was processed, which carry what is known.
struct autorizacao {
  std::string motivo;
  std::uint16_t codigo_status = 0;
  std::uint32_t situacao = 0;
  velk::core::v6::optional<std::string> qrcode;
  velk::core::v6::optional<velk::erp::v10::erfb::chave_acesso> chave;
  velk::core::v6::optional<std::uint32_t> codigo_interno;
  velk::core::v6::optional<velk::core::v6::datetime> data_autorizacao;
  velk::core::v6::optional<std::uint64_t> protocolo;
  // Milliseconds spent in the exchange with the tax authority.
  velk::core::v6::optional<std::int64_t> tempo_resposta;
  velk::core::v6::optional<std::uint32_t> codigo_mensagem;
  velk::core::v6::optional<std::string> mensagem;
  velk::core::v6::byte_array xml_distribuicao;
};

}  // namespace tovra::app::servico::resposta
