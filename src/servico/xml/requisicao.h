#pragma once

#include <QDateTime>

#include <cstdint>
#include <vector>

#include "velk/archive/writer.h"
#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"

namespace tovra::app::servico {

// Which date of a document a download's range applies to.
enum class tipo_data_filtro : std::uint8_t { emissao = 0, autorizacao = 1, cancelamento = 2, carta_correcao = 3, alteracao = 4 };

}  // namespace tovra::app::servico

// The requests of the XML operations, filled by the front ends.
namespace tovra::app::servico::requisicao {

struct recuperar_xml {
  velk::erp::v10::erfb::chave_acesso chave;
  velk::erp::v10::cnpj cnpj;
};

// What a download packs: bits 1 autorizada, 2 cancelada, 4 inutilizada,
// 8 denegada of `situacoes`; a range applies only with both its bounds.
struct download_xml {
  velk::erp::v10::cnpj cnpj;
  velk::core::v6::optional<QDateTime> data_inicial;
  velk::core::v6::optional<QDateTime> data_final;
  velk::core::v6::optional<servico::tipo_data_filtro> tipo_data_filtro;
  std::uint16_t situacoes = 0;
  velk::core::v6::optional<std::uint32_t> numero_inicial;
  velk::core::v6::optional<std::uint32_t> numero_final;
  velk::core::v6::optional<std::uint32_t> serie_inicial;
  velk::core::v6::optional<std::uint32_t> serie_final;
  velk::archive::v6::format formato = velk::archive::v6::format::zip;
  velk::erp::v10::erfb::modelo modelo = velk::erp::v10::erfb::modelo::nfe;
  // Only the first is used.
  std::vector<velk::archive::v6::filter> filtros;
};

}  // namespace tovra::app::servico::requisicao
