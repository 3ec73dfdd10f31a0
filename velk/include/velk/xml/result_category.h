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
// accepted), 4 it is nested deeper than allowed, 5 it has no root element,
// 6 there was no memory to read it (a failure of the reader, not the text).
class load_result_category final : public detail::categoria<load_result_category> {
 public:
  static const load_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;
};

// Canonicalisation (C14N): 1 the document could not be canonicalised, 2
// there was no memory for it.
class c14n_result_category final : public detail::categoria<c14n_result_category> {
 public:
  static const c14n_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;
};

// Building and writing documents: 1 the document already has a root, 2 the
// node is not an element with a name, 3 the document has no root, 4 the
// document could not be written, 5 an XML schema could not be loaded, 6 the
// document does not match the schema, 7 there was no memory to build the
// document in libxml2's form (for its canonical form or its validation).
class document_result_category final : public detail::categoria<document_result_category> {
 public:
  static const document_result_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;
};

// Whether the item, or an item of the stack, is one of the failures above
// for want of memory: the reader's or the writer's, never the document's.
bool falta_de_memoria(const velk::core::v6::result::stack::item& item);
bool falta_de_memoria(const velk::core::v6::result::stack& stack);

}  // namespace velk::xml::v6
