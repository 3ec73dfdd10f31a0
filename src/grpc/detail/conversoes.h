#pragma once

#include <grpcpp/support/status.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "servico/relato.h"
#include "tovra/grpc/data/decimal.pb.h"
#include "tovra/grpc/data/modelo.pb.h"
#include "tovra/grpc/data/situacao_documento.pb.h"
#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/log/logger.h"

// What every endpoint shares: field parsing, value conversions and statuses.
namespace tovra::app::grpc::detail {

// The CNPJ of a request; a text that does not parse writes the error line
// (the parse error's message, field "CNPJ" with the text received).
velk::core::v6::optional<velk::erp::v10::cnpj> ler_cnpj(const velk::log::v6::category& categoria,
                                                        const std::string& texto);

// An access key through the key's value converter; a refused text pushes the
// converter's code (1 or 2) on the stack.
velk::erp::v10::erfb::chave_acesso ler_chave(const std::string& texto, velk::core::v6::result::stack& stack);

// The 44 digits of a key.
std::string texto_chave(const velk::erp::v10::erfb::chave_acesso& chave);

// A stored situation flag as the API's value; any value outside the nine
// flags (0 included) writes the critical line and gives nothing.
velk::core::v6::optional<tovra::grpc::data::SituacaoDocumento> ConverterSituacaoDocumento(std::uint32_t situacao);

// NF-e and NFC-e; any other model writes the critical line and gives nothing.
velk::core::v6::optional<tovra::grpc::data::Modelo> grpc_modelo_from_velk_modelo(velk::erp::v10::erfb::modelo modelo);

// "yyyy-MM-dd" and "hh:mm:ss" in the date-time's own offset; empty when absent.
std::string texto_data(const velk::core::v6::optional<velk::core::v6::datetime>& valor);
std::string texto_hora(const velk::core::v6::optional<velk::core::v6::datetime>& valor);

// A combined date-time text in ISO form ("2024-05-10T14:30:00-03:00"); a
// text without offset gives its wall-clock without offset, which the
// operation places at the company's offset (never the host's zone); an empty
// or unparsable one gives the empty date-time.
velk::core::v6::datetime ler_data_hora_iso(const std::string& texto);
// "yyyy-MM-ddThh:mm:ss" in the date-time's own offset; empty when absent.
std::string texto_data_hora(const velk::core::v6::optional<velk::core::v6::datetime>& valor);
// A protocol number in decimal digits; empty when absent.
std::string texto_protocolo(const velk::core::v6::optional<std::uint64_t>& valor);

// A number wider than the field of the operation is refused, never cut to
// its low bits: the error line names the field and the answer is
// INVALID_ARGUMENT "Argumento inválido: <campo>".
::grpc::Status campo_invalido(const velk::log::v6::category& categoria, std::string_view campo,
                              const std::string& chave);
// A Decimal; false when its factor does not fit the 16 bits of the value.
bool ler_decimal(const tovra::grpc::data::Decimal& entrada, velk::core::v6::decimal& saida);

inline ::grpc::Status invalido(const char* mensagem) {
  return ::grpc::Status(::grpc::StatusCode::INVALID_ARGUMENT, mensagem);
}
// A failed operation: CANCELLED with the reported item's message. A call
// refused by a bound (the server's calls in flight, the exchanges with an
// endpoint of the tax authority) is RESOURCE_EXHAUSTED with the refusal's
// text, one refused by a stopping server UNAVAILABLE.
::grpc::Status cancelado(const velk::core::v6::result::stack& stack);
// A stored value the API has no form for.
inline ::grpc::Status interno() {
  return ::grpc::Status(::grpc::StatusCode::INTERNAL, "Valor armazenado sem correspondente na API");
}

}  // namespace tovra::app::grpc::detail
