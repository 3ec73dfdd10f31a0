// Enumerator positions are a wire contract: the kanten readers hand the model
// positions, and the XML layer turns positions into layout codes. Each table
// below lists, position by position, the layout code that position stands for.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "velk/erp/fiscal/nota_fiscal.h"

namespace {

using namespace velk::erp::v10::fiscal;

template <class Enum>
void conferir_posicoes(std::initializer_list<std::string_view> codigos) {
  const auto& itens = codigos_nfe<Enum>::itens;
  ASSERT_EQ(std::size(itens), codigos.size());
  std::size_t posicao = 0;
  for (const std::string_view codigo : codigos) {
    EXPECT_EQ(static_cast<std::size_t>(itens[posicao].valor), posicao) << "codigo " << codigo;
    EXPECT_EQ(itens[posicao].codigo, codigo) << "posicao " << posicao;
    EXPECT_EQ(codigo_nfe(static_cast<Enum>(posicao)), codigo);
    Enum lido{};
    EXPECT_TRUE(from_codigo_nfe(codigo, lido));
    EXPECT_EQ(static_cast<std::size_t>(lido), posicao);
    ++posicao;
  }
}

// Enumerations whose values are the layout codes themselves.
template <class Enum>
void conferir_valores(std::initializer_list<int> codigos) {
  const auto& itens = codigos_nfe<Enum>::itens;
  ASSERT_EQ(std::size(itens), codigos.size());
  std::size_t i = 0;
  for (const int codigo : codigos) {
    EXPECT_EQ(static_cast<int>(itens[i].valor), codigo);
    EXPECT_EQ(itens[i].codigo, std::to_string(codigo));
    ++i;
  }
}

TEST(enumeracoes_fiscais, documento) {
  conferir_posicoes<tipo_emissao>({"1", "2", "3", "4", "5", "6", "7", "9"});
  conferir_posicoes<nota_fiscal::indice_pagamento>({"0", "1", "2"});
  conferir_posicoes<nota_fiscal::operacao_consumidor_final>({"0", "1"});
  conferir_posicoes<nota_fiscal::tipo_operacao>({"0", "1"});
  conferir_posicoes<nota_fiscal::indicador_operacao>({"1", "2", "3"});
  // Wire codes 6 and 7 are crossed: 6 gives position 6 ("9"), 7 gives position 5 ("5").
  conferir_posicoes<nota_fiscal::indicador_presenca>({"0", "1", "2", "3", "4", "5", "9"});
  conferir_posicoes<nota_fiscal::indicador_finalidade_emissao>({"1", "2", "3", "4", "5", "6"});
  conferir_posicoes<nota_fiscal::indicador_ambiente>({"1", "2"});
  conferir_posicoes<nota_fiscal::indicador_intermediador>({"0", "1"});
  conferir_posicoes<nfp_referenciada::modelo>({"01", "04"});
  conferir_posicoes<cupom_referenciado::modelo>({"2B", "2C", "2D"});
}

TEST(enumeracoes_fiscais, partes_transporte_pagamento) {
  conferir_posicoes<destinatario::indicador_de_ie>({"1", "2", "9"});
  conferir_posicoes<emitente::regime_fiscal>({"1", "2", "3", "4"});
  // Wire code 4 gives position 5 (no freight), codes 5 and 6 positions 3 and 4.
  conferir_posicoes<informacoes_transporte::modalidade_frete>({"0", "1", "2", "3", "4", "9"});
  conferir_posicoes<detalhes_pagamento::indicador_forma_pagamento>({"0", "1"});
  // Wire code 10 gives position 12, codes 11 to 13 positions 9 to 11.
  conferir_posicoes<detalhes_pagamento::meio_pagamento>({"01", "02", "03", "04", "05", "10", "11", "12", "13", "14",
                                                         "15", "90", "99", "16", "17", "18", "19", "20", "21", "22"});
  conferir_posicoes<transacao_tef::tipo_integracao>({"1", "2"});
  // Wire code 5 gives position 27 ("99"), codes 6 to 28 positions 4 to 26.
  conferir_posicoes<transacao_tef::bandeira>({"01", "02", "03", "04", "05", "06", "07", "08", "09", "10",
                                              "11", "12", "13", "14", "15", "16", "17", "18", "19", "20",
                                              "21", "22", "23", "24", "25", "26", "27", "99"});
  conferir_valores<grupo_processo_referenciado::indicador_da_origem>({0, 1, 2, 3, 4, 9});
  conferir_valores<guia_de_transito::tipo_guia>({1, 2, 3, 4, 5, 6, 7});
}

TEST(enumeracoes_fiscais, item) {
  conferir_posicoes<produto::indicador_item_compoe_valor_total>({"0", "1"});
  conferir_posicoes<declaracao_importacao::via_transporte>(
      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"});
  conferir_posicoes<declaracao_importacao::forma_intermedio_importacao>({"1", "2", "3"});
  conferir_posicoes<indicador_origem_combustivel::indicador_importacao>({"0", "1"});
  conferir_posicoes<arma::tipo>({"0", "1"});
  conferir_posicoes<cst_ipi>({"00", "01", "02", "03", "04", "05", "49", "50", "51", "52", "53", "54", "55", "99"});
  conferir_posicoes<grupo_tributacao_pis_aliquota::cst_pis>({"01", "02"});
  conferir_posicoes<grupo_tributacao_cofins_aliquota::cst_cofins>({"01", "02"});
  conferir_posicoes<grupo_tributacao_pis_nt::cst_pis>({"04", "05", "06", "07", "08", "09"});
  conferir_posicoes<grupo_tributacao_cofins_nt::cst_cofins>({"04", "05", "06", "07", "08", "09"});
  const std::initializer_list<std::string_view> outros = {"49", "50", "51", "52", "53", "54", "55", "56",
                                                          "60", "61", "62", "63", "64", "65", "66", "67",
                                                          "70", "71", "72", "73", "74", "75", "98", "99"};
  conferir_posicoes<grupo_tributacao_pis_outros::cst_pis>(outros);
  conferir_posicoes<grupo_tributacao_cofins_outros::cst_cofins>(outros);
}

TEST(enumeracoes_fiscais, icms) {
  conferir_posicoes<origem_cst>({"0", "1", "2", "3", "4", "5", "6", "7", "8"});
  conferir_posicoes<cst>({"00", "02", "10", "15", "20", "30", "40", "41", "50", "51", "53", "60", "61", "70", "90"});
  conferir_posicoes<csosn>({"101", "102", "103", "201", "202", "203", "300", "400", "500", "900"});
  conferir_posicoes<modalidade_bc_icms>({"0", "1", "2", "3"});
  conferir_posicoes<modalidade_bc_icms_st>({"0", "1", "2", "3", "4", "5", "6"});
  conferir_posicoes<grupo_icms_desonerado::motivo>({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
  conferir_posicoes<grupo_icms_desonerado::indicador_deducao>({"0", "1"});
  conferir_valores<grupo_reducao_ad_rem::motivo_reducao>({1, 9});
}

TEST(enumeracoes_fiscais, codigo_desconhecido) {
  cst valor = cst::cst_60;
  EXPECT_FALSE(from_codigo_nfe("16", valor));
  EXPECT_FALSE(from_codigo_nfe("", valor));
  EXPECT_EQ(valor, cst::cst_60);
  EXPECT_TRUE(codigo_nfe(static_cast<cst>(15)).empty());
}

}  // namespace
