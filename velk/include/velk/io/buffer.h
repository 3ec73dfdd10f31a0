#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "velk/core/byte_array.h"

namespace velk::io::v6 {

// A view of bytes to be written; does not own them.
class const_buffer {
 public:
  constexpr const_buffer() = default;
  constexpr const_buffer(const void* data, std::size_t size) : data_(data), size_(size) {}

  const void* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  const void* data_ = nullptr;
  std::size_t size_ = 0;
};

// A view of room to read into; does not own it.
class mutable_buffer {
 public:
  constexpr mutable_buffer() = default;
  constexpr mutable_buffer(void* data, std::size_t size) : data_(data), size_(size) {}

  void* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  operator const_buffer() const noexcept { return {data_, size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

inline const_buffer buffer(std::string_view text) { return {text.data(), text.size()}; }
inline const_buffer buffer(const core::v6::byte_array& bytes) { return {bytes.data(), bytes.size()}; }
inline mutable_buffer buffer(core::v6::byte_array& bytes) { return {bytes.data(), bytes.size()}; }
inline mutable_buffer buffer(void* data, std::size_t size) { return {data, size}; }

// Several buffers handled as one (scatter/gather).
template <class Buffer>
class buffer_sequence {
 public:
  buffer_sequence() = default;
  buffer_sequence(std::initializer_list<Buffer> buffers) : buffers_(buffers) {}

  void push_back(Buffer value) { buffers_.push_back(value); }
  std::size_t total_size() const noexcept {
    std::size_t total = 0;
    for (const auto& b : buffers_) total += b.size();
    return total;
  }
  std::size_t count() const noexcept { return buffers_.size(); }
  auto begin() const noexcept { return buffers_.begin(); }
  auto end() const noexcept { return buffers_.end(); }
  const Buffer& operator[](std::size_t index) const { return buffers_[index]; }

 private:
  std::vector<Buffer> buffers_;
};

using const_buffer_sequence = buffer_sequence<const_buffer>;
using mutable_buffer_sequence = buffer_sequence<mutable_buffer>;

}  // namespace velk::io::v6
