#pragma once

#include <string>

namespace velk::erp::v10 {

// The error carried by the expected results of this library.
struct erro {
  std::string texto;
  std::string message() const { return texto; }
};

}  // namespace velk::erp::v10
