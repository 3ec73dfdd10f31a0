#pragma once

#include <string>

#include "velk/log/record.h"

namespace velk::log::v6::detail {

// "[level] category: message name=\"value\" ..." with every text escaped and
// quotes inside values escaped, so one record is always exactly one line.
std::string format_line(const record& entry);

}  // namespace velk::log::v6::detail
