#include <gtest/gtest.h>

#include <string>

#include "support/certificates.h"
#include "velk/core/byte_array.h"
#include "velk/cryptography/certificate_result_category.h"
#include "velk/cryptography/encoding.h"
#include "velk/cryptography/pkcs12.h"

namespace cripto = velk::cryptography::v6;
namespace res = velk::core::v6::result;
namespace certs = tovra::test::certificates;

TEST(pkcs12, abre_containers_legados_e_modernos_e_le_o_cnpj_do_titular) {
  for (bool legado : {true, false}) {
    certs::options o;
    o.legacy = legado;
    auto gerado = certs::make(o);
    res::stack s;
    auto p = cripto::pkcs12::from_byte_array(gerado.pkcs12, "1234", s);
    ASSERT_FALSE(s.failed()) << legado << " " << (s.failed() ? s.get_message() : "");
    ASSERT_FALSE(p.is_empty());
    const auto& cert = p.get_certificate();
    EXPECT_EQ(cert.find_first_oid({"2.16.76.1.3.3"}), "11222333000181");
    EXPECT_EQ(cert.find_first_oid({"2.5.4.3"}), "EMPRESA TESTE LTDA:11222333000181");
    EXPECT_EQ(cert.find_first_oid({"2.16.76.1.3.4"}), "");
    ASSERT_EQ(p.get_ca().size(), 1u);
    auto pem = p.get_ca()[0].to_byte_array(cripto::encoding::pem, s);
    EXPECT_EQ(std::string(pem.chars(), pem.size()), gerado.ca_pem);
    auto pem_titular = cert.to_byte_array(cripto::encoding::pem, s);
    EXPECT_EQ(std::string(pem_titular.chars(), pem_titular.size()), gerado.certificate_pem);
    EXPECT_FALSE(s.failed());
  }
}

TEST(pkcs12, validade_em_utc) {
  certs::options o;
  o.not_before_seconds = -3600;
  o.not_after_seconds = 7200;
  auto gerado = certs::make(o);
  res::stack s;
  auto p = cripto::pkcs12::from_byte_array(gerado.pkcs12, "1234", s);
  ASSERT_FALSE(s.failed());
  auto agora = velk::core::v6::datetime::now(0).to_milliseconds_since_epoch();
  auto inicio = p.get_certificate().get_not_before().to_milliseconds_since_epoch();
  auto fim = p.get_certificate().get_not_after().to_milliseconds_since_epoch();
  EXPECT_NEAR(static_cast<double>(agora - inicio), 3600e3, 120e3);
  EXPECT_NEAR(static_cast<double>(fim - agora), 7200e3, 120e3);
  EXPECT_EQ(p.get_certificate().get_not_after().get_offset(), 0);
}

TEST(pkcs12, falhas_de_abertura) {
  auto gerado = certs::make();
  struct caso {
    const char* nome;
    velk::core::v6::byte_array dados;
    std::string senha;
    int codigo;
  };
  velk::core::v6::byte_array truncado(gerado.pkcs12.data(), gerado.pkcs12.size() / 2);
  const caso casos[] = {
      {"senha errada", gerado.pkcs12, "4321", 2},
      {"senha vazia", gerado.pkcs12, "", 2},
      {"dados truncados", truncado, "1234", 1},
      {"dados vazios", velk::core::v6::byte_array(), "1234", 1},
      {"lixo", velk::core::v6::byte_array(std::string_view("nao e pkcs12")), "1234", 1},
  };
  for (const auto& c : casos) {
    res::stack s;
    auto p = cripto::pkcs12::from_byte_array(c.dados, c.senha, s);
    ASSERT_TRUE(s.failed()) << c.nome;
    EXPECT_EQ(s.get_category(), cripto::certificate_result_category::instance()) << c.nome;
    EXPECT_EQ(s.get_value(), c.codigo) << c.nome;
    EXPECT_TRUE(p.is_empty()) << c.nome;
  }
}

TEST(pkcs12, assinatura_e_base64) {
  auto gerado = certs::make();
  res::stack s;
  auto p = cripto::pkcs12::from_byte_array(gerado.pkcs12, "1234", s);
  auto assinatura = p.sign("conteudo", cripto::digest_algorithm::sha1, s);
  ASSERT_FALSE(s.failed());
  EXPECT_EQ(assinatura.size(), 256u);
  EXPECT_EQ(cripto::to_hex(cripto::digest("abc", cripto::digest_algorithm::sha1)),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(cripto::to_base64(std::string_view("abcd")), "YWJjZA==");
  auto volta = cripto::from_base64("YWJj\nZA==", s);
  EXPECT_EQ(std::string(volta.chars(), volta.size()), "abcd");
  cripto::from_base64("YW*j", s);
  EXPECT_EQ(s.get_value(), 6);
}
