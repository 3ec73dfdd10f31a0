#include "apoio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/paths.h"
#include "velk/core/result.h"
#include "velk/xml/schema.h"

namespace tovra::test::eventos {

namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;
namespace erfb = velk::erp::v10::erfb;

const certificado& cert() {
  static const certificado c = [] {
    certificado r;
    r.gerado = tovra::test::certificates::make();
    res::stack s;
    r.pkcs12 = velk::cryptography::v6::pkcs12::from_byte_array(r.gerado.pkcs12, "1234", s);
    return r;
  }();
  return c;
}

erfb::chave_acesso chave(std::uint32_t numero) {
  return erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, "11222333000181", erfb::modelo::nfe, 1, numero,
                                    1, 12345678)
      .value();
}

velk::core::v6::datetime agora() {
  return velk::core::v6::datetime(velk::core::v6::date(10, 5, 2024), velk::core::v6::time(10, 30, 15), -10800);
}

std::string validar(const xml::element& e, const std::string& arquivo) {
  static std::map<std::string, xml::schema> schemas;
  auto it = schemas.find(arquivo);
  if (it == schemas.end()) {
    xml::schema s;
    res::stack st;
    if (!s.load((tovra::test::schemas_dir() / arquivo).string(), st)) return "schema " + arquivo + " não carregou";
    it = schemas.emplace(arquivo, std::move(s)).first;
  }
  res::stack st;
  xml::document d;
  // Through text, as the peer would read it.
  if (!d.load(texto(e), st)) return "não recarregou";
  if (it->second.validate(d, st)) return {};
  std::string m = st.get_message();
  for (const auto& a : st.get_argument_range()) m += " " + a.get_value();
  return m.empty() ? "inválido" : m;
}

std::string texto(const xml::element& e) {
  res::stack s;
  xml::document d;
  d.append_node(e, s);
  auto b = d.save(s);
  return std::string(b.chars(), b.size());
}

xml::document carregar(const std::string& t) {
  res::stack s;
  xml::document d;
  EXPECT_TRUE(d.load(t, s)) << t;
  return d;
}

std::string ler_arquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace tovra::test::eventos
