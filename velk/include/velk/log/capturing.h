#pragma once

#include <vector>

#include "velk/log/record.h"

// Records written while the capturing back-end is on, for tests.
namespace velk::log::v6::capturing {

std::vector<record> get_records();
void clear();

}  // namespace velk::log::v6::capturing
