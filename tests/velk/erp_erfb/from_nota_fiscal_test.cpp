#include <gtest/gtest.h>

#include <string>

#include "support/certificates.h"
#include "velk/cryptography/pkcs12.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"
#include "velk/erp/fiscal/nota_fiscal.h"
#include "velk/erp/fiscal/tributacao.h"
#include "velk/xml/schema.h"
#include "xmldsig.h"

namespace erfb = velk::erp::v10::erfb;
namespace f = velk::erp::v10::fiscal;
namespace xml = velk::xml::v6;
namespace res = velk::core::v6::result;
namespace core = velk::core::v6;
namespace cripto = velk::cryptography::v6;
using erfb::nfe::sefaz_data::requisicao::documento_fiscal;

namespace {

core::decimal d(std::int64_t n, std::uint16_t casas = 2) { return core::decimal(n, casas); }

f::endereco endereco() {
  f::endereco e;
  e.set_logradouro("Rua das Flores");
  e.set_numero_endereco("100");
  e.set_bairro("Centro");
  e.set_ibge_municipio(3550308);
  e.set_nome_municipio("Sao Paulo");
  e.set_uf("SP");
  e.set_cep(std::optional<std::uint32_t>(1001000));
  e.set_ibge_pais(std::optional<std::uint16_t>(1058));
  e.set_pais(std::optional<std::string>("Brasil"));
  return e;
}

f::tributacao_pis_cofins pis_cofins(int tipo, std::int64_t base) {
  f::tributacao_pis_cofins t;
  if (tipo == 0) {
    f::grupo_tributacao_pis_aliquota pis;
    pis.set_cst_pis(f::grupo_tributacao_pis_aliquota::cst_pis::cst_01);
    pis.set_valor_bc_pis(std::optional<core::decimal>(d(base)));
    pis.set_percentual_aliquota_pis(std::optional<core::decimal>(d(165)));
    pis.set_valor_pis(d(base * 165 / 10000));
    t.set_grupo_tributacao_pis(pis);
    f::grupo_tributacao_cofins_aliquota cofins;
    cofins.set_cst_cofins(f::grupo_tributacao_cofins_aliquota::cst_cofins::cst_01);
    cofins.set_valor_bc_cofins(std::optional<core::decimal>(d(base)));
    cofins.set_percentual_aliquota_cofins(std::optional<core::decimal>(d(7600, 3)));
    cofins.set_valor_cofins(d(base * 76 / 1000));
    t.set_grupo_tributacao_cofins(cofins);
  } else if (tipo == 1) {
    f::grupo_tributacao_pis_nt pis;
    pis.set_cst_pis(f::grupo_tributacao_pis_nt::cst_pis::cst_07);
    t.set_grupo_tributacao_pis(pis);
    f::grupo_tributacao_cofins_nt cofins;
    cofins.set_cst_cofins(f::grupo_tributacao_cofins_nt::cst_cofins::cst_07);
    t.set_grupo_tributacao_cofins(cofins);
  } else {
    f::grupo_tributacao_pis_outros pis;
    pis.set_cst_pis(f::grupo_tributacao_pis_outros::cst_pis::cst_99);
    pis.set_valor_bc_pis(std::optional<core::decimal>(d(0)));
    pis.set_percentual_aliquota_pis(std::optional<core::decimal>(d(0)));
    pis.set_valor_pis(d(0));
    t.set_grupo_tributacao_pis(pis);
    f::grupo_tributacao_cofins_outros cofins;
    cofins.set_cst_cofins(f::grupo_tributacao_cofins_outros::cst_cofins::cst_99);
    cofins.set_valor_bc_cofins(std::optional<core::decimal>(d(0)));
    cofins.set_percentual_aliquota_cofins(std::optional<core::decimal>(d(0)));
    cofins.set_valor_cofins(d(0));
    t.set_grupo_tributacao_cofins(cofins);
  }
  return t;
}

// Every ICMS group the writer knows, in turn.
f::grupo_icms icms(int n, std::int64_t valor) {
  switch (n % 7) {
    case 0: {
      f::grupo_tributacao_icms_00 g;
      g.set_cst(f::cst::cst_00);
      g.set_modalidade_bc_icms(f::modalidade_bc_icms::valor_operacao);
      g.set_valor_bc_icms(std::optional<core::decimal>(d(valor)));
      g.set_aliquota_icms(std::optional<core::decimal>(d(1800)));
      g.set_valor_icms(std::optional<core::decimal>(d(valor * 18 / 100)));
      return g;
    }
    case 1: {
      f::grupo_tributacao_icms_40 g;
      g.set_cst(f::cst::cst_41);
      return g;
    }
    case 2: {
      f::grupo_tributacao_icms_102 g;
      g.set_csosn(f::csosn::csosn_102);
      return g;
    }
    case 3: {
      f::grupo_tributacao_icms_20 g;
      g.set_cst(f::cst::cst_20);
      g.set_modalidade_bc_icms(f::modalidade_bc_icms::valor_operacao);
      g.set_percentual_reducao_bc_icms(std::optional<core::decimal>(d(1000)));
      g.set_valor_bc_icms(std::optional<core::decimal>(d(valor * 9 / 10)));
      g.set_aliquota_icms(std::optional<core::decimal>(d(1200)));
      g.set_valor_icms(std::optional<core::decimal>(d(valor * 9 / 10 * 12 / 100)));
      return g;
    }
    case 4: {
      f::grupo_tributacao_icms_60 g;
      g.set_cst(f::cst::cst_60);
      return g;
    }
    case 5: {
      f::grupo_tributacao_icms_101 g;
      g.set_csosn(f::csosn::csosn_101);
      g.set_aliquota_de_credito_sn(std::optional<core::decimal>(d(125)));
      g.set_valor_de_credito_sn(std::optional<core::decimal>(d(valor * 125 / 10000)));
      return g;
    }
    default: {
      f::grupo_tributacao_icms_500 g;
      g.set_csosn(f::csosn::csosn_500);
      return g;
    }
  }
}

f::nota_fiscal nota(int itens, const std::string& chave) {
  f::nota_fiscal n;
  n.set_modelo_emissor("55");
  n.set_serie("1");
  n.set_numero(123);
  n.set_chave_44_digitos(chave);
  n.set_data_emissao(core::datetime(core::date(7, 5, 2024), core::time(10, 30, 0, 250), -10800));
  n.set_ibge_uf_emissao(35);
  n.set_ibge_municipio_emissao(3550308);
  n.set_codigo_nf(12345678);
  n.set_tipo_operacao(f::nota_fiscal::tipo_operacao::saida);
  n.set_indicador_operacao(f::nota_fiscal::indicador_operacao::interna);
  n.set_natureza_operacao("VENDA DE MERCADORIA");
  n.set_indicador_presenca(f::nota_fiscal::indicador_presenca::presencial);
  n.set_indicador_finalidade_emissao(f::nota_fiscal::indicador_finalidade_emissao::normal);
  n.set_indicador_ambiente(f::nota_fiscal::indicador_ambiente::homologacao);
  n.set_operacao_consumidor_final(f::nota_fiscal::operacao_consumidor_final::consumidor_final);
  n.set_tipo_emissao(f::tipo_emissao::normal);

  f::emitente e;
  e.set_cnpj(std::optional<velk::erp::v10::cnpj>(velk::erp::v10::cnpj::from_string("11222333000181").value()));
  e.set_razao_social("Empresa Teste Ltda");
  e.set_endereco(endereco());
  e.set_telefone(std::optional<std::string>("1133334444"));
  e.set_ie("111111111111");
  e.set_regime_fiscal(f::emitente::regime_fiscal::regime_normal);
  n.set_emitente(e);

  f::destinatario dest;
  dest.set_cpf(std::optional<std::string>("52998224725"));
  dest.set_razao_social(std::optional<std::string>("Consumidor de Teste"));
  dest.set_endereco(std::optional<f::endereco>(endereco()));
  dest.set_indicador_de_ie(f::destinatario::indicador_de_ie::nao_contribuinte);
  dest.set_email(std::optional<std::string>("cliente@example.com"));
  n.set_destinatario(std::optional<f::destinatario>(dest));

  std::vector<f::produto> produtos;
  std::int64_t total = 0;
  for (int i = 1; i <= itens; ++i) {
    std::int64_t valor = 1000 + i * 37;
    total += valor;
    f::produto p;
    p.set_codigo_produto("P" + std::to_string(i));
    p.set_codigo_de_barras("SEM GTIN");
    p.set_descricao("Produto <" + std::to_string(i) + "> & acessórios");
    p.set_ncm(61091000);
    p.set_cfop(5102);
    p.set_unidade_comercial("UN");
    p.set_quantidade_comercial(d(1, 0));
    p.set_valor_unitario_comercial(d(valor));
    p.set_valor_total_bruto(d(valor));
    p.set_codigo_de_barras_tributavel("SEM GTIN");
    p.set_unidade_tributavel("UN");
    p.set_valor_unitario_tributavel(d(valor));
    p.set_indicador_item_compoe_valor_total(f::produto::indicador_item_compoe_valor_total::compoe);
    p.set_tributacao(std::optional<f::tributacao>(f::tributacao(icms(i, valor))));
    p.set_tributacao_pis_cofins(std::optional<f::tributacao_pis_cofins>(pis_cofins(i % 3, valor)));
    produtos.push_back(p);
  }
  n.set_produtos(produtos);

  f::total_nfe_icms t;
  t.set_valor_total_dos_produtos_da_nota(d(total));
  t.set_total_da_nota(d(total));
  f::total_nfe tot;
  tot.set_total_icms(t);
  n.set_total_nfe(tot);

  f::informacoes_transporte tr;
  tr.set_modalidade_frete(f::informacoes_transporte::modalidade_frete::sem_frete);
  n.set_informacoes_transporte(tr);

  f::detalhes_pagamento pg;
  pg.set_meio_pagamento(f::detalhes_pagamento::meio_pagamento::dinheiro);
  pg.set_valor_pagamento(d(total));
  f::informacoes_pagamento pag;
  pag.set_detalhes_pagamento({pg});
  n.set_informacoes_pagamento(pag);

  f::informacoes_adicionais adic;
  adic.set_informacoes_complementares(std::optional<std::string>("Pedido 42"));
  n.set_informacoes_adicionais(std::optional<f::informacoes_adicionais>(adic));
  return n;
}

std::string chave() {
  return erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, "11222333000181", erfb::modelo::nfe, 1, 123, 1,
                                    12345678)
      .value()
      .to_string();
}

const xml::schema& schema() {
  static xml::schema s = [] {
    xml::schema r;
    res::stack st;
    r.load(std::string(TOVRA_SCHEMAS_DIR) + "/nfe_v4.00.xsd", st);
    return r;
  }();
  return s;
}

}  // namespace

TEST(from_nota_fiscal, pequena_e_grande_validam_assinam_e_leem_de_volta) {
  auto gerado = tovra::test::certificates::make();
  res::stack s;
  auto certificado = cripto::pkcs12::from_byte_array(gerado.pkcs12, "1234", s);
  for (int itens : {1, 70}) {
    SCOPED_TRACE(itens);
    auto doc = documento_fiscal::from_nota_fiscal(nota(itens, chave()), erfb::nfe::versao::v4_00, s);
    ASSERT_FALSE(s.failed()) << s.get_message() << " " << (s.get_argument_range().empty() ? "" : s.get_argument_range()[0].get_value());
    EXPECT_EQ(doc.get_chave_acesso().to_string(), chave());
    EXPECT_EQ(doc.get_xml().find_path({"infNFe", "ide", "dhEmi"})->get_text(), "2024-05-07T10:30:00-03:00");
    ASSERT_TRUE(doc.assinar(certificado, s));
    EXPECT_TRUE(schema().validate(xml::document(doc.get_xml()), s))
        << (s.failed() ? s.get_argument_range()[0].get_value() : "");
    auto bytes = xml::document(doc.get_xml()).save(s);
    const std::string texto(bytes.chars(), bytes.size());
    std::string motivo;
    EXPECT_TRUE(tovra::test::xmldsig::verificar(texto, gerado.certificate_pem, "infNFe", motivo)) << motivo;
    xml::document lido;
    ASSERT_TRUE(lido.load(texto, s));
    auto de_volta = documento_fiscal::from_xml(lido, s);
    ASSERT_FALSE(s.failed());
    EXPECT_EQ(de_volta.get_xml(), doc.get_xml());
    EXPECT_EQ(de_volta.get_email_destinatario().value(), "cliente@example.com");
    EXPECT_EQ(static_cast<int>(doc.get_xml().find_child("infNFe")->find_children("det").size()), itens);
  }
}

TEST(from_nota_fiscal, recusa_chave_incoerente_e_grupos_que_nao_escreve) {
  struct caso {
    const char* nome;
    f::nota_fiscal nota;
    int codigo;
  };
  auto com = [](auto mudar) {
    auto n = nota(2, chave());
    mudar(n);
    return n;
  };
  const caso casos[] = {
      {"chave invalida", nota(1, "123"), 3},
      {"numero diferente da chave", com([](f::nota_fiscal& n) { n.set_numero(124); }), 3},
      {"mes diferente da chave",
       com([](f::nota_fiscal& n) { n.set_data_emissao(core::datetime(core::date(7, 6, 2024), core::time(10, 0, 0), -10800)); }), 3},
      {"ipi", com([](f::nota_fiscal& n) {
         auto p = n.get_produtos();
         p[0].set_tributacao_ipi(std::optional<f::tributacao_ipi>(f::tributacao_ipi()));
         n.set_produtos(p);
       }), 9},
      {"cobranca", com([](f::nota_fiscal& n) { n.set_cobranca(std::optional<f::cobranca>(f::cobranca())); }), 9},
      {"valor com casas demais", com([](f::nota_fiscal& n) {
         auto p = n.get_produtos();
         p[0].set_valor_total_bruto(d(10001, 3));
         n.set_produtos(p);
       }), 9},
  };
  for (const auto& c : casos) {
    res::stack s;
    auto doc = documento_fiscal::from_nota_fiscal(c.nota, erfb::nfe::versao::v4_00, s);
    ASSERT_TRUE(s.failed()) << c.nome;
    EXPECT_EQ(s.get_category(), erfb::nfe::sefaz_data_result_category::instance()) << c.nome;
    EXPECT_EQ(s.get_value(), c.codigo) << c.nome;
    EXPECT_TRUE(doc.is_empty()) << c.nome;
  }
  res::stack s;
  documento_fiscal::from_nota_fiscal(nota(1, chave()), erfb::nfe::versao::v3_10, s);
  EXPECT_EQ(s.get_value(), 2);
}
