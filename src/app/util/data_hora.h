#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "velk/core/date.h"

// Dates and times between the core library and Qt. An invalid Qt value
// gives the empty core value; fields that do not fit are limited.
namespace tovra::util {

QDate converter_para_qdate(const velk::core::v6::date& valor);
QTime converter_para_qtime(const velk::core::v6::time& valor);
QDateTime converter_para_qdatetime(const velk::core::v6::datetime& valor);

velk::core::v6::date converter_de_qdate(const QDate& valor);
velk::core::v6::time converter_de_qtime(const QTime& valor);
velk::core::v6::datetime converter_de_qdatetime(const QDateTime& valor);

}  // namespace tovra::util
