#pragma once

#include <string_view>

#include "velk/core/result.h"

namespace velk::xml::v6 {

namespace detail {

// One category per failure family; `motivo` carries the parser's or the
// library's own description when there is one.
template <class Self>
class categoria : public velk::core::v6::result::category {
 public:
  template <int N>
  void create(velk::core::v6::result::stack::item&, velk::core::v6::result::code<Self, N>) const {}
  template <int N>
  void create(velk::core::v6::result::stack::item& item, velk::core::v6::result::code<Self, N>,
              std::string_view motivo) const {
    item.set_argument("motivo", motivo);
  }
};

}  // namespace detail

// Reading XML text: 1 the text is not well-formed XML, 2 it is larger than
// allowed, 3 it has a document type declaration (DTDs and entities are not
// accepted), 4 it is nested deeper than allowed, 5 it has no root element.
class load_result_category final : public detail::categoria<load_result_category> {
 public:
  static const load_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;
};

// Canonicalisation (C14N): 1 the document could not be canonicalised.
class c14n_result_category final : public detail::categoria<c14n_result_category> {
 public:
  static const c14n_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;
};

// Building and writing documents: 1 the document already has a root, 2 the
// node is not an element with a name, 3 the document has no root, 4 the
// document could not be written, 5 an XML schema could not be loaded, 6 the
// document does not match the schema.
class document_result_category final : public detail::categoria<document_result_category> {
 public:
  static const document_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;
};

}  // namespace velk::xml::v6
