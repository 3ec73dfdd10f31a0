#include <gtest/gtest.h>

#include <string>

#include "configuration/type/contingencia.h"
#include "verificacao.h"

namespace cfg = tovra::configuration;
using namespace tovra::test::configuracao;

namespace {

std::string arquivo(const std::string& membros) {
  return R"({"version": 1, "kind": "tovra_contingencia")" + (membros.empty() ? "" : ", " + membros) + "}";
}

TEST(configuration_contingencia, builder_table) {
  struct caso {
    std::string texto;
    falha f;
    const char* nacional = nullptr;  // nullptr: absent
    const char* an = nullptr;
    const char* rs = nullptr;
  };
  const caso casos[] = {
      {arquivo(""), ok(), nullptr, nullptr, nullptr},
      {arquivo(R"("ambiente_nacional": "AN", "contingencia_svc_an": "SVCAN", "contingencia_svc_rs": "SVCRS")"), ok(),
       "AN", "SVCAN", "SVCRS"},
      {arquivo(R"("contingencia_svc_an": "")"), ok(), nullptr, "", nullptr},
      {arquivo(R"("contingencia_svc_rs": 1)"), invalido("<doc>.contingencia_svc_rs", 0)},
      {arquivo(R"("contingencia_svc_rs": {}, "ambiente_nacional": null)"), invalido("<doc>.ambiente_nacional", 0)},
      {R"({"version": 2, "kind": "tovra_web_server"})", kind_diferente()},
      {R"({"version": 2, "kind": "tovra_contingencia"})", versao(2)},
  };
  for (const auto& c : casos) {
    cfg::type::contingencia registro;
    if (!montar(cfg::type::contingencia::montar, c.texto, c.f, registro)) continue;
    auto igual = [](const velk::core::v6::optional<std::string>& o, const char* e) {
      if (e == nullptr) return !o.has_value();
      return o.has_value() && *o == e;
    };
    EXPECT_TRUE(igual(registro.ambiente_nacional(), c.nacional)) << c.texto;
    EXPECT_TRUE(igual(registro.contingencia_svc_an(), c.an)) << c.texto;
    EXPECT_TRUE(igual(registro.contingencia_svc_rs(), c.rs)) << c.texto;
  }
}

TEST(configuration_contingencia, juntar_and_writer) {
  cfg::type::contingencia a;
  a.set_ambiente_nacional(std::string("AN"));
  a.set_contingencia_svc_rs(std::string("RS"));
  cfg::type::contingencia b;
  b.set_contingencia_svc_rs(std::string("RS2"));
  a.juntar(b);
  EXPECT_EQ(*a.ambiente_nacional(), "AN");
  EXPECT_EQ(*a.contingencia_svc_rs(), "RS2");
  EXPECT_FALSE(a.contingencia_svc_an().has_value());

  auto bytes = cfg::type::contingencia::gerar(a);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.value().to_string().find("contingencia_svc_an"), std::string::npos);
  auto lido = cfg::type::contingencia::montar(bytes.value());
  ASSERT_TRUE(lido);
  EXPECT_EQ(*lido.value().ambiente_nacional(), "AN");
  EXPECT_EQ(*lido.value().contingencia_svc_rs(), "RS2");
  EXPECT_FALSE(lido.value().contingencia_svc_an().has_value());
}

}  // namespace
