#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velk::core::v6 {

// An owned sequence of bytes.
class byte_array {
 public:
  byte_array() = default;
  explicit byte_array(std::size_t size) : bytes_(size) {}
  byte_array(const void* data, std::size_t size)
      : bytes_(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size) {}
  explicit byte_array(std::string_view text) : byte_array(text.data(), text.size()) {}
  explicit byte_array(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  static byte_array from_string(std::string_view text) { return byte_array(text); }

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  const char* chars() const noexcept { return reinterpret_cast<const char*>(bytes_.data()); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  void resize(std::size_t n) { bytes_.resize(n); }
  void clear() noexcept { bytes_.clear(); }
  void append(const void* data, std::size_t n) {
    auto p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void push_back(std::uint8_t b) { bytes_.push_back(b); }

  std::uint8_t& operator[](std::size_t i) noexcept { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const noexcept { return bytes_[i]; }
  auto begin() noexcept { return bytes_.begin(); }
  auto end() noexcept { return bytes_.end(); }
  auto begin() const noexcept { return bytes_.begin(); }
  auto end() const noexcept { return bytes_.end(); }

  std::string_view to_string_view() const noexcept { return {chars(), size()}; }
  std::string to_string() const { return std::string(chars(), size()); }
  const std::vector<std::uint8_t>& get_bytes() const noexcept { return bytes_; }

  bool operator==(const byte_array&) const = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace velk::core::v6
