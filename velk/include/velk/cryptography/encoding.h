#pragma once

#include <string>
#include <string_view>

#include "velk/core/byte_array.h"
#include "velk/core/result.h"
#include "velk/cryptography/pkcs12.h"

namespace velk::cryptography::v6 {

std::string to_base64(std::string_view data);
std::string to_base64(const velk::core::v6::byte_array& data);
// Strict base64 (white space between groups allowed); code 6 on bad text.
velk::core::v6::byte_array from_base64(std::string_view text, velk::core::v6::result::stack& stack);

velk::core::v6::byte_array digest(std::string_view data, digest_algorithm algorithm);
// Lower-case hexadecimal of the bytes.
std::string to_hex(const velk::core::v6::byte_array& data);

// Makes the legacy OpenSSL provider (RC2, 3DES, ...) available beside the
// default one; done once per process, called by every entry of this library.
void load_providers();

}  // namespace velk::cryptography::v6
