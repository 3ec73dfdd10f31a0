#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>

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

// The one conversion between a stored wall-clock and an instant (the rule is
// in sql/value.h). instante_no_fuso reads the fields of `parede` (its date
// and time of day, whatever its own zone) as the wall-clock at `fuso`
// seconds east of UTC; parede_no_fuso gives the wall-clock of an instant at
// `fuso`, as it is stored. Invalid values stay invalid.
QDateTime instante_no_fuso(const QDateTime& parede, std::int32_t fuso);
QDateTime parede_no_fuso(const QDateTime& instante, std::int32_t fuso);
velk::core::v6::datetime parede_no_fuso(const velk::core::v6::datetime& instante, std::int32_t fuso);

// A wall-clock given without an offset (a client's text without one): it is
// no instant, and not valid, until its reader places it at the company's
// offset with no_fuso_se_ausente, which leaves any other value as it is.
velk::core::v6::datetime parede_sem_fuso(const QDate& data, const QTime& hora);
velk::core::v6::datetime no_fuso_se_ausente(const velk::core::v6::datetime& valor, std::int32_t fuso);

}  // namespace tovra::util
