#pragma once

#include <velk/core/result.h>

namespace tovra::sql {

// True when the stack holds the server's refusal of a row whose unique key
// another row already has (MySQL and MariaDB error 1062): under concurrent
// requests, another one stored the same row first.
bool chave_duplicada(const velk::core::v6::result::stack& stack);

}  // namespace tovra::sql
