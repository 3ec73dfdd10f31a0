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

// A stored date-time back as the platform's, with its offset; absent stays absent.
velk::core::v6::optional<velk::core::v6::datetime> data_velk(const velk::core::v6::optional<QDateTime>& d);

}  // namespace tovra::app::servico::detail
