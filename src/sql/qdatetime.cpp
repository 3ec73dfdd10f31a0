#include "sql/qdatetime.h"

#include "app/util/data_hora.h"

#include <velk/core/text_formatter.h>

namespace TOVRA::Sql::detail {

QDateTime toQDateTime(const velk::core::v6::datetime& value) { return tovra::util::converter_para_qdatetime(value); }

std::string chaveAcessoText(const ChaveAcesso& key) { return velk::core::v6::text_formatter::format("{0}", key); }

}  // namespace TOVRA::Sql::detail
