#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "bytes.h"
#include "saida_com_anexo.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"
#include "velk/erp/erfb/chave_acesso.h"

namespace {

using namespace tovra::network::kanten::detail;
using tovra::test::kanten::saida_com_anexo;
namespace sendmessage = tovra::network::event::sendmessage;

// The body bytes one writer call produces.
template <class F>
std::vector<std::uint8_t> corpo(F&& escrever, std::int32_t p = 32) {
  std::vector<std::uint8_t> area(4096, 0);
  message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), p);
  escrever(s);
  EXPECT_EQ(s.estado(), message_serializer::estado_escrita::ok);
  area.resize(s.contagem());
  return area;
}

TEST(kanten_escrita, codificacoes_de_valores) {
  struct caso {
    const char* nome;
    std::vector<std::uint8_t> obtido;
    const char* esperado;
  };
  const caso casos[] = {
      {"texto vazio", corpo([](auto& s) { s.write_string(""); }), "00 00 00 00"},
      {"abc", corpo([](auto& s) { s.write_string("abc"); }), "00 00 00 03 61 62 63"},
      {"qdate nula", corpo([](auto& s) { s.write_qdate(QDate()); }), "00 00 00 00"},
      {"qtime invalida", corpo([](auto& s) { s.write_qtime(QTime()); }), "FF FF FF"},
      {"offset -10800", corpo([](auto& s) {
         s.write_datetime(velk::core::v6::datetime({1, 5, 2024}, {10, 30, 0}, -10800));
       }),
       "01 05 07 E8 0A 1E 00 D5 D0"},
      {"12.34", corpo([](auto& s) {
         s.write_decimal({1234, 2});
       }),
       "02 00 00 00 00 00 00 04 D2"},
      {"opcional ausente", corpo([](auto& s) { s.write_optional_decimal({}); }), "00"},
      {"chave vazia", corpo([](auto& s) { s.write_chave_acesso(velk::erp::v10::erfb::chave_acesso()); }),
       "00 00 00 00"},
  };
  for (const auto& c : casos) EXPECT_EQ(hex(c.obtido), c.esperado) << c.nome;
}

TEST(kanten_escrita, mensagem_sem_corpo_tem_doze_bytes) {
  saida_vetor saida;
  auto r = escrever_quadro(
      saida, 0, 8, [](message_serializer&, const void*) {}, nullptr);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(hex(saida.bytes()), "00 00 00 06 00 03 00 00 00 00 00 08");
}

TEST(kanten_escrita, cabecalhos_de_pacote_e_de_mensagem) {
  saida_vetor saida;
  auto r = escrever_quadro(
      saida, 0, 69, [](message_serializer& s, const void*) { s.write_u8(1).write_u16(2).write_u32(3); }, nullptr);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(hex(saida.bytes()), "00 00 00 0D 00 03 00 00 00 07 00 45 01 00 02 00 00 00 03");
}

TEST(kanten_escrita, corpo_maior_que_a_primeira_area_sai_inteiro) {
  for (std::size_t tamanho : {1020u, 1024u, 1025u, 5000u}) {
    const std::string texto(tamanho - 4, 'z');
    saida_vetor saida;
    auto r = escrever_quadro(
        saida, 0, 7, [](message_serializer& s, const void* t) { s.write_string(*static_cast<const std::string*>(t)); },
        &texto);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(saida.bytes().size(), tamanho + 12);
    message_deserializer d(velk::io::v6::const_buffer(saida.bytes().data() + 12, tamanho), 0);
    std::string lido;
    d.read_string(lido);
    EXPECT_EQ(lido, texto) << tamanho;
  }
}

// Only a large text that ends the body is attached, from the body's own
// bytes; every frame is the one a copying output gets.
TEST(kanten_escrita, texto_grande_no_fim_do_corpo_vai_anexado) {
  struct textos {
    std::string grande = std::string(message_serializer::minimo_anexo, 'g');
    std::string outro = std::string(message_serializer::minimo_anexo + 1, 'o');
  };
  struct caso {
    const char* nome;
    corpo_mensagem corpo;
    bool anexado;
  };
  const caso casos[] = {
      {"large text last",
       [](message_serializer& s, const void* t) { s.write_u32(7).write_string(static_cast<const textos*>(t)->grande); },
       true},
      {"large text then a value",
       [](message_serializer& s, const void* t) { s.write_string(static_cast<const textos*>(t)->grande).write_u8(1); },
       false},
      {"two large texts",
       [](message_serializer& s, const void* t) {
         s.write_string(static_cast<const textos*>(t)->grande).write_string(static_cast<const textos*>(t)->outro);
       },
       false},
      {"text just below the size",
       [](message_serializer& s, const void* t) {
         s.write_string(std::string_view(static_cast<const textos*>(t)->grande).substr(1));
       },
       false},
  };
  const textos t;
  for (const auto& c : casos) {
    saida_vetor copia;
    ASSERT_TRUE(escrever_quadro(copia, 0, 39, c.corpo, &t)) << c.nome;
    saida_com_anexo saida;
    ASSERT_TRUE(escrever_quadro(saida, 0, 39, c.corpo, &t)) << c.nome;
    EXPECT_EQ(saida.bytes(), copia.bytes()) << c.nome;
    if (c.anexado) {
      EXPECT_EQ(saida.anexo().data(), t.grande.data()) << c.nome;
      EXPECT_EQ(saida.anexo().size(), t.grande.size()) << c.nome;
    } else {
      EXPECT_EQ(saida.anexo().size(), 0u) << c.nome;
    }
  }
}

// A frame whose reservation finds no memory, or whose body throws while it is
// encoded, leaves the output as it was: the frame before it stays whole,
// nothing follows it, and the next frame goes out whole.
TEST(kanten_escrita, quadro_que_falha_no_meio_nao_deixa_bytes) {
  struct sem_limite {
    ~sem_limite() { limitar_reserva_para_teste(SIZE_MAX); }
  } restaurar;
  saida_vetor saida;
  ASSERT_TRUE(escrever_quadro(
      saida, 0, 8, [](message_serializer&, const void*) {}, nullptr));
  const std::vector<std::uint8_t> antes = saida.bytes();
  const std::string grande(5000, 'z');
  const corpo_mensagem texto = [](message_serializer& s, const void* t) {
    s.write_string(*static_cast<const std::string*>(t));
  };

  limitar_reserva_para_teste(2000);
  EXPECT_THROW((void)escrever_quadro(saida, 0, 7, texto, &grande), std::bad_alloc);
  EXPECT_EQ(saida.bytes(), antes);
  limitar_reserva_para_teste(SIZE_MAX);
  EXPECT_THROW((void)escrever_quadro(
                   saida, 0, 7,
                   [](message_serializer& s, const void*) {
                     s.write_u32(1);
                     throw std::bad_alloc();
                   },
                   nullptr),
               std::bad_alloc);
  EXPECT_EQ(saida.bytes(), antes);

  ASSERT_TRUE(escrever_quadro(saida, 0, 7, texto, &grande));
  ASSERT_EQ(saida.bytes().size(), antes.size() + 12 + 5004);
  EXPECT_EQ(hex(std::vector<std::uint8_t>(saida.bytes().begin() + 12, saida.bytes().begin() + 24)),
            "00 00 13 92 00 03 00 00 13 8C 00 07");
}

TEST(kanten_escrita, valor_nao_codificavel_e_erro_1_sem_bytes) {
  saida_vetor saida;
  auto r = escrever_quadro(
      saida, 0, 7,
      [](message_serializer& s, const void*) {
        s.write_u8(1).write_decimal({1, 256});
      },
      nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.get_error().get_message(), "Não foi possível criar os dados de resposta (serializer)");
  EXPECT_TRUE(saida.bytes().empty());
}

TEST(kanten_escrita, mensagens_de_erro) {
  const std::pair<int, const char*> casos[] = {
      {0, "Não foi possível criar um 'header' válido para a mensagem de resposta"},
      {1, "Não foi possível criar os dados de resposta (serializer)"},
      {2, "A mensagem de resposta é muito grande"},
      {3, "Ocorreu um erro ao escrever o header na resposta"},
      {4, "Ocorreu um eorro ao escrever os dados na resposta"},
      {9, "unknown code for 'tovra::network::event::sendmessage::error': 9"},
  };
  for (const auto& [codigo, texto] : casos) EXPECT_EQ(sendmessage::criar_erro(codigo).get_message(), texto);
}

}  // namespace
