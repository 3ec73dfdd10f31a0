#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/xml/element.h"

namespace velk::xml::v6 {

// Limits applied when reading XML from outside.
struct load_options {
  std::size_t max_bytes = 16 * 1024 * 1024;
  std::size_t max_depth = 64;
};

// An XML document with at most one root element. Reading is safe for
// untrusted text: no network, no DTD (a document type declaration is
// refused, and with it every entity but the five predefined ones), bounded
// size and nesting.
class document {
 public:
  document() = default;
  explicit document(element root);

  bool load(const velk::core::v6::byte_array& bytes, velk::core::v6::result::stack& stack,
            const load_options& options = {});
  bool load(std::string_view text, velk::core::v6::result::stack& stack, const load_options& options = {});

  // Makes the element the root; fails when there is one already or the node
  // is not a named element.
  bool append_node(element node, velk::core::v6::result::stack& stack);

  // The document as UTF-8 bytes, starting with the declaration
  // <?xml version="1.0" encoding="UTF-8"?> and a line feed.
  velk::core::v6::byte_array save(velk::core::v6::result::stack& stack) const;

  bool has_root() const { return root_.has_value(); }
  const element* get_root() const { return root_ ? &*root_ : nullptr; }
  element* get_root() { return root_ ? &*root_ : nullptr; }
  const element* get_root_element() const { return get_root(); }
  void set_root(element root) { root_ = std::move(root); }
  void clear() { root_.reset(); }

  friend bool operator==(const document& a, const document& b) {
    if (a.has_root() != b.has_root()) return false;
    return !a.has_root() || *a.get_root() == *b.get_root();
  }

 private:
  velk::core::v6::optional<element> root_;
};

// What document::save writes for a document with `root` as its root, without
// copying the element into one; fails as append_node does for a node that is
// not a named element.
velk::core::v6::byte_array save(const element& root, velk::core::v6::result::stack& stack);

}  // namespace velk::xml::v6
