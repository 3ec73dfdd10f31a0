#pragma once

#include <cstdint>

namespace tovra::repository::entity::detail {

// The repository's document model; NF-e is stored as 55, NFC-e as 65.
enum class modelo : std::int32_t { nfe = 0, nfce = 1 };

// 55 or 65; any other value is a fault of the program and ends the process.
std::uint32_t to_value(modelo m);
// The model of a stored code the program itself produced; any other code
// ends the process. Rows read from the database use ler_modelo instead.
modelo from_value(std::uint32_t codigo);
// False for a code that is neither 55 nor 65.
bool ler_modelo(std::uint32_t codigo, modelo& m);

}  // namespace tovra::repository::entity::detail
