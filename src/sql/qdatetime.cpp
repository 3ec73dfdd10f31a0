#include "sql/qdatetime.h"

#include <velk/core/text_formatter.h>

namespace TOVRA::Sql::detail {

QDateTime toQDateTime(const velk::core::v6::datetime& value)
{
    const auto& d = value.get_date();
    const auto& t = value.get_time();
    return QDateTime(QDate(d.get_year(), d.get_month(), d.get_day()),
                     QTime(t.get_hour(), t.get_minute(), t.get_second(), t.get_milliseconds()), Qt::OffsetFromUTC,
                     value.get_offset());
}

std::string chaveAcessoText(const ChaveAcesso& key) { return velk::core::v6::text_formatter::format("{0}", key); }

} // namespace TOVRA::Sql::detail
