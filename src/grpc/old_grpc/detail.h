#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <memory>
#include <string>

#include "tovra/old-grpc/data/Date.pb.h"
#include "tovra/old-grpc/data/DateTime.pb.h"
#include "tovra/old-grpc/data/Erro.pb.h"
#include "tovra/old-grpc/data/SituacaoDocumento.pb.h"
#include "tovra/old-grpc/data/Time.pb.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/log/logger.h"

// What every legacy endpoint shares: the CNPJ check, the date and situation
// conversions and the `erro` reply built from a failed stack.
namespace TOVRA::App::OldGrpc::detail {

using Erro = TOVRA::Grpc::Data::Erro;

// Values the schema marks deprecated that the legacy replies still carry.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
inline constexpr TOVRA::Grpc::Data::CodigoErroGeral CnpjInvalido = TOVRA::Grpc::Data::CNPJ_INVALIDO;
inline constexpr TOVRA::Grpc::Data::CodigoErroAutorizacao CscNaoInformado = TOVRA::Grpc::Data::CSC_NAO_INFORMADO;
inline constexpr TOVRA::Grpc::Data::CodigoErroAutorizacao IdTokenNaoInformado =
    TOVRA::Grpc::Data::IDTOKEN_NAO_INFORMADO;
#pragma GCC diagnostic pop

// The argument that carries an internal error's code.
extern const std::string codigo_erro_interno;

// A fixed reply error without arguments.
std::unique_ptr<Erro> ErroGeral(TOVRA::Grpc::Data::CodigoErroGeral codigo, std::string mensagem);

// The reply's `erro`, replacing any it held.
template <class Resposta>
void DefinirErro(Resposta& resposta, std::unique_ptr<Erro> erro) {
  resposta.set_allocated_erro(erro.release());
}

// The CNPJ of a request number; a refused number writes the error line (the
// conversion's message, then "chave" when given, then "CNPJ" in decimal).
velk::core::v6::optional<velk::erp::v10::cnpj> LerCnpj(std::uint64_t numero, const velk::log::v6::category& categoria,
                                                       const std::string* chave = nullptr);

// The CNPJ check of every step with a CNPJ: on refusal the reply's `erro` is
// `codigo` with "CNPJ inválido." and the step must finish at once.
template <class Resposta>
velk::core::v6::optional<velk::erp::v10::cnpj> ConverterCnpj(std::uint64_t numero,
                                                             const velk::log::v6::category& categoria,
                                                             Resposta& resposta,
                                                             TOVRA::Grpc::Data::CodigoErroGeral codigo = CnpjInvalido,
                                                             const std::string* chave = nullptr) {
  auto cnpj = LerCnpj(numero, categoria, chave);
  if (!cnpj.has_value()) DefinirErro(resposta, ErroGeral(codigo, "CNPJ inválido."));
  return cnpj;
}

// Qt values: nothing when the value is invalid or a part is not above zero
// (dates) or negative (times).
std::unique_ptr<TOVRA::Grpc::Data::Date> ConverterData(const QDate& data);
std::unique_ptr<TOVRA::Grpc::Data::Time> ConverterHora(const QTime& hora);
std::unique_ptr<TOVRA::Grpc::Data::DateTime> ConverterDataHora(const QDateTime& data_hora);

// Core values: copied as they are.
TOVRA::Grpc::Data::Date ConverterData(const velk::core::v6::date& data);
TOVRA::Grpc::Data::Time ConverterHora(const velk::core::v6::time& hora);
TOVRA::Grpc::Data::DateTime ConverterDataHora(const velk::core::v6::datetime& data_hora);

// A legacy date-time as a core one; a missing part counts as all zeros and
// each field is limited to the width of the core field (255 for day, month,
// hour, minute and second, 65,535 for year and milliseconds).
velk::core::v6::datetime ConverterDataHora(const TOVRA::Grpc::Data::DateTime& data_hora);

// A stored situation flag as the legacy value. A value outside the nine flags
// (0 included) writes a critical line and gives nothing; the caller answers
// ErroSituacao.
velk::core::v6::optional<TOVRA::Grpc::Data::SituacaoDocumento> ConverterSituacaoDocumento(std::uint32_t situacao);
std::unique_ptr<Erro> ErroSituacao();

// The reply's situation; false, with the internal error as the reply's
// `erro`, for a value outside the table.
template <class Resposta>
bool DefinirSituacao(Resposta& resposta, std::uint32_t situacao) {
  const auto valor = ConverterSituacaoDocumento(situacao);
  if (!valor.has_value()) {
    DefinirErro(resposta, ErroSituacao());
    return false;
  }
  resposta.set_situacao_documento(*valor);
  return true;
}

// The situation of a reply that carries the tax authority's refusal: the
// refusal stays its `erro` whatever the situation, and a situation outside
// the table is left unset instead of hiding it behind an internal error.
template <class Resposta>
void DefinirSituacaoRejeicao(Resposta& resposta, std::uint32_t situacao) {
  const auto valor = ConverterSituacaoDocumento(situacao);
  if (valor.has_value()) resposta.set_situacao_documento(*valor);
}

// The reply error of a failed stack, decided by its current item.
std::unique_ptr<Erro> ConverterErro(const velk::core::v6::result::stack& stack);

template <class Resposta>
void DefinirErro(Resposta& resposta, const velk::core::v6::result::stack& stack) {
  DefinirErro(resposta, ConverterErro(stack));
}

// The tax authority's own refusal (services' general code 10): its status
// and reason still fill the reply.
bool Rejeicao(const velk::core::v6::result::stack& stack);

// The end of a step whose reply carries only `erro`: the stack's failure, or
// no `erro` at all.
template <class Resposta>
void Concluir(Resposta& resposta, const velk::core::v6::result::stack& stack) {
  if (stack.failed())
    DefinirErro(resposta, stack);
  else
    resposta.clear_erro();
}

}  // namespace TOVRA::App::OldGrpc::detail
