#pragma once

#include <string>

#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "servico/cancelamento/cancelamento.h"
#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/cancelamento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/evento.h"
#include "velk/xml/element.h"

// The steps of the cancellation.
namespace tovra::app::servico::detail {

// The cancellation's own company load: besides a missing company it refuses
// one whose time-zone offset is 0. Empty with the stack failed and the
// failure logged.
velk::core::v6::optional<repository::entity::empresa> carregar_empresa_cancelamento(const velk::erp::v10::cnpj& cnpj,
                                                                                    velk::core::v6::result::stack& s);

// The element as the root of a new document, saved to bytes (with declaration).
velk::core::v6::byte_array xml_para_bytes(const velk::xml::v6::element& elemento, velk::core::v6::result::stack& s);

// The 44 digits of a key; pushes the converter's item when it cannot be written.
bool texto_chave(const velk::erp::v10::erfb::chave_acesso& chave, std::string& texto, velk::core::v6::result::stack& s);

// Refuses a justification the cancellation event cannot carry, with the
// item the cancellation itself gives for it (15 to 255 characters of the
// layout's set, no blank at either end).
bool validar_justificativa(const std::string& justificativa, velk::core::v6::result::stack& s);

// Refuses an NFC-e whose authorisation is older than the deadline of
// "cancelamento.json" for the state of its key and the company's
// environment; the held copy of the file is read again when it is more
// than six hours old.
void verificar_prazo_cancelamento(const repository::entity::documento_eletronico& documento,
                                  const velk::erp::v10::cnpj& cnpj, velk::core::v6::result::stack& s);

// The detail of the event of a request that names a substitute: by
// substitution when the substitute is authorised, ordinary when it is
// cancelled or denied, a refusal otherwise.
velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelamento cancelar_por_substituicao(
    const repository::entity::documento_eletronico& documento,
    const velk::erp::v10::erfb::chave_acesso& chave_substituta, const velk::erp::v10::cnpj& cnpj,
    const std::string& justificativa, velk::core::v6::result::stack& s);

// Turns the tax authority's answer into the stored outcome and the answer of
// the operation. `envio` and `xml_resposta` (the event and the answer as
// stored; no answer XML when empty) are stored as the document's
// cancellation pair only beside the row they belong to: a cancellation's
// with the row it cancelled, a refusal's while the row is not cancelled. A
// cancellation that finds the row cancelled by another answers from it.
resposta::cancelar registrar_resposta_cancelamento(
    const requisicao::cancelar& requisicao, repository::entity::documento_eletronico& documento,
    const velk::erp::v10::erfb::nfe::sefaz_data::resposta::cancelamento& resposta,
    const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::evento& evento, const velk::core::v6::byte_array& envio,
    const velk::core::v6::byte_array& xml_resposta, velk::core::v6::result::stack& s);

// The cancellation without its final line.
resposta::cancelar cancelar(const requisicao::cancelar& requisicao, velk::core::v6::result::stack& s);

}  // namespace tovra::app::servico::detail
