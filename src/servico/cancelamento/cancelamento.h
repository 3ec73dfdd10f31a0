#pragma once

#include <cstdint>
#include <string>

#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace tovra::app::servico {

namespace requisicao {

struct cancelar {
  velk::erp::v10::erfb::chave_acesso chave;
  std::string justificativa;
  velk::erp::v10::cnpj cnpj;
  // Present only for a cancellation by substitution.
  velk::core::v6::optional<velk::erp::v10::erfb::chave_acesso> chave_substituta;
};

struct pedido_cancelamento {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
  std::string justificativa;
  velk::core::v6::optional<velk::erp::v10::erfb::chave_acesso> chave_substituta;
};

}  // namespace requisicao

namespace resposta {

struct cancelar {
  std::string motivo;
  std::int32_t codigo_status = 0;
  velk::core::v6::optional<velk::core::v6::datetime> data_cancelamento;
  velk::core::v6::optional<std::int32_t> codigo_interno;
  velk::core::v6::optional<std::uint64_t> protocolo;
  // procEventoNFe of the request and its answer, without XML declaration.
  velk::core::v6::byte_array xml;
};

struct pedido_cancelamento {
  velk::core::v6::datetime data_pedido;
  velk::core::v6::optional<velk::core::v6::datetime> data_resposta;
};

}  // namespace resposta

// Cancels an authorised document at the tax authority (event 110111, or
// 110112 by substitution). On a failed stack the answer is empty, except a
// status of the tax authority outside its success group (code 10), which
// comes back with that status and reason.
resposta::cancelar cancelar(const requisicao::cancelar& requisicao, velk::core::v6::result::stack& stack);

// Stores a request to cancel the document later, once per access key, after
// refusing what the cancellation would refuse whatever the document (the
// key's or the substitute's company, the justification). A key already
// requested answers with the stored dates and changes nothing, unless its
// request ended without the document cancelled: it is then requested anew.
resposta::pedido_cancelamento pedido_cancelamento(const requisicao::pedido_cancelamento& requisicao,
                                                  velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico
