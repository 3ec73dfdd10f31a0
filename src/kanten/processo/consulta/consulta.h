#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kanten/processo/frame.h"
#include "repository/entity/documento_eletronico.h"

// The queries of stored documents and voided ranges, the discard of a
// document the tax authority does not know and the resolution of a document
// in doubt.
namespace tovra::app::kanten::processo {

// One document by key (message type 27): message type 29 with the document,
// or without one when the key is not stored; message type 28 with 1 and the
// stack's message when the query fails.
class consultar_documento_eletronico : public base {
 public:
  using requisicao = nk::request::consultar_documento_eletronico;
  using resposta_falha = nk::response::consultar_documento_eletronico;
  static constexpr std::int32_t codigo_falha = 1;

  using base::base;
  void executar(const requisicao& pedido);
};

// The highest number of a model and series (message type 59): message type
// 29 with the document; 28 with 1 when there is none, with 0 when the query
// fails.
class consultar_ultimo_documento_eletronico : public base {
 public:
  using requisicao = nk::request::consultar_ultimo_documento_eletronico;
  using resposta_falha = nk::response::consultar_documento_eletronico;
  static constexpr std::int32_t codigo_falha = 0;

  using base::base;
  void executar(const requisicao& pedido);
};

// Documents by a number range (message type 35): message type 32 with the
// list, 31 with 0 when the query fails.
class consulta_documento_por_filtros : public base {
 public:
  using requisicao = nk::request::consulta_documento_por_filtros;
  using resposta_falha = nk::response::consultar_documento_eletronico_filtros;
  static constexpr std::int32_t codigo_falha = 0;

  using base::base;
  void executar(const requisicao& pedido);
};

// Documents by emission dates (message type 30); answered as the number
// range query.
class consultar_documento_eletronico_filtros : public base {
 public:
  using requisicao = nk::request::consultar_documento_eletronico_filtros;
  using resposta_falha = nk::response::consultar_documento_eletronico_filtros;
  static constexpr std::int32_t codigo_falha = 0;

  using base::base;
  void executar(const requisicao& pedido);
};

// Voided ranges by optional filters (message type 79): message type 81 with
// the list, 80 with 2 and the stack's message when the query fails.
class consultar_numeracao_inutilizada_filtros : public base {
 public:
  using requisicao = nk::request::consultar_numeracao_inutilizada_filtros;
  using resposta_falha = nk::response::consultar_numeracao_inutilizada_filtros;
  static constexpr std::int32_t codigo_falha = 2;

  using base::base;
  void executar(const requisicao& pedido);
};

// Discard of a stored document (message type 17): message type 18 with 0 and
// no text, or 4 and the failure text.
class descartar_documento_eletronico : public base {
 public:
  using requisicao = nk::request::descartar_documento_eletronico;
  using resposta_falha = nk::response::descartar_documento_eletronico;
  static constexpr std::int32_t codigo_falha = 4;

  using base::base;
  void executar(const requisicao& pedido);
  void responder(std::int32_t codigo, const std::string& texto, const pilha& stack);
};

// Resolution of a document in doubt (message type 19): message type 22 with
// the state after the reconciliation, 20 with 15 and the failure text.
class resolver_documento_eletronico : public base {
 public:
  using requisicao = nk::request::resolver_documento_eletronico;
  using resposta_falha = nk::response::resolver_documento_eletronico;
  static constexpr std::int32_t codigo_falha = 15;

  using base::base;
  void executar(const requisicao& pedido);
};

namespace detail {

// The kanten record of a stored document. The filter queries carry the key
// and no authorisation time; the key queries the time and no key. A situation
// outside the protocol's table gives nothing and a failed stack.
velk::core::v6::optional<nk::data::documento_eletronico> converter_documento(
    const repository::entity::documento_eletronico& documento, bool de_filtro, pilha& stack);

// The filter queries' records, in the order of the stored documents; the
// first document that cannot be converted fails the whole list.
std::vector<nk::data::documento_eletronico> converter_documentos(
    const std::vector<repository::entity::documento_eletronico>& documentos, pilha& stack);

}  // namespace detail

void registrar_consulta();

}  // namespace tovra::app::kanten::processo
