#pragma once

#include <QDate>

#include <cstdint>
#include <string>
#include <vector>

#include "repository/entity/documento_eletronico.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/erp/erfb/nfe/sefaz_data/resposta/consulta.h"

namespace tovra::app::servico {

namespace requisicao {

// A number search when numero_final is not 0, otherwise a search by two
// valid emission dates.
struct consultar_documento_eletronico_filtros {
  velk::erp::v10::cnpj cnpj;
  QDate data_emissao_inicial;
  QDate data_emissao_final;
  std::uint32_t numero_inicial = 0;
  std::uint32_t numero_final = 0;
  // Flags of the stored situations; bits above 256 select nothing.
  std::uint16_t situacoes = 0;
  velk::erp::v10::erfb::modelo modelo = velk::erp::v10::erfb::modelo::nfe;
  velk::core::v6::optional<std::uint32_t> serie;
};

struct consultar_documento_eletronico {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
};

struct consultar_ultimo_documento_eletronico {
  velk::erp::v10::cnpj cnpj;
  // 0 NF-e, 1 NFC-e.
  std::int32_t modelo = 0;
  std::uint32_t serie = 0;
};

struct consultar_documento_eletronico_receita {
  velk::erp::v10::erfb::chave_acesso chave;
  velk::erp::v10::cnpj cnpj;
};

struct descartar_documento_eletronico {
  // The key as the client sent it.
  std::string chave;
  // The client's company, for the front ends whose message names one: the
  // key must then belong to it (same CNPJ root).
  velk::core::v6::optional<velk::erp::v10::cnpj> cnpj;
};

struct resolver_documento_eletronico {
  velk::erp::v10::erfb::chave_acesso chave;
  velk::erp::v10::cnpj cnpj;
};

}  // namespace requisicao

namespace resposta {

// A document's reconciled state. Default-constructed it is the empty
// answer that every failure returns.
struct resolver_documento_eletronico {
  std::string motivo;
  std::int32_t codigo_status = 0;
  std::int32_t situacao = 0;
  velk::core::v6::optional<velk::erp::v10::erfb::chave_acesso> chave;
  velk::core::v6::optional<std::int32_t> codigo_interno;
  velk::core::v6::optional<velk::core::v6::datetime> data_protocolo;
  velk::core::v6::optional<std::uint64_t> protocolo;
  // Filled only by a re-send.
  velk::core::v6::optional<std::int32_t> codigo_mensagem;
  velk::core::v6::optional<std::string> mensagem;
};

}  // namespace resposta

// The company's stored documents by situations, model, series and a number
// range or an emission period. An unregistered company gives an empty list
// with a clean stack.
std::vector<repository::entity::documento_eletronico> consultar_documento_eletronico_filtros(
    const requisicao::consultar_documento_eletronico_filtros& requisicao, velk::core::v6::result::stack& stack);

// The stored document of a key of the client's CNPJ root; empty when not stored.
velk::core::v6::optional<repository::entity::documento_eletronico> consultar_documento_eletronico(
    const requisicao::consultar_documento_eletronico& requisicao, velk::core::v6::result::stack& stack);

// The company's document with the highest number of a model and series.
velk::core::v6::optional<repository::entity::documento_eletronico> consultar_ultimo_documento_eletronico(
    const requisicao::consultar_ultimo_documento_eletronico& requisicao, velk::core::v6::result::stack& stack);

// What the tax authority holds of a stored document, unjudged. Writes
// nothing but the company standby of an invalid certificate.
velk::erp::v10::erfb::nfe::sefaz_data::resposta::consulta consultar_documento_eletronico_receita(
    const requisicao::consultar_documento_eletronico_receita& requisicao, velk::core::v6::result::stack& stack);

// Removes a document that never took effect at the tax authority.
void descartar_documento_eletronico(const requisicao::descartar_documento_eletronico& requisicao,
                                    velk::core::v6::result::stack& stack);

// Brings a stored document into line with the tax authority's record.
resposta::resolver_documento_eletronico resolver_documento_eletronico(
    const requisicao::resolver_documento_eletronico& requisicao, velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico
