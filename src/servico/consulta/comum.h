#pragma once

#include <QDateTime>

#include <string>

#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

// Small helpers the operations of this group share.
namespace tovra::app::servico::detail {

// The converter's status as its item on a fresh stack: code 1 for an
// invalid parameter, code 2 for an invalid value.
void substituir_por_conversao(velk::core::v6::result::stack& s, int status);

// A status of the authority that denies the document's use: 110, 301 to 303.
constexpr bool denegacao_consultada(int status) { return status == 110 || (status >= 301 && status <= 303); }

// A status that says which outcome the authority holds for the document:
// authorised (100, 150), cancelled (101, 151, 155) or denied.
constexpr bool desfecho_consultado(int status) {
  return status == 100 || status == 150 || status == 101 || status == 151 || status == 155 ||
         denegacao_consultada(status);
}

// A stored date-time back as the platform's, with its offset; absent stays absent.
velk::core::v6::optional<velk::core::v6::datetime> data_velk(const velk::core::v6::optional<QDateTime>& d);

}  // namespace tovra::app::servico::detail
