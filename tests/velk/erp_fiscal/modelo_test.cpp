// Alternative positions of the model's variants are a wire contract: the
// kanten selectors are these indexes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/erp/fiscal/nota_fiscal.h"

namespace {

using namespace velk::erp::v10::fiscal;
namespace core = velk::core::v6;

template <class Variant, class Alternative>
std::size_t indice_de() {
  return Variant(Alternative{}).index();
}

TEST(modelo_fiscal, alternativas_do_icms) {
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_00>()), 0u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_10>()), 1u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_20>()), 2u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_30>()), 3u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_40>()), 4u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_51>()), 5u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_60>()), 6u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_70>()), 7u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_90>()), 8u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_101>()), 9u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_102>()), 10u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_201>()), 11u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_202>()), 12u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_500>()), 13u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_900>()), 14u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_repasse_icms_st>()), 15u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_02>()), 16u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_15>()), 17u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_53>()), 18u);
  EXPECT_EQ((indice_de<grupo_icms, grupo_tributacao_icms_61>()), 19u);
  EXPECT_EQ((indice_de<tributacao, grupo_icms>()), 0u);
  EXPECT_EQ((indice_de<tributacao, issqn>()), 1u);
}

TEST(modelo_fiscal, alternativas_dos_demais_grupos) {
  EXPECT_EQ((indice_de<grupo_tributacao_pis, grupo_tributacao_pis_aliquota>()), 0u);
  EXPECT_EQ((indice_de<grupo_tributacao_pis, grupo_tributacao_pis_nt>()), 1u);
  EXPECT_EQ((indice_de<grupo_tributacao_pis, grupo_tributacao_pis_outros>()), 2u);
  EXPECT_EQ((indice_de<grupo_tributacao_cofins, grupo_tributacao_cofins_aliquota>()), 0u);
  EXPECT_EQ((indice_de<grupo_tributacao_cofins, grupo_tributacao_cofins_nt>()), 1u);
  EXPECT_EQ((indice_de<grupo_tributacao_cofins, grupo_tributacao_cofins_outros>()), 2u);

  using sequencia = core::variant<grupo_ibs_cbs, grupo_ibs_cbs_monofasico>;
  EXPECT_EQ((indice_de<sequencia, grupo_ibs_cbs>()), 0u);
  EXPECT_EQ((indice_de<sequencia, grupo_ibs_cbs_monofasico>()), 1u);

  EXPECT_EQ((indice_de<informacoes_agropecuarias, std::vector<defensivos_agricolas>>()), 0u);
  EXPECT_EQ((indice_de<informacoes_agropecuarias, guia_de_transito>()), 1u);
  EXPECT_EQ((indice_de<codigo_anvisa, std::string>()), 0u);
  EXPECT_EQ((indice_de<codigo_anvisa, medicamento_isento>()), 1u);

  // The carrier's document puts the person first; the importer's the company.
  EXPECT_EQ((indice_de<documento_transportador, velk::erp::v10::cpf>()), 0u);
  EXPECT_EQ((indice_de<documento_transportador, velk::erp::v10::cnpj>()), 1u);
  EXPECT_EQ((indice_de<documento_importador, velk::erp::v10::cnpj>()), 0u);
  EXPECT_EQ((indice_de<documento_importador, velk::erp::v10::cpf>()), 1u);
}

TEST(modelo_fiscal, valores_iniciais) {
  const nota_fiscal nota;
  EXPECT_EQ(nota.get_tipo_emissao(), tipo_emissao::normal);
  EXPECT_FALSE(nota.get_destinatario().has_value());
  EXPECT_FALSE(nota.get_data_saida_entrada().has_value());
  EXPECT_TRUE(nota.get_produtos().empty());

  // A medicine that received neither the code nor the exemption keeps the code alternative.
  EXPECT_EQ(medicamento{}.get_codigo_anvisa().index(), 0u);
  // A default agricultural group holds an empty prescription list.
  EXPECT_EQ(grupo_agropecuario{}.get_informacoes().index(), 0u);
  EXPECT_EQ(guia_de_transito{}.get_tipo_guia(), guia_de_transito::tipo_guia::gta);
  EXPECT_EQ(grupo_reducao_ad_rem{}.get_motivo(), grupo_reducao_ad_rem::motivo_reducao::transporte_coletivo_passageiros);
}

// What the setters store survives copying and moving the whole document.
TEST(modelo_fiscal, documento_copiado_e_movido) {
  grupo_tributacao_icms_15 icms15;
  icms15.set_cst(cst::cst_15);
  grupo_reducao_ad_rem reducao;
  reducao.set_motivo(grupo_reducao_ad_rem::motivo_reducao::outros);
  icms15.set_reducao_ad_rem(reducao);

  produto item;
  item.set_codigo_produto("7891000100103");
  item.set_tributacao(tributacao(grupo_icms(icms15)));
  medicamento remedio;
  medicamento_isento isento;
  isento.set_motivo("uso hospitalar");
  remedio.set_codigo_anvisa(codigo_anvisa(isento));
  item.set_medicamentos(std::vector<medicamento>{remedio});
  item.set_extipi(std::uint16_t{12});

  tributacao_ipi ipi;
  const std::uint16_t enquadramento = 999;
  ipi.set_codigo_enquadramento_ipi(enquadramento);
  item.set_tributacao_ipi(ipi);

  nota_fiscal nota;
  nota.set_chave_44_digitos("35240511222333000181550010000000011000000015");
  nota.set_indicador_presenca(nota_fiscal::indicador_presenca::outros);
  nota.set_tipo_emissao(tipo_emissao::contingencia_svc_rs);
  nota.set_produtos({item});
  nota.set_indicador_intermediador(nota_fiscal::indicador_intermediador::com_intermediador);
  // The readers hand a plain date-time to the optional exit and contingency dates.
  core::datetime saida(core::date(2, 5, 2024), core::time(10, 30, 0, 0), -10800);
  nota.set_data_saida_entrada(saida);

  const nota_fiscal copia = nota;
  nota_fiscal movida = std::move(nota);
  const nota_fiscal* documentos[] = {&copia, &movida};
  for (const nota_fiscal* n : documentos) {
    EXPECT_EQ(n->get_chave_44_digitos(), "35240511222333000181550010000000011000000015");
    EXPECT_EQ(static_cast<int>(n->get_indicador_presenca()), 6);
    EXPECT_EQ(static_cast<int>(n->get_tipo_emissao()), 6);
    ASSERT_TRUE(n->get_indicador_intermediador().has_value());
    ASSERT_TRUE(n->get_data_saida_entrada().has_value());
    EXPECT_EQ(*n->get_data_saida_entrada(), saida);
    ASSERT_EQ(n->get_produtos().size(), 1u);
    const produto& p = n->get_produtos().front();
    ASSERT_TRUE(p.get_tributacao().has_value());
    ASSERT_EQ(p.get_tributacao()->index(), 0u);
    const auto* icms = core::get_if<grupo_icms>(&*p.get_tributacao());
    ASSERT_NE(icms, nullptr);
    ASSERT_EQ(icms->index(), 17u);
    const auto* grupo = core::get_if<grupo_tributacao_icms_15>(icms);
    ASSERT_NE(grupo, nullptr);
    EXPECT_EQ(grupo->get_cst(), cst::cst_15);
    ASSERT_TRUE(grupo->get_reducao_ad_rem().has_value());
    EXPECT_EQ(static_cast<int>(grupo->get_reducao_ad_rem()->get_motivo()), 9);
    ASSERT_TRUE(p.get_medicamentos().has_value());
    ASSERT_EQ(p.get_medicamentos()->size(), 1u);
    EXPECT_EQ(p.get_medicamentos()->front().get_codigo_anvisa().index(), 1u);
    EXPECT_FALSE(p.get_armas().has_value());
    ASSERT_TRUE(p.get_extipi().has_value());
    EXPECT_EQ(*p.get_extipi(), 12);
    ASSERT_TRUE(p.get_tributacao_ipi().has_value());
    EXPECT_EQ(p.get_tributacao_ipi()->get_codigo_enquadramento_ipi(), 999);
  }
}

// Equality reaches into optionals, lists and variants, so that a document read
// back from its XML can be compared with the one it was written from.
TEST(modelo_fiscal, igualdade_profunda) {
  const auto montar = [](std::uint16_t extipi, grupo_reducao_ad_rem::motivo_reducao motivo) {
    grupo_reducao_ad_rem reducao;
    reducao.set_motivo(motivo);
    grupo_tributacao_icms_15 icms15;
    icms15.set_reducao_ad_rem(reducao);
    produto item;
    item.set_extipi(extipi);
    item.set_tributacao(tributacao(grupo_icms(icms15)));
    nota_fiscal nota;
    nota.set_produtos({item});
    return nota;
  };
  const auto base = montar(1, grupo_reducao_ad_rem::motivo_reducao::outros);
  EXPECT_TRUE(base == montar(1, grupo_reducao_ad_rem::motivo_reducao::outros));
  EXPECT_FALSE(base == montar(2, grupo_reducao_ad_rem::motivo_reducao::outros));
  EXPECT_FALSE(base == montar(1, grupo_reducao_ad_rem::motivo_reducao::transporte_coletivo_passageiros));

  nota_fiscal sem_destinatario, com_destinatario;
  com_destinatario.set_destinatario(destinatario{});
  EXPECT_FALSE(sem_destinatario == com_destinatario);
  EXPECT_TRUE(sem_destinatario == nota_fiscal{});

  medicamento com_codigo, isento;
  com_codigo.set_codigo_anvisa(codigo_anvisa(std::string("1234567890123")));
  isento.set_codigo_anvisa(codigo_anvisa(medicamento_isento{}));
  EXPECT_FALSE(com_codigo == isento);
}

}  // namespace
