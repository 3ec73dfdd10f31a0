#pragma once

#include <string>

namespace velk::xml::v6 {

// A namespace declaration: an empty prefix declares the default namespace.
struct namespace_id {
  std::string prefix;
  std::string uri;

  friend bool operator==(const namespace_id&, const namespace_id&) = default;
};

}  // namespace velk::xml::v6
