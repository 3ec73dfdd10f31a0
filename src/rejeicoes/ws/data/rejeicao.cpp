#include "rejeicoes/ws/data/rejeicao.h"

#include <cstdint>

namespace tovra::rejeicoes_app::ws::data {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_u_escape(std::string& unit, std::uint32_t code_unit) {
  unit += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) unit += hex_digits[(code_unit >> shift) & 0xF];
}

// Decodes one UTF-8 sequence at text[pos]. Returns the bytes consumed (0 for
// an invalid sequence) and sets the code point.
std::size_t decode(const unsigned char* text, std::size_t length, std::size_t pos, std::uint32_t& cp) {
  unsigned char lead = text[pos];
  std::size_t need;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    need = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    need = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    need = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (length - pos < need) return 0;
  for (std::size_t i = 1; i < need; ++i) {
    unsigned char b = text[pos + i];
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return need;
}

void append_member(std::string& out, bool first, std::string_view name, std::string_view value) {
  if (!first) out += ", ";
  out += '"';
  out += escapar_string(name.data(), name.size(), 0).to_string_view();
  out += "\": \"";
  out += escapar_string(value.data(), value.size(), 255).to_string_view();
  out += '"';
}

}  // namespace

bool rejeicao::preencher_chave(std::string_view chave) {
  if (chave.size() != 44) return false;
  codigo_uf = chave.substr(0, 2);
  cnpj = chave.substr(6, 14);
  modelo = chave.substr(20, 2);
  serie = chave.substr(22, 3);
  numero = chave.substr(25, 9);
  return true;
}

velk::core::v6::byte_array escapar_string(const char* text, std::size_t length, std::size_t limite) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::string out;
  std::string unit;
  std::size_t pos = 0;
  while (pos < length) {
    unit.clear();
    std::uint32_t cp = 0;
    std::size_t used = decode(bytes, length, pos, cp);
    if (used == 0) {
      append_u_escape(unit, 0xFFFD);
      pos += 1;
    } else {
      pos += used;
      switch (cp) {
        case '"':
        case '\'':
          continue;
        case '\b':
          unit = "\\b";
          break;
        case '\t':
          unit = "\\t";
          break;
        case '\n':
          unit = "\\n";
          break;
        case '\f':
          unit = "\\f";
          break;
        case '\r':
          unit = "\\r";
          break;
        case '/':
          unit = "\\/";
          break;
        case '\\':
          unit = "\\\\";
          break;
        default:
          if (cp >= 0x20 && cp <= 0x7E) {
            unit = static_cast<char>(cp);
          } else if (cp > 0x10FFFF) {
            append_u_escape(unit, 0xFFFD);
          } else if (cp >= 0x10000) {
            std::uint32_t v = cp - 0x10000;
            append_u_escape(unit, 0xD800 + (v >> 10));
            append_u_escape(unit, 0xDC00 + (v & 0x3FF));
          } else {
            append_u_escape(unit, cp);
          }
      }
    }
    if (limite != 0 && out.size() + unit.size() > limite) break;
    out += unit;
  }
  return velk::core::v6::byte_array(out);
}

velk::core::v6::byte_array converter_json(const rejeicao& r) {
  std::string out = "{";
  append_member(out, true, "id", r.id);
  append_member(out, false, "codigo_uf", r.codigo_uf);
  append_member(out, false, "cnpj", r.cnpj);
  append_member(out, false, "modelo", r.modelo);
  append_member(out, false, "serie", r.serie);
  append_member(out, false, "numero", r.numero);
  append_member(out, false, "data_rejeicao", r.data_rejeicao);
  append_member(out, false, "codigo_status", r.codigo_status);
  append_member(out, false, "motivo", r.motivo);
  append_member(out, false, "versao_layout", r.versao_layout);
  if (r.application_info.has_value()) append_member(out, false, "application_info", *r.application_info);
  out += "}";
  return velk::core::v6::byte_array(out);
}

}  // namespace tovra::rejeicoes_app::ws::data
