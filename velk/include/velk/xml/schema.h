#pragma once

#include <memory>
#include <string>

#include "velk/core/result.h"
#include "velk/xml/document.h"

namespace velk::xml::v6 {

// An XML schema (XSD) loaded from a file, with the files it includes.
class schema {
 public:
  schema();
  ~schema();
  schema(schema&&) noexcept;
  schema& operator=(schema&&) noexcept;

  bool load(const std::string& path, velk::core::v6::result::stack& stack);
  // True when the document matches; otherwise document_result_category code
  // 6 with the validator's messages in "motivo".
  bool validate(const document& doc, velk::core::v6::result::stack& stack) const;

 private:
  struct dados;
  std::unique_ptr<dados> dados_;
};

}  // namespace velk::xml::v6
