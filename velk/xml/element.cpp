#include "velk/xml/element.h"

#include <algorithm>

#include "escrita.h"

namespace velk::xml::v6 {

element::element(std::string name, const namespace_id& ns) : name_(std::move(name)) {
  raro& r = raros();
  r.prefix = ns.prefix;
  r.namespace_uri = ns.uri;
  r.namespaces.push_back(ns);
}

element::element(const element& other)
    : kind_(other.kind_),
      name_(other.name_),
      children_(other.children_),
      raros_(other.raros_ ? std::make_unique<raro>(*other.raros_) : nullptr) {}

element& element::operator=(const element& other) {
  if (this != &other) *this = element(other);
  return *this;
}

element::raro& element::raros() {
  if (!raros_) raros_ = std::make_unique<raro>();
  return *raros_;
}

element element::text(std::string content) {
  element e;
  e.kind_ = kind::text;
  e.name_ = std::move(content);
  return e;
}

element element::cdata(std::string content) {
  element e;
  e.kind_ = kind::cdata;
  e.name_ = std::move(content);
  return e;
}

void element::set_prefix(std::string prefix) {
  if (prefix.empty() && !raros_) return;
  raros().prefix = std::move(prefix);
}

void element::set_namespace_uri(std::string uri) {
  if (uri.empty() && !raros_) return;
  raros().namespace_uri = std::move(uri);
}

std::string element::get_qualified_name() const {
  const std::string& prefixo = get_prefix();
  return prefixo.empty() ? get_name() : prefixo + ":" + get_name();
}

void element::add_namespace(const namespace_id& ns) {
  raro& r = raros();
  for (auto& n : r.namespaces)
    if (n.prefix == ns.prefix) {
      n.uri = ns.uri;
      return;
    }
  r.namespaces.push_back(ns);
  if (ns.prefix == r.prefix && r.namespace_uri.empty()) r.namespace_uri = ns.uri;
}

bool element::remove_namespace(std::string_view prefix) {
  if (!raros_) return false;
  auto& ns = raros_->namespaces;
  auto it = std::find_if(ns.begin(), ns.end(), [&](const namespace_id& n) { return n.prefix == prefix; });
  if (it == ns.end()) return false;
  ns.erase(it);
  return true;
}

void element::declare_own_namespace() {
  if (!raros_ || raros_->namespace_uri.empty()) return;
  for (const auto& n : raros_->namespaces)
    if (n.prefix == raros_->prefix) return;
  raros_->namespaces.push_back({raros_->prefix, raros_->namespace_uri});
}

void element::set_attribute(std::string_view name, std::string value) {
  auto& atributos = raros().attributes;
  for (auto& a : atributos)
    if (a.get_prefix().empty() && a.get_name() == name) {
      a.set_value(std::move(value));
      return;
    }
  atributos.emplace_back(std::string(name), std::move(value));
}

const attribute* element::find_attribute(std::string_view name) const {
  for (const auto& a : get_attributes())
    if (a.get_name() == name) return &a;
  return nullptr;
}

bool element::remove_attribute(std::string_view name) {
  if (!raros_) return false;
  auto& atributos = raros_->attributes;
  auto it = std::find_if(atributos.begin(), atributos.end(), [&](const attribute& a) { return a.get_name() == name; });
  if (it == atributos.end()) return false;
  atributos.erase(it);
  return true;
}

element& element::append_child(element child) { return children_.emplace_back(std::move(child)); }

element& element::append_text_child(std::string name, std::string content) {
  // An element given text children is a group of several of them: its first
  // allocation holds four, not one.
  if (children_.capacity() == 0) children_.reserve(4);
  element& e = children_.emplace_back(std::move(name));
  element& t = e.children_.emplace_back(std::move(content));
  t.kind_ = kind::text;
  return e;
}

void element::insert_child(std::size_t position, element child) {
  position = std::min(position, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
}

void element::remove_child(std::size_t position) {
  if (position < children_.size()) children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
}

std::size_t element::remove_children(std::string_view name) {
  auto antes = children_.size();
  std::erase_if(children_, [&](const element& e) { return e.is_element() && e.name_ == name; });
  return antes - children_.size();
}

const element* element::find_child(std::string_view name) const {
  for (const auto& c : children_)
    if (c.is_element() && c.name_ == name) return &c;
  return nullptr;
}

element* element::find_child(std::string_view name) {
  for (auto& c : children_)
    if (c.is_element() && c.name_ == name) return &c;
  return nullptr;
}

const element* element::find_path(std::initializer_list<std::string_view> names) const {
  const element* atual = this;
  for (auto n : names) {
    atual = atual->find_child(n);
    if (atual == nullptr) return nullptr;
  }
  return atual;
}

std::vector<const element*> element::find_children(std::string_view name) const {
  std::vector<const element*> r;
  for (const auto& c : children_)
    if (c.is_element() && c.name_ == name) r.push_back(&c);
  return r;
}

std::string element::get_text() const {
  if (kind_ != kind::element) return name_;
  // Most elements hold one text node: a copy of it, not a concatenation.
  if (children_.size() == 1 && !children_[0].is_element()) return children_[0].name_;
  std::string t;
  for (const auto& c : children_)
    if (!c.is_element()) t += c.name_;
  return t;
}

void element::set_text(std::string content) {
  if (kind_ != kind::element) {
    name_ = std::move(content);
    return;
  }
  children_.clear();
  children_.push_back(text(std::move(content)));
}

bool operator==(const element& a, const element& b) {
  return a.kind_ == b.kind_ && a.name_ == b.name_ && a.get_prefix() == b.get_prefix() &&
         a.get_namespaces() == b.get_namespaces() && a.get_attributes() == b.get_attributes() &&
         a.children_ == b.children_;
}

bool is_valid_text(std::string_view t) {
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t n = detail::caractere_valido(t, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

const element* find_invalid_text(const element& e) {
  if (!e.is_element()) return is_valid_text(e.get_content()) ? nullptr : &e;
  for (const auto& a : e.get_attributes())
    if (!is_valid_text(a.get_value())) return &e;
  for (const auto& f : e.get_children()) {
    if (const auto* r = find_invalid_text(f)) return r->is_element() ? r : &e;
  }
  return nullptr;
}

std::string element::get_contents() const {
  std::string s;
  detail::escrever(*this, s);
  return s;
}

const element* append_inside(const element& e, std::string& out) { return detail::escrever_dentro(e, out); }

}  // namespace velk::xml::v6
