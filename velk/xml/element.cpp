#include "velk/xml/element.h"

#include <algorithm>

#include "escrita.h"

namespace velk::xml::v6 {

element::element(std::string name, const namespace_id& ns) : name_(std::move(name)) {
  prefix_ = ns.prefix;
  namespace_uri_ = ns.uri;
  namespaces_.push_back(ns);
}

element element::text(std::string content) {
  element e;
  e.kind_ = kind::text;
  e.text_ = std::move(content);
  return e;
}

element element::cdata(std::string content) {
  element e;
  e.kind_ = kind::cdata;
  e.text_ = std::move(content);
  return e;
}

std::string element::get_qualified_name() const { return prefix_.empty() ? name_ : prefix_ + ":" + name_; }

void element::add_namespace(const namespace_id& ns) {
  for (auto& n : namespaces_)
    if (n.prefix == ns.prefix) {
      n.uri = ns.uri;
      return;
    }
  namespaces_.push_back(ns);
  if (ns.prefix == prefix_ && namespace_uri_.empty()) namespace_uri_ = ns.uri;
}

bool element::remove_namespace(std::string_view prefix) {
  auto it =
      std::find_if(namespaces_.begin(), namespaces_.end(), [&](const namespace_id& n) { return n.prefix == prefix; });
  if (it == namespaces_.end()) return false;
  namespaces_.erase(it);
  return true;
}

void element::declare_own_namespace() {
  if (namespace_uri_.empty()) return;
  for (const auto& n : namespaces_)
    if (n.prefix == prefix_) return;
  namespaces_.push_back({prefix_, namespace_uri_});
}

void element::set_attribute(std::string_view name, std::string value) {
  for (auto& a : attributes_)
    if (a.get_prefix().empty() && a.get_name() == name) {
      a.set_value(std::move(value));
      return;
    }
  attributes_.emplace_back(std::string(name), std::move(value));
}

const attribute* element::find_attribute(std::string_view name) const {
  for (const auto& a : attributes_)
    if (a.get_name() == name) return &a;
  return nullptr;
}

bool element::remove_attribute(std::string_view name) {
  auto it =
      std::find_if(attributes_.begin(), attributes_.end(), [&](const attribute& a) { return a.get_name() == name; });
  if (it == attributes_.end()) return false;
  attributes_.erase(it);
  return true;
}

element& element::append_child(element child) { return children_.emplace_back(std::move(child)); }

element& element::append_text_child(std::string name, std::string content) {
  element& e = children_.emplace_back(std::move(name));
  e.children_.push_back(text(std::move(content)));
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
  if (kind_ != kind::element) return text_;
  std::string t;
  for (const auto& c : children_)
    if (!c.is_element()) t += c.text_;
  return t;
}

void element::set_text(std::string content) {
  if (kind_ != kind::element) {
    text_ = std::move(content);
    return;
  }
  children_.clear();
  children_.push_back(text(std::move(content)));
}

bool operator==(const element& a, const element& b) {
  return a.kind_ == b.kind_ && a.name_ == b.name_ && a.prefix_ == b.prefix_ && a.text_ == b.text_ &&
         a.namespaces_ == b.namespaces_ && a.attributes_ == b.attributes_ && a.children_ == b.children_;
}

bool is_valid_text(std::string_view t) {
  for (std::size_t i = 0; i < t.size();) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c >= 0x20 && c < 0x80) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
      continue;
    }
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    if (n == 0 || i + n > t.size()) return false;
    std::uint32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(t[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF) ||
        cp == 0xFFFE || cp == 0xFFFF)
      return false;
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

}  // namespace velk::xml::v6
