#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "velk/core/byte_array.h"
#include "velk/core/result.h"
#include "velk/json/value.h"

namespace velk::json::v6 {

// A whole JSON text. Loading is strict RFC 8259: one value, UTF-8 checked,
// no comments, no trailing commas, nesting bounded; repeated member names
// are kept as read.
class document {
 public:
  enum class format : int { compact = 0, indented = 1 };

  static constexpr std::size_t max_depth = 256;

  document() = default;
  explicit document(value root) : root_(std::move(root)) {}

  // On failure the stack gets one item of json_result_category with the
  // argument "offset" and the document keeps its previous value.
  bool load(std::string_view text, velk::core::v6::result::stack& rs);
  bool load(const velk::core::v6::byte_array& bytes, velk::core::v6::result::stack& rs);

  // Indented output uses four blanks and ends with a line break.
  velk::core::v6::byte_array save(format f, velk::core::v6::result::stack& rs) const;
  std::string save_text(format f, velk::core::v6::result::stack& rs) const;

  const value& get_value() const noexcept { return root_; }
  void set_value(value v) { root_ = std::move(v); }

 private:
  value root_;
};

}  // namespace velk::json::v6
