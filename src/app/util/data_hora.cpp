#include "app/util/data_hora.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tovra::util {

namespace {

// The offset of a wall-clock given without one: beyond any real offset, so
// that such a value is never valid.
constexpr std::int32_t sem_fuso = std::numeric_limits<std::int32_t>::min();

// Qt 5 builds the tables its formatted date and time texts need (the
// locale's, the calendar's) on first use, without a lock: threads that parse
// or write such a text for the first time at the same moment can get an
// invalid date or a wrong text, as the first requests after start-up do.
// One use before main, while the process has one thread, builds them.
[[maybe_unused]] const bool tabelas_de_datas_prontas =
    QDate::fromString(QStringLiteral("2000-01-01"), QStringLiteral("yyyy-MM-dd")).isValid();

template <class T>
T limitar(long long valor) {
  return static_cast<T>(std::clamp<long long>(valor, 0, static_cast<long long>(std::numeric_limits<T>::max())));
}

}  // namespace

QDate converter_para_qdate(const velk::core::v6::date& valor) {
  return QDate(valor.get_year(), valor.get_month(), valor.get_day());
}

QTime converter_para_qtime(const velk::core::v6::time& valor) {
  return QTime(valor.get_hour(), valor.get_minute(), valor.get_second(), valor.get_milliseconds());
}

QDateTime converter_para_qdatetime(const velk::core::v6::datetime& valor) {
  return QDateTime(converter_para_qdate(valor.get_date()), converter_para_qtime(valor.get_time()), Qt::OffsetFromUTC,
                   valor.get_offset());
}

velk::core::v6::date converter_de_qdate(const QDate& valor) {
  if (!valor.isValid()) return {};
  return velk::core::v6::date(limitar<std::uint8_t>(valor.day()), limitar<std::uint8_t>(valor.month()),
                              limitar<std::uint16_t>(valor.year()));
}

velk::core::v6::time converter_de_qtime(const QTime& valor) {
  if (valor.isNull() || !valor.isValid()) return {};
  return velk::core::v6::time(limitar<std::uint8_t>(valor.hour()), limitar<std::uint8_t>(valor.minute()),
                              limitar<std::uint8_t>(valor.second()), limitar<std::uint16_t>(valor.msec()));
}

velk::core::v6::datetime converter_de_qdatetime(const QDateTime& valor) {
  if (valor.isNull() || !valor.isValid()) return {};
  return velk::core::v6::datetime(converter_de_qdate(valor.date()), converter_de_qtime(valor.time()),
                                  valor.offsetFromUtc());
}

QDateTime instante_no_fuso(const QDateTime& parede, std::int32_t fuso) {
  if (!parede.isValid()) return QDateTime();
  return QDateTime(parede.date(), parede.time(), Qt::OffsetFromUTC, fuso);
}

QDateTime parede_no_fuso(const QDateTime& instante, std::int32_t fuso) {
  if (!instante.isValid()) return QDateTime();
  return instante.toOffsetFromUtc(fuso);
}

velk::core::v6::datetime parede_no_fuso(const velk::core::v6::datetime& instante, std::int32_t fuso) {
  if (instante.is_empty()) return instante;
  return velk::core::v6::datetime::from_milliseconds_since_epoch(instante.to_milliseconds_since_epoch(), fuso);
}

velk::core::v6::datetime parede_sem_fuso(const QDate& data, const QTime& hora) {
  return velk::core::v6::datetime(converter_de_qdate(data), converter_de_qtime(hora), sem_fuso);
}

velk::core::v6::datetime no_fuso_se_ausente(const velk::core::v6::datetime& valor, std::int32_t fuso) {
  if (valor.is_empty() || valor.get_offset() != sem_fuso) return valor;
  return velk::core::v6::datetime(valor.get_date(), valor.get_time(), fuso);
}

}  // namespace tovra::util
