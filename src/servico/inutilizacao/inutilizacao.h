#pragma once

#include <QDateTime>

#include <cstdint>
#include <string>
#include <vector>

#include "repository/entity/inutilizacao.h"
#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/modelo.h"

namespace tovra::app::servico {

namespace requisicao {

struct inutilizacao {
  std::string justificativa;
  // Two digits, or a year from 2000 to 2099.
  std::uint32_t ano = 0;
  std::uint32_t serie = 0;
  velk::erp::v10::erfb::modelo modelo = velk::erp::v10::erfb::modelo::nfe;
  std::uint32_t numero_inicial = 0;
  std::uint32_t numero_final = 0;
  velk::erp::v10::cnpj cnpj;
};

// Every filter is optional; a caller names only the first ones it uses. A
// date bound without an offset (tovra::util::parede_sem_fuso) is the
// company's wall-clock; one with an offset is that instant; an empty one is a
// date the client sent and that did not parse.
struct consultar_numeracao_inutilizada_filtros {
  velk::erp::v10::cnpj cnpj;
  velk::core::v6::optional<velk::core::v6::datetime> data_inicial{};
  velk::core::v6::optional<velk::core::v6::datetime> data_final{};
  velk::core::v6::optional<velk::erp::v10::erfb::modelo> modelo{};
  velk::core::v6::optional<std::uint32_t> serie{};
  velk::core::v6::optional<std::uint32_t> numero_inicial{};
  velk::core::v6::optional<std::uint32_t> numero_final{};
};

}  // namespace requisicao

namespace resposta {

struct inutilizacao {
  std::string motivo;
  std::uint32_t codigo_status = 0;
  velk::core::v6::optional<std::uint64_t> numero_protocolo;
  // procInutNFe without XML declaration.
  velk::core::v6::byte_array xml_distribuicao;
};

}  // namespace resposta

// Voids a range of numbers at the tax authority and stores it. After a
// rejection (code 10) the answer still carries the status and reason; after
// any other failure it is empty.
resposta::inutilizacao inutilizacao(const requisicao::inutilizacao& requisicao, velk::core::v6::result::stack& stack);

// The company's stored voided ranges that satisfy every filter given; a
// bound of a date or number range alone filters nothing. Each range's
// data_emissao, stamped by the database in UTC, is returned at the company's
// offset: its date and time of day are the company's wall-clock.
std::vector<repository::entity::inutilizacao> consultar_numeracao_inutilizada_filtros(
    const requisicao::consultar_numeracao_inutilizada_filtros& requisicao, velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico
