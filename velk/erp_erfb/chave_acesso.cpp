#include "velk/erp/erfb/chave_acesso.h"

#include <algorithm>

#include "velk/erp/detail/texto.h"
#include "velk/erp/erro.h"

namespace velk::erp::v10::erfb {

namespace {

velk::core::v6::error chave_invalida() { return velk::core::v6::make_error(erro{"Chave de acesso inválida"}); }

int dois_digitos(std::string_view t, std::size_t i) { return (t[i] - '0') * 10 + (t[i + 1] - '0'); }

}  // namespace

int chave_acesso::calcular_digito(std::string_view digitos43) {
  int soma = 0;
  int peso = 2;
  for (auto it = digitos43.rbegin(); it != digitos43.rend(); ++it) {
    soma += (*it - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

bool chave_acesso::validar(std::string_view texto) {
  if (texto.size() != 44 || !detail::somente_digitos(texto)) return false;
  estado uf;
  if (!from_codigo_ibge(static_cast<std::uint16_t>(dois_digitos(texto, 0)), uf)) return false;
  modelo m;
  if (!from_codigo_modelo(static_cast<std::uint16_t>(dois_digitos(texto, 20)), m)) return false;
  return calcular_digito(texto.substr(0, 43)) == texto[43] - '0';
}

velk::core::v6::expected<chave_acesso> chave_acesso::from_string(std::string_view texto) {
  if (!validar(texto)) return chave_invalida();
  chave_acesso chave;
  std::copy_n(texto.begin(), 44, chave.digitos_.begin());
  return chave;
}

velk::core::v6::expected<chave_acesso> chave_acesso::montar(estado uf, int ano, int mes, std::string_view cnpj_ou_cpf,
                                                            modelo m, int serie, std::uint32_t numero, int tipo_emissao,
                                                            std::uint32_t codigo_numerico) {
  if (!is_valid(uf) || ano < 0 || ano > 99 || mes < 1 || mes > 12 || serie < 0 || serie > 999 || numero > 999999999u ||
      tipo_emissao < 1 || tipo_emissao > 9 || codigo_numerico > 99999999u || cnpj_ou_cpf.empty() ||
      cnpj_ou_cpf.size() > 14 || !detail::somente_digitos(cnpj_ou_cpf) || get_codigo_modelo(m) == 0)
    return chave_invalida();
  std::string t;
  t.reserve(44);
  auto acrescentar = [&t](std::uint64_t valor, int largura) {
    std::string d(static_cast<std::size_t>(largura), '0');
    for (int i = largura - 1; i >= 0; --i) {
      d[static_cast<std::size_t>(i)] = static_cast<char>('0' + valor % 10);
      valor /= 10;
    }
    t += d;
  };
  acrescentar(get_codigo_ibge(uf), 2);
  acrescentar(static_cast<std::uint64_t>(ano), 2);
  acrescentar(static_cast<std::uint64_t>(mes), 2);
  t.append(14 - cnpj_ou_cpf.size(), '0');
  t += cnpj_ou_cpf;
  acrescentar(get_codigo_modelo(m), 2);
  acrescentar(static_cast<std::uint64_t>(serie), 3);
  acrescentar(numero, 9);
  acrescentar(static_cast<std::uint64_t>(tipo_emissao), 1);
  acrescentar(codigo_numerico, 8);
  t += static_cast<char>('0' + calcular_digito(t));
  return from_string(t);
}

std::string chave_acesso::to_string() const {
  if (is_empty()) return {};
  return std::string(digitos_.data(), digitos_.size());
}

std::uint32_t chave_acesso::numero(int inicio, int tamanho) const {
  if (is_empty()) return 0;
  std::uint32_t n = 0;
  for (int i = inicio; i < inicio + tamanho; ++i)
    n = n * 10 + static_cast<std::uint32_t>(digitos_[static_cast<std::size_t>(i)] - '0');
  return n;
}

estado chave_acesso::get_estado() const { return static_cast<estado>(numero(0, 2)); }
int chave_acesso::get_ano() const { return static_cast<int>(numero(2, 2)); }
int chave_acesso::get_mes() const { return static_cast<int>(numero(4, 2)); }

cnpj chave_acesso::get_cnpj() const {
  if (is_empty()) return cnpj();
  return cnpj(std::string_view(digitos_.data() + 6, 14));
}

modelo chave_acesso::get_modelo() const { return numero(20, 2) == 65 ? modelo::nfce : modelo::nfe; }
std::uint16_t chave_acesso::get_serie() const { return static_cast<std::uint16_t>(numero(22, 3)); }
std::uint32_t chave_acesso::get_numero() const { return numero(25, 9); }
int chave_acesso::get_tipo_emissao() const { return static_cast<int>(numero(34, 1)); }
std::uint32_t chave_acesso::get_codigo_numerico() const { return numero(35, 8); }
int chave_acesso::get_digito_verificador() const { return static_cast<int>(numero(43, 1)); }

}  // namespace velk::erp::v10::erfb

int velk::core::v6::chars_converter<velk::erp::v10::erfb::chave_acesso>::make_chars(
    char* buffer, std::size_t& size, const velk::erp::v10::erfb::chave_acesso& value) {
  if (value.is_empty()) return 3;
  return velk::core::v6::copy_chars(buffer, size, value.to_string());
}

int velk::core::v6::value_converter<velk::erp::v10::erfb::chave_acesso>::make_value(
    velk::erp::v10::erfb::chave_acesso& value, const char* text, std::ptrdiff_t length) {
  if (int r = velk::erp::v10::detail::verificar_texto(text, length)) return r;
  auto lida = velk::erp::v10::erfb::chave_acesso::from_string(std::string_view(text, static_cast<std::size_t>(length)));
  if (!lida) return 3;
  value = lida.value();
  return 0;
}
