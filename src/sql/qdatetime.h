#pragma once

#include "sql/value.h"

#include <QDateTime>

#include <string>

#include <velk/core/date.h>

namespace TOVRA::Sql::detail {

// A velk datetime as a QDateTime at its own UTC offset, so that date() and
// time() read its wall-clock fields.
QDateTime toQDateTime(const velk::core::v6::datetime& value);

// The 44 digits of an access key, as the text formatter writes it.
std::string chaveAcessoText(const ChaveAcesso& key);

}  // namespace TOVRA::Sql::detail
