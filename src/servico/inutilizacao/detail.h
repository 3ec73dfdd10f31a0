#pragma once

#include <string>

#include "repository/entity/empresa.h"
#include "repository/entity/inutilizacao.h"
#include "servico/inutilizacao/inutilizacao.h"
#include "sql/database.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/inutilizacao.h"

namespace tovra::app::servico::detail {

// "{cnpj}, {inicial}-{final}, {modelo}, {serie}".
std::string descricao_inutilizacao(const requisicao::inutilizacao& requisicao);

// The protocol of a range voided before: the answer's nProt, else the first
// "[nProt:<digits>]" of its reason; empty when there is none or it does not
// fit 64 bits.
velk::core::v6::optional<std::uint64_t> protocolo_inutilizacao_anterior(
    const velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao& resposta);

// Whether an answer's status says this very range was voided before: 563
// (the same range). A 241 says some number of it was used, by a document or
// by a voiding of another range, which leaves the others free; the protocol
// it may name is not this range's, so it stays the rejection it is.
inline bool faixa_inutilizada_antes(std::uint32_t status) { return status == 563; }

// For an answer that says the range was voided before (faixa_inutilizada_antes)
// with the earlier protocol, the answer of a successful voiding (102)
// carrying that protocol; otherwise a copy of the answer, with the failure
// on the stack when one was met.
velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao inutilizacao_recuperar_protocolo(
    const repository::entity::empresa& empresa, const requisicao::inutilizacao& requisicao,
    const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::inutilizacao& pedido,
    const velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao& resposta, velk::core::v6::result::stack& s);

// The request and the answer as received into doce_inutilizacao_xml. Once
// this voiding has stored the range row (`faixa_gravada`) they replace what
// the row holds; otherwise they never replace an answer that voided the
// range with one that did not go as far (one that reports it done before,
// or any other).
bool salvar_xmls_inutilizacao(const repository::entity::empresa& empresa,
                              const repository::entity::inutilizacao& registro,
                              const velk::erp::v10::erfb::nfe::sefaz_data::requisicao::inutilizacao& pedido,
                              const velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao& resposta,
                              bool faixa_gravada, velk::core::v6::result::stack& s);

// The request and answer, as stored, into doce_inutilizacao_xml unless the
// row holds an answer that voided the range at least as far as `resposta`
// (a voiding done, or one the authority reports done before with its
// protocol): a writer that did not store the range row never replaces a
// complete voiding. `gravado`: these were written.
bool salvar_xmls_inutilizacao_se(TOVRA::Sql::Database& xml, const repository::entity::inutilizacao& registro,
                                 const velk::erp::v10::cnpj& cnpj, const velk::core::v6::byte_array& envio,
                                 const velk::core::v6::byte_array& resposta, bool& gravado,
                                 velk::core::v6::result::stack& s);

// The stored request and answer of the range, when the answer voided it;
// false otherwise, or when they cannot be read.
bool ler_xmls_inutilizacao(const repository::entity::inutilizacao& registro, const velk::erp::v10::cnpj& cnpj,
                           velk::erp::v10::erfb::nfe::sefaz_data::requisicao::inutilizacao& pedido,
                           velk::erp::v10::erfb::nfe::sefaz_data::resposta::inutilizacao& resposta);

// Whether the stored range has no XML that says it was voided: none was
// written (the server stopped between the range's row and its XML), or the
// row holds an earlier exchange that did not void it. False when the XML
// database cannot be read.
bool xmls_inutilizacao_faltam(const repository::entity::inutilizacao& registro, const velk::erp::v10::cnpj& cnpj);

resposta::inutilizacao inutilizacao(const requisicao::inutilizacao& requisicao, velk::core::v6::result::stack& s);

}  // namespace tovra::app::servico::detail
