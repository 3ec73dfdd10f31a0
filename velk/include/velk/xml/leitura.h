#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velk/core/result.h"
#include "velk/xml/document.h"

namespace velk::xml::v6 {

// What a reading in document order meets: the start of an element, a piece
// of its character data (a text may come in several), or its end. The views
// live until the visitor returns.
class marco {
 public:
  enum class tipo { inicio, texto, fim };

  tipo get_tipo() const noexcept { return tipo_; }
  // The element's local name and namespace (inicio and fim).
  std::string_view get_nome() const noexcept { return nome_; }
  std::string_view get_namespace_uri() const noexcept { return uri_; }
  // The element's depth, the root's 1; a text's is its element's.
  std::size_t get_profundidade() const noexcept { return profundidade_; }
  // The character data, its references resolved (texto).
  std::string_view get_texto() const noexcept { return texto_; }
  // The value of the element's attribute of that local name and no
  // namespace, its references resolved (inicio).
  std::optional<std::string> atributo(std::string_view nome) const;

 private:
  friend struct leitor;
  tipo tipo_ = tipo::inicio;
  std::string_view nome_, uri_, texto_;
  std::size_t profundidade_ = 0;
  // libxml2's attributes of a start: five pointers each.
  const void* contexto_ = nullptr;
  const unsigned char** atributos_ = nullptr;
  int quantos_ = 0;
};

// Reads `text` in document order with the safety and limits of
// document::load (no DTD, no network, bounded size and nesting), handing
// each element's start, each piece of character data and each element's end
// to `visitar` until it returns false: no more of the text is read than the
// visitor asks for, and no tree is built. True when the visitor stopped the
// reading or the text ended well formed; false, with the failure on the
// stack (load_result_category), for a text that breaks a rule before.
bool ler(std::string_view text, const std::function<bool(const marco&)>& visitar, velk::core::v6::result::stack& stack,
         const load_options& options = {});

}  // namespace velk::xml::v6
