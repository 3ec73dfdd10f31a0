#include <gtest/gtest.h>

#include "bytes.h"
#include "documento_exemplo.h"
#include "kanten/codec/fiscal_codec.h"
#include "kanten/codec/message_deserializer.h"
#include "kanten/codec/message_serializer.h"
#include "velk/erp/fiscal/nota_fiscal.h"

namespace {

using namespace tovra::network::kanten::detail;
using estado = message_deserializer::estado_leitura;
namespace f = velk::erp::v10::fiscal;

// Writes with two passes like the frame does; the body bytes.
template <class F>
std::vector<std::uint8_t> escrever(std::int32_t p, F&& corpo, bool* codificavel = nullptr) {
  std::vector<std::uint8_t> area(64, 0);
  for (;;) {
    message_serializer s(velk::io::v6::mutable_buffer(area.data(), area.size()), p);
    corpo(s);
    if (codificavel) *codificavel = s.estado() != message_serializer::estado_escrita::nao_codificavel;
    if (s.estado() == message_serializer::estado_escrita::ok) {
      area.resize(s.contagem());
      return area;
    }
    if (s.estado() == message_serializer::estado_escrita::nao_codificavel) return {};
    area.assign(s.contagem(), 0);
  }
}

std::vector<std::uint8_t> escrever_nota(const f::nota_fiscal& n, std::int32_t p) {
  return escrever(p, [&](message_serializer& s) { s.write_nota_fiscal(n); });
}

struct lida {
  f::nota_fiscal nota;
  estado resultado;
  std::uint64_t consumidos;
};

lida ler_nota(const std::vector<std::uint8_t>& b, std::int32_t p, std::size_t tamanho = SIZE_MAX) {
  message_deserializer d(velk::io::v6::const_buffer(b.data(), std::min(tamanho, b.size())), p);
  lida r;
  d.read_nota_fiscal(r.nota);
  r.resultado = d.estado();
  r.consumidos = d.consumidos();
  return r;
}

TEST(kanten_nota_fiscal, ida_e_volta_completa_no_indice_mais_novo) {
  const auto nota = documento_exemplo(true);
  const auto b = escrever_nota(nota, 32);
  ASSERT_FALSE(b.empty());
  const auto r = ler_nota(b, 32);
  ASSERT_EQ(r.resultado, estado::ok);
  EXPECT_EQ(r.consumidos, b.size());
  EXPECT_TRUE(r.nota == nota);
}

// At every protocol index the bytes read back write the same bytes again:
// reader and writer agree on which fields each index carries.
TEST(kanten_nota_fiscal, leitor_e_escritor_concordam_em_todos_os_indices) {
  const auto nota = documento_exemplo(false);
  const auto com_servico = documento_exemplo(true);
  for (std::int32_t p = 0; p <= 32; ++p) {
    const auto b = escrever_nota(nota, p);
    ASSERT_FALSE(b.empty()) << p;
    const auto r = ler_nota(b, p);
    ASSERT_EQ(r.resultado, estado::ok) << p;
    EXPECT_EQ(r.consumidos, b.size()) << p;
    EXPECT_EQ(hex(escrever_nota(r.nota, p)), hex(b)) << p;

    bool codificavel = true;
    escrever(
        p, [&](message_serializer& s) { s.write_nota_fiscal(com_servico); }, &codificavel);
    EXPECT_EQ(codificavel, p >= 19) << "an ISSQN item has no form below index 19, p " << p;
  }
}

// A body written at an index where the layout changes does not read as a
// body of the index below.
TEST(kanten_nota_fiscal, indice_vizinho_nao_le_o_mesmo_corpo) {
  const auto nota = documento_exemplo(false);
  for (std::int32_t p : {11, 12, 16, 19, 20, 31, 32}) {
    const auto b = escrever_nota(nota, p);
    const auto r = ler_nota(b, p - 1);
    EXPECT_FALSE(r.resultado == estado::ok && r.consumidos == b.size()) << p;
  }
}

TEST(kanten_nota_fiscal, corpo_truncado_nunca_e_aceito) {
  const auto nota = documento_exemplo(true);
  const auto b = escrever_nota(nota, 32);
  for (std::size_t tamanho = 0; tamanho < b.size(); tamanho += (tamanho < 600 ? 1 : 7)) {
    const auto r = ler_nota(b, 32, tamanho);
    ASSERT_NE(r.resultado, estado::ok) << tamanho;
    ASSERT_LE(r.consumidos, tamanho);
  }
}

// Offset of the presence indicator (row 19) in a document written with
// texts of known length and no exit date.
std::size_t posicao_presenca(const f::nota_fiscal& n) {
  return 4 + n.get_modelo_emissor().size() + 4 + n.get_serie().size() + 4 + 4 + n.get_chave_44_digitos().size() + 3 +
         4 + 3 + 2 + 2 + 4 + 1 + 1 + 4 + 1 + 1 + 4 + n.get_natureza_operacao().size();
}

TEST(kanten_nota_fiscal, tabela_do_indicador_de_presenca) {
  auto nota = documento_exemplo(false);
  nota.set_data_saida_entrada({});
  auto b = escrever_nota(nota, 32);
  const std::size_t pos = posicao_presenca(nota);
  ASSERT_EQ(b[pos], 7);  // value 5 is code 7
  const int esperado[] = {-1, 0, 1, 2, 3, 4, 6, 5, -1};
  for (int codigo = 0; codigo <= 8; ++codigo) {
    b[pos] = static_cast<std::uint8_t>(codigo);
    const auto r = ler_nota(b, 32);
    if (esperado[codigo] < 0) {
      EXPECT_EQ(r.resultado, estado::invalid_value) << codigo;
    } else {
      ASSERT_EQ(r.resultado, estado::ok) << codigo;
      EXPECT_EQ(static_cast<int>(r.nota.get_indicador_presenca()), esperado[codigo]);
    }
  }
}

TEST(kanten_nota_fiscal, data_de_saida_so_com_as_tres_partes) {
  auto nota = documento_exemplo(false);
  nota.set_data_saida_entrada({});
  auto b = escrever_nota(nota, 10);
  // Rows 5 to 7 are three absent presence bytes; make only date and time present.
  const std::size_t pos = 4 + 2 + 4 + 1 + 4 + 4 + 44;
  ASSERT_EQ(b[pos], 0);
  std::vector<std::uint8_t> com_duas(b.begin(), b.begin() + static_cast<long>(pos));
  bytes partes;
  partes.u8(1).u8(2).u8(5).u16(2024).u8(1).u8(8).u8(0).u8(0).u8(0);
  com_duas.insert(com_duas.end(), partes.vec().begin(), partes.vec().end());
  com_duas.insert(com_duas.end(), b.begin() + static_cast<long>(pos) + 3, b.end());
  const auto r = ler_nota(com_duas, 10);
  ASSERT_EQ(r.resultado, estado::ok);
  EXPECT_FALSE(r.nota.get_data_saida_entrada().has_value());
  EXPECT_EQ(r.nota.get_data_emissao().get_offset(), -10800);
}

TEST(kanten_nota_fiscal, cnpj_invalido_do_emitente_rejeita) {
  auto nota = documento_exemplo(false);
  auto b = escrever_nota(nota, 32);
  // The issuer's CNPJ text is the only occurrence followed by "Empresa".
  const std::string alvo = std::string("11222333000181") + std::string("\0\0\0\x07", 4) + "Empresa";
  auto it = std::search(b.begin(), b.end(), alvo.begin(), alvo.end());
  ASSERT_NE(it, b.end());
  *(it + 13) = '2';
  EXPECT_EQ(ler_nota(b, 32).resultado, estado::invalid_value);
}

TEST(kanten_nota_fiscal, contagem_enorme_de_itens_nao_reserva) {
  auto nota = documento_exemplo(false);
  nota.set_produtos({});
  nota.set_data_saida_entrada({});
  auto b = escrever_nota(nota, 32);
  const std::size_t pos = posicao_presenca(nota) + 3;
  ASSERT_EQ(hex({b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos) + 4}), "00 00 00 00");
  for (int i = 0; i < 4; ++i) b[pos + static_cast<std::size_t>(i)] = 0xFF;
  const auto r = ler_nota(b, 32);
  EXPECT_NE(r.resultado, estado::ok);
  // At most one element beyond what the memory of the body would hold.
  EXPECT_LE(r.nota.get_produtos().capacity(), 1 + b.size() / sizeof(f::produto));
}

}  // namespace
