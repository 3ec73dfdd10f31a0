#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velk/xml/attribute.h"
#include "velk/xml/namespace_id.h"

namespace velk::xml::v6 {

// A node of an XML tree held by value: an element with its namespace
// declarations, attributes and children, or a text or CDATA node. Copying
// an element copies its whole subtree.
//
// A document of thousands of small elements is mostly names and short texts,
// so a node keeps one string (an element's name, a text node's content) and
// its children; the prefix, namespace and attributes that few elements have
// live apart, allocated only for those that have them.
class element {
 public:
  enum class kind : std::uint8_t { element, text, cdata };

  element() = default;
  explicit element(std::string name) : name_(std::move(name)) {}
  // An element in a namespace, declaring it on itself.
  element(std::string name, const namespace_id& ns);
  element(const element& other);
  element& operator=(const element& other);
  element(element&&) noexcept = default;
  element& operator=(element&&) noexcept = default;
  ~element() = default;

  static element text(std::string content);
  static element cdata(std::string content);

  kind get_kind() const { return kind_; }
  bool is_element() const { return kind_ == kind::element; }
  // The local name, without prefix; empty for a text or CDATA node.
  const std::string& get_name() const { return kind_ == kind::element ? name_ : nenhum().prefix; }
  const std::string& get_prefix() const { return (raros_ ? *raros_ : nenhum()).prefix; }
  std::string get_qualified_name() const;
  // Names an element; a text or CDATA node has no name and stays as it is.
  void set_name(std::string name) {
    if (kind_ == kind::element) name_ = std::move(name);
  }
  void set_prefix(std::string prefix);

  // The URI of the element's namespace as resolved when it was read or set.
  const std::string& get_namespace_uri() const { return (raros_ ? *raros_ : nenhum()).namespace_uri; }
  void set_namespace_uri(std::string uri);
  // Declares a namespace on this element (replacing one of the same prefix).
  void add_namespace(const namespace_id& ns);
  const std::vector<namespace_id>& get_namespaces() const { return (raros_ ? *raros_ : nenhum()).namespaces; }
  bool remove_namespace(std::string_view prefix);
  // Declares the element's own namespace on it when it is not declared there,
  // so that the element keeps its namespace once taken out of its document.
  void declare_own_namespace();

  // Sets (or replaces) an attribute without namespace.
  void set_attribute(std::string_view name, std::string value);
  void add_attribute(attribute a) { raros().attributes.push_back(std::move(a)); }
  const attribute* find_attribute(std::string_view name) const;
  bool remove_attribute(std::string_view name);
  const std::vector<attribute>& get_attributes() const { return (raros_ ? *raros_ : nenhum()).attributes; }

  // Appends a child and returns it; the reference lasts until the next change
  // of this element's children.
  element& append_child(element child);
  // Appends a child element holding one text node.
  element& append_text_child(std::string name, std::string content);
  void insert_child(std::size_t position, element child);
  void remove_child(std::size_t position);
  // Removes every child element with that local name; returns how many.
  std::size_t remove_children(std::string_view name);
  const std::vector<element>& get_children() const { return children_; }
  const std::vector<element>& get_node_range() const { return children_; }
  kind get_node_type() const { return kind_; }
  std::vector<element>& get_children() { return children_; }

  // The first child element with that local name, or nullptr.
  const element* find_child(std::string_view name) const;
  element* find_child(std::string_view name);
  // Follows child names in order: find_path({"ide", "cUF"}).
  const element* find_path(std::initializer_list<std::string_view> names) const;
  std::vector<const element*> find_children(std::string_view name) const;

  // For a text or CDATA node its content; for an element the concatenated
  // text and CDATA of its direct children.
  std::string get_text() const;
  // The content of a text or CDATA node, without a copy; empty for an element.
  const std::string& get_content() const { return kind_ == kind::element ? nenhum().prefix : name_; }
  // Replaces the children by one text node.
  void set_text(std::string content);

  // The element as XML text, without declaration.
  std::string get_contents() const;

  // Same text form: kind, names, prefixes, declarations, attributes and
  // children; the resolved namespace URI is not compared.
  friend bool operator==(const element& a, const element& b);

 private:
  // What only some elements carry.
  struct raro {
    std::string prefix;
    std::string namespace_uri;
    std::vector<namespace_id> namespaces;
    std::vector<attribute> attributes;
  };
  // What an element without any of it answers; a local static, so usable
  // from any static initialiser whatever the compiler can constant-evaluate.
  static const raro& nenhum() noexcept {
    static const raro vazio;
    return vazio;
  }
  raro& raros();

  kind kind_ = kind::element;
  // An element's local name, or a text or CDATA node's content.
  std::string name_;
  std::vector<element> children_;
  std::unique_ptr<raro> raros_;
};

// True for UTF-8 text made only of characters XML 1.0 can carry.
bool is_valid_text(std::string_view text);
// The first element (itself or below) with a text or attribute value that is
// not valid XML text, or nullptr.
const element* find_invalid_text(const element& e);
// Appends the element's XML text to `out` as get_contents writes it, but as
// the child of a parent that declares the default namespace: the element's
// own declaration of it is left out, as remove_namespace("") on a copy would.
// Returns the first element with text XML cannot carry (written as it is),
// or nullptr.
const element* append_inside(const element& e, std::string& out);

}  // namespace velk::xml::v6
