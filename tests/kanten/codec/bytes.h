#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velk/io/buffer.h"

// Builds kanten bodies by hand, big-endian.
class bytes {
 public:
  bytes& u8(std::uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  bytes& u16(std::uint16_t v) { return inteiro(v, 2); }
  bytes& u32(std::uint32_t v) { return inteiro(v, 4); }
  bytes& u64(std::uint64_t v) { return inteiro(v, 8); }
  bytes& str(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  bytes& dec(std::int64_t numero, std::uint8_t fator) { return u8(fator).u64(static_cast<std::uint64_t>(numero)); }
  bytes& raw(const std::vector<std::uint8_t>& outros) {
    b_.insert(b_.end(), outros.begin(), outros.end());
    return *this;
  }

  const std::vector<std::uint8_t>& vec() const { return b_; }
  std::size_t size() const { return b_.size(); }
  velk::io::v6::const_buffer view() const { return {b_.data(), b_.size()}; }

 private:
  bytes& inteiro(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b_.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  std::vector<std::uint8_t> b_;
};

inline std::string hex(const std::vector<std::uint8_t>& v) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s += ' ';
    s += d[v[i] >> 4];
    s += d[v[i] & 15];
  }
  return s;
}
