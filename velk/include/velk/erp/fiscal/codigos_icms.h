#pragma once

#include <cstdint>

#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// Origin of the goods (orig).
enum class origem_cst : std::uint8_t {
  nacional,                                   // 0
  estrangeira_importacao_direta,              // 1
  estrangeira_mercado_interno,                // 2
  nacional_importacao_acima_40_ate_70,        // 3
  nacional_processos_produtivos_basicos,      // 4
  nacional_importacao_ate_40,                 // 5
  estrangeira_importacao_direta_sem_similar,  // 6
  estrangeira_mercado_interno_sem_similar,    // 7
  nacional_importacao_acima_70,               // 8
};

template <>
struct codigos_nfe<origem_cst> {
  using tipo = origem_cst;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::nacional, "0"},
      {tipo::estrangeira_importacao_direta, "1"},
      {tipo::estrangeira_mercado_interno, "2"},
      {tipo::nacional_importacao_acima_40_ate_70, "3"},
      {tipo::nacional_processos_produtivos_basicos, "4"},
      {tipo::nacional_importacao_ate_40, "5"},
      {tipo::estrangeira_importacao_direta_sem_similar, "6"},
      {tipo::estrangeira_mercado_interno_sem_similar, "7"},
      {tipo::nacional_importacao_acima_70, "8"},
  };
};

// ICMS tax situation code of the normal regime and of single-phase fuel taxation (CST).
enum class cst : std::uint8_t {
  cst_00,  // 00
  cst_02,  // 02
  cst_10,  // 10
  cst_15,  // 15
  cst_20,  // 20
  cst_30,  // 30
  cst_40,  // 40
  cst_41,  // 41
  cst_50,  // 50
  cst_51,  // 51
  cst_53,  // 53
  cst_60,  // 60
  cst_61,  // 61
  cst_70,  // 70
  cst_90,  // 90
};

template <>
struct codigos_nfe<cst> {
  using tipo = cst;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::cst_00, "00"}, {tipo::cst_02, "02"}, {tipo::cst_10, "10"}, {tipo::cst_15, "15"}, {tipo::cst_20, "20"},
      {tipo::cst_30, "30"}, {tipo::cst_40, "40"}, {tipo::cst_41, "41"}, {tipo::cst_50, "50"}, {tipo::cst_51, "51"},
      {tipo::cst_53, "53"}, {tipo::cst_60, "60"}, {tipo::cst_61, "61"}, {tipo::cst_70, "70"}, {tipo::cst_90, "90"},
  };
};

// Simples Nacional situation code (CSOSN).
enum class csosn : std::uint8_t {
  csosn_101,  // 101
  csosn_102,  // 102
  csosn_103,  // 103
  csosn_201,  // 201
  csosn_202,  // 202
  csosn_203,  // 203
  csosn_300,  // 300
  csosn_400,  // 400
  csosn_500,  // 500
  csosn_900,  // 900
};

template <>
struct codigos_nfe<csosn> {
  using tipo = csosn;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::csosn_101, "101"}, {tipo::csosn_102, "102"}, {tipo::csosn_103, "103"}, {tipo::csosn_201, "201"},
      {tipo::csosn_202, "202"}, {tipo::csosn_203, "203"}, {tipo::csosn_300, "300"}, {tipo::csosn_400, "400"},
      {tipo::csosn_500, "500"}, {tipo::csosn_900, "900"},
  };
};

// How the ICMS base is determined (modBC).
enum class modalidade_bc_icms : std::uint8_t {
  margem_valor_agregado,  // 0
  pauta,                  // 1
  preco_tabelado_maximo,  // 2
  valor_operacao,         // 3
};

template <>
struct codigos_nfe<modalidade_bc_icms> {
  using tipo = modalidade_bc_icms;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::margem_valor_agregado, "0"},
      {tipo::pauta, "1"},
      {tipo::preco_tabelado_maximo, "2"},
      {tipo::valor_operacao, "3"},
  };
};

// How the ICMS ST base is determined (modBCST).
enum class modalidade_bc_icms_st : std::uint8_t {
  preco_tabelado_maximo_sugerido,  // 0
  lista_negativa,                  // 1
  lista_positiva,                  // 2
  lista_neutra,                    // 3
  margem_valor_agregado,           // 4
  pauta,                           // 5
  valor_operacao,                  // 6
};

template <>
struct codigos_nfe<modalidade_bc_icms_st> {
  using tipo = modalidade_bc_icms_st;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::preco_tabelado_maximo_sugerido, "0"},
      {tipo::lista_negativa, "1"},
      {tipo::lista_positiva, "2"},
      {tipo::lista_neutra, "3"},
      {tipo::margem_valor_agregado, "4"},
      {tipo::pauta, "5"},
      {tipo::valor_operacao, "6"},
  };
};

}  // namespace velk::erp::v10::fiscal
