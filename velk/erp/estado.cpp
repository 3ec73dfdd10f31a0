#include "velk/erp/estado.h"

#include "velk/erp/detail/texto.h"

namespace velk::erp::v10 {

namespace {

struct entrada {
  estado uf;
  const char* sigla;
};

constexpr entrada estados[] = {
    {estado::ro, "RO"}, {estado::ac, "AC"}, {estado::am, "AM"}, {estado::rr, "RR"}, {estado::pa, "PA"},
    {estado::ap, "AP"}, {estado::to, "TO"}, {estado::ma, "MA"}, {estado::pi, "PI"}, {estado::ce, "CE"},
    {estado::rn, "RN"}, {estado::pb, "PB"}, {estado::pe, "PE"}, {estado::al, "AL"}, {estado::se, "SE"},
    {estado::ba, "BA"}, {estado::mg, "MG"}, {estado::es, "ES"}, {estado::rj, "RJ"}, {estado::sp, "SP"},
    {estado::pr, "PR"}, {estado::sc, "SC"}, {estado::rs, "RS"}, {estado::ms, "MS"}, {estado::mt, "MT"},
    {estado::go, "GO"}, {estado::df, "DF"},
};

}  // namespace

std::uint16_t get_codigo_ibge(estado uf) { return static_cast<std::uint16_t>(uf); }

std::string_view get_sigla(estado uf) {
  for (const auto& e : estados)
    if (e.uf == uf) return e.sigla;
  return {};
}

bool is_valid(estado uf) { return !get_sigla(uf).empty(); }

bool from_codigo_ibge(std::uint16_t codigo, estado& uf) {
  for (const auto& e : estados)
    if (static_cast<std::uint16_t>(e.uf) == codigo) {
      uf = e.uf;
      return true;
    }
  return false;
}

bool from_sigla(std::string_view sigla, estado& uf) {
  if (sigla.size() != 2) return false;
  for (const auto& e : estados)
    if (e.sigla[0] == sigla[0] && e.sigla[1] == sigla[1]) {
      uf = e.uf;
      return true;
    }
  return false;
}

}  // namespace velk::erp::v10

int velk::core::v6::chars_converter<velk::erp::v10::estado>::make_chars(char* buffer, std::size_t& size,
                                                                        const velk::erp::v10::estado& value) {
  auto sigla = velk::erp::v10::get_sigla(value);
  if (sigla.empty()) return 3;
  return velk::core::v6::copy_chars(buffer, size, sigla);
}

int velk::core::v6::value_converter<velk::erp::v10::estado>::make_value(velk::erp::v10::estado& value, const char* text,
                                                                        std::ptrdiff_t length) {
  namespace erp = velk::erp::v10;
  if (int r = erp::detail::verificar_texto(text, length)) return r;
  std::string_view texto(text, static_cast<std::size_t>(length));
  if (erp::from_sigla(texto, value)) return 0;
  if (texto.size() == 2 && erp::detail::somente_digitos(texto)) {
    auto codigo = static_cast<std::uint16_t>((texto[0] - '0') * 10 + (texto[1] - '0'));
    if (erp::from_codigo_ibge(codigo, value)) return 0;
  }
  return 3;
}
