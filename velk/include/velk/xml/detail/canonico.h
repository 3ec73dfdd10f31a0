#pragma once

#include <span>
#include <string>

#include "velk/xml/element.h"

namespace velk::xml::v6::detail {

// Inclusive Canonical XML 1.0 without comments of the subtree rooted at
// `alvo`, written straight from the element tree: the same bytes as libxml2's
// C14N 1.0 of the tree converted into a libxml2 document, without making
// that document. `ancestrais` are the ancestors of `alvo`, from the root
// down to its parent; their namespaces (and xml: attributes) in scope at
// `alvo` are rendered on it, as inclusive canonicalisation does for the apex
// of a subtree.
void canonicalizar(const element& alvo, std::span<const element* const> ancestrais, std::string& saida);

}  // namespace velk::xml::v6::detail
