#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

#include "nfe_exemplo.h"
#include "support/certificates.h"
#include "support/paths.h"
#include "velk/cryptography/encoding.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/xml/schema.h"
#include "xmldsig.h"

namespace erfb = velk::erp::v10::erfb;
namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;
namespace cripto = velk::cryptography::v6;
using erfb::nfe::informacoes_adicionais;
using erfb::nfe::versao_qrcode;
using erfb::nfe::sefaz_data::requisicao::documento_fiscal;
using tovra::test::nfe::opcoes;

namespace {

struct ambiente_teste {
  tovra::test::certificates::certificate gerado = tovra::test::certificates::make();
  cripto::pkcs12 pkcs12;
  xml::schema schema;
  ambiente_teste() {
    res::stack s;
    pkcs12 = cripto::pkcs12::from_byte_array(gerado.pkcs12, "1234", s);
    schema.load((tovra::test::schemas_dir() / "nfe_v4.00.xsd").string(), s);
  }
};

ambiente_teste& amb() {
  static ambiente_teste a;
  return a;
}

const velk::core::v6::optional<std::string> token = std::optional<std::string>("000001");
const velk::core::v6::optional<std::string> csc = std::optional<std::string>("0123456789ABCDEF0123456789ABCDEF");

informacoes_adicionais info(versao_qrcode v) {
  return informacoes_adicionais(v, std::optional<std::string>("www.fazenda.sp.gov.br/nfce/consulta"),
                                "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode");
}

documento_fiscal nfce(int tipo_emissao, opcoes::destinatario dest = opcoes::destinatario::cpf) {
  res::stack s;
  opcoes o{.modelo = erfb::modelo::nfce, .itens = 2, .tipo_emissao = tipo_emissao, .dest = dest};
  return documento_fiscal::from_xml(tovra::test::nfe::documento(o), s);
}

std::string sha1_maiusculo(const std::string& t) {
  std::string h = cripto::to_hex(cripto::digest(t, cripto::digest_algorithm::sha1));
  for (auto& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return h;
}

std::string texto(const xml::element& e) {
  res::stack s;
  xml::document d(e);
  auto b = d.save(s);
  return std::string(b.chars(), b.size());
}

}  // namespace

TEST(qrcode, versoes_online_e_offline_validam_e_assinam) {
  struct caso {
    versao_qrcode versao;
    int tipo_emissao;
  };
  const caso casos[] = {{versao_qrcode::v1, 1}, {versao_qrcode::v1, 9}, {versao_qrcode::v2, 1},
                        {versao_qrcode::v2, 9}, {versao_qrcode::v3, 1}, {versao_qrcode::v3, 9}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.versao)) + "/" + std::to_string(c.tipo_emissao));
    auto d = nfce(c.tipo_emissao);
    res::stack s;
    ASSERT_TRUE(d.gerar_qrcode(info(c.versao), token, csc, amb().pkcs12, s)) << (s.failed() ? s.get_message() : "");
    ASSERT_TRUE(d.adicionar_url_chave(info(c.versao), s));
    EXPECT_EQ(d.get_tipo_emissao(), c.tipo_emissao == 9 ? velk::erp::v10::fiscal::tipo_emissao::contingencia_offline
                                                        : velk::erp::v10::fiscal::tipo_emissao::normal);
    ASSERT_TRUE(d.assinar(amb().pkcs12, s));
    ASSERT_TRUE(d.get_qrcode_value().has_value());
    EXPECT_EQ(d.get_url_chave().value(), "www.fazenda.sp.gov.br/nfce/consulta");
    EXPECT_TRUE(amb().schema.validate(xml::document(d.get_xml()), s))
        << (s.failed() ? s.get_argument_range()[0].get_value() : "") << "\n"
        << d.get_qrcode_value().value();
    std::string motivo;
    EXPECT_TRUE(tovra::test::xmldsig::verificar(texto(d.get_xml()), amb().gerado.certificate_pem, "infNFe", motivo))
        << motivo;
    // The QR code is written as CDATA in infNFeSupl, before urlChave.
    const auto* supl = d.get_xml().find_child("infNFeSupl");
    ASSERT_NE(supl, nullptr);
    EXPECT_EQ(supl->get_children()[0].get_name(), "qrCode");
    EXPECT_EQ(supl->get_children()[0].get_children()[0].get_kind(), xml::element::kind::cdata);
    // The digest in an offline QR code is the signature's.
    if (c.tipo_emissao == 9 && c.versao != versao_qrcode::v3) {
      std::string digest = d.get_xml().find_path({"Signature", "SignedInfo", "Reference", "DigestValue"})->get_text();
      std::string hex = cripto::to_hex(velk::core::v6::byte_array(digest));
      EXPECT_NE(d.get_qrcode_value().value().find(hex), std::string::npos);
    }
  }
}

TEST(qrcode, versao_2_online_tem_o_hash_do_csc) {
  auto d = nfce(1);
  res::stack s;
  ASSERT_TRUE(d.gerar_qrcode(info(versao_qrcode::v2), token, csc, amb().pkcs12, s));
  const std::string chave = d.get_chave_acesso().to_string();
  const std::string p = chave + "|2|2|1";
  EXPECT_EQ(d.get_qrcode_value().value(),
            "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + p + "|" + sha1_maiusculo(p + *csc));
}

TEST(qrcode, versao_3_offline_assina_os_parametros_com_o_certificado) {
  auto d = nfce(9, opcoes::destinatario::cpf);
  res::stack s;
  ASSERT_TRUE(d.gerar_qrcode(info(versao_qrcode::v3), {}, {}, amb().pkcs12, s));
  const std::string qr = d.get_qrcode_value().value();
  const std::string prefixo = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=";
  ASSERT_EQ(qr.rfind(prefixo, 0), 0u);
  const std::string p = qr.substr(prefixo.size());
  const auto corte = p.rfind('|');
  const std::string dados = p.substr(0, corte);
  EXPECT_EQ(dados, d.get_chave_acesso().to_string() + "|3|2|07|" + "24.11" + "|2|52998224725");
  auto assinatura = cripto::from_base64(p.substr(corte + 1), s);
  ASSERT_FALSE(s.failed());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, amb().pkcs12.get_native_key());
  EXPECT_EQ(EVP_DigestVerify(ctx, assinatura.data(), assinatura.size(),
                             reinterpret_cast<const unsigned char*>(dados.data()), dados.size()),
            1);
  EVP_MD_CTX_free(ctx);
}

TEST(qrcode, falhas) {
  using erro = erfb::nfe::processo_gerar_qrcode_result_category;
  struct caso {
    const char* nome;
    documento_fiscal doc;
    velk::core::v6::optional<std::string> token;
    velk::core::v6::optional<std::string> csc;
    informacoes_adicionais info;
    int codigo;
  };
  res::stack s;
  auto nfe = documento_fiscal::from_xml(tovra::test::nfe::documento(), s);
  const caso casos[] = {
      {"nf-e", nfe, token, csc, info(versao_qrcode::v2), 5},
      {"sem csc", nfce(1), token, {}, info(versao_qrcode::v2), 2},
      {"csc vazio", nfce(1), token, std::optional<std::string>(""), info(versao_qrcode::v1), 2},
      {"sem token", nfce(1), {}, csc, info(versao_qrcode::v2), 3},
      {"token com letras", nfce(1), std::optional<std::string>("12a"), csc, info(versao_qrcode::v2), 3},
      {"token longo", nfce(1), std::optional<std::string>("1234567"), csc, info(versao_qrcode::v2), 3},
      {"sem url", nfce(1), token, csc, informacoes_adicionais(versao_qrcode::v2, {}, ""), 6},
  };
  for (auto c : casos) {
    res::stack pilha;
    EXPECT_FALSE(c.doc.gerar_qrcode(c.info, c.token, c.csc, amb().pkcs12, pilha)) << c.nome;
    ASSERT_TRUE(pilha.failed()) << c.nome;
    EXPECT_EQ(pilha.get_category(), erro::instance()) << c.nome;
    EXPECT_EQ(pilha.get_value(), c.codigo) << c.nome;
    EXPECT_FALSE(c.doc.get_qrcode_value().has_value()) << c.nome;
  }
}
