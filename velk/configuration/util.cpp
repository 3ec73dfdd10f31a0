#include "velk/configuration/util.h"

#include <array>
#include <cstdint>

namespace velk::configuration::v5::util {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string encode(std::string_view plain) {
  std::string out;
  out.reserve((plain.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= plain.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(std::uint8_t(plain[i])) << 16) |
                            (std::uint32_t(std::uint8_t(plain[i + 1])) << 8) | std::uint8_t(plain[i + 2]);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  const std::size_t rest = plain.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t(std::uint8_t(plain[i])) << 16;
    if (rest == 2) v |= std::uint32_t(std::uint8_t(plain[i + 1])) << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string decode(std::string_view stored) {
  if (stored.size() % 4 != 0) return {};
  std::string out;
  out.reserve(stored.size() / 4 * 3);
  for (std::size_t i = 0; i < stored.size(); i += 4) {
    const bool last = i + 4 == stored.size();
    std::array<int, 4> s{};
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = stored[i + k];
      if (c == '=' && last && k >= 2) {
        s[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return {};
      s[k] = sextet(c);
      if (s[k] < 0) return {};
    }
    const std::uint32_t v =
        (std::uint32_t(s[0]) << 18) | (std::uint32_t(s[1]) << 12) | (std::uint32_t(s[2]) << 6) | std::uint32_t(s[3]);
    // Bits under the padding must be zero, so each text has one decoding.
    if ((padding == 1 && (v & 0xFF) != 0) || (padding == 2 && (v & 0xFFFF) != 0)) return {};
    out.push_back(char((v >> 16) & 0xFF));
    if (padding < 2) out.push_back(char((v >> 8) & 0xFF));
    if (padding < 1) out.push_back(char(v & 0xFF));
  }
  return out;
}

}  // namespace velk::configuration::v5::util
