#pragma once

// Readers and writers of the parts of a fiscal document, for the document
// codec itself and for tests of single groups. Each pair shares one field
// description.

#include "velk/core/optional.h"
#include "velk/erp/fiscal/tributacao.h"

namespace velk::erp::v10::fiscal {
class produto;
}

namespace tovra::network::kanten::detail {

class message_deserializer;
class message_serializer;

// The ICMS group: alternative code, then the group of that alternative.
void ler_icms(message_deserializer& d, velk::erp::v10::fiscal::grupo_icms& destino);
void escrever_icms(message_serializer& s, const velk::erp::v10::fiscal::grupo_icms& valor);

// The tax situation after its selector byte: 0 ICMS, 1 ISSQN.
void ler_tributacao(message_deserializer& d, std::uint8_t seletor, velk::erp::v10::fiscal::tributacao& destino);
void escrever_tributacao(message_serializer& s, const velk::erp::v10::fiscal::tributacao& valor);

// One item of a document.
void ler_produto(message_deserializer& d, velk::erp::v10::fiscal::produto& destino);
void escrever_produto(message_serializer& s, const velk::erp::v10::fiscal::produto& valor);

}  // namespace tovra::network::kanten::detail
