// The answer each query process gives when it cannot finish (out of memory,
// an answer too large for one message): its own status response with its
// failure code, or the error list on the protocols that carry one. And the
// record of a stored document in both of its forms.
#include <gtest/gtest.h>

#include <string>

#include "kanten/codec/corpos.h"
#include "kanten/codec/message_serializer.h"
#include "kanten/processo/consulta/consulta.h"
#include "repository/entity/empresa.h"
#include "repository/entity/grupo.h"

namespace {

namespace ak = tovra::app::kanten::processo;
namespace nk = tovra::network::kanten;

std::string u16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v & 0xff)}; }
std::string u32(std::uint32_t v) { return u16(v >> 16) + u16(v & 0xffff); }

std::string quadro(const std::optional<nk::message>& m, std::int32_t indice) {
  EXPECT_TRUE(m.has_value());
  if (!m) return {};
  nk::detail::saida_vetor saida;
  EXPECT_TRUE(nk::detail::escrever_mensagem(saida, indice, *m).has_value());
  return std::string(saida.bytes().begin(), saida.bytes().end());
}

// Packet header, message header, then the status byte and the text.
std::string status(unsigned tipo, int byte, const std::string& texto) {
  const auto corpo = static_cast<std::uint32_t>(1 + 4 + texto.size());
  return u32(corpo + 6) + u16(3) + u32(corpo) + u16(tipo) + std::string(1, static_cast<char>(byte)) +
         u32(static_cast<std::uint32_t>(texto.size())) + texto;
}

template <class P>
void esperar(unsigned tipo, int byte) {
  // The frame's own text for an answer that cannot be written.
  const std::string texto = ak::detail::texto_resposta_grande();
  for (const std::int32_t indice : {0, 22}) {
    EXPECT_EQ(quadro(ak::detail::substituta_de<P>(indice), indice), status(tipo, byte, texto)) << indice;
  }
  for (const std::int32_t indice : {23, 32}) {
    const auto m = ak::detail::substituta_de<P>(indice);
    ASSERT_TRUE(m && m->index() == 84) << indice;
    const auto& lista = std::get<84>(m->base());
    EXPECT_EQ(lista.texto, texto);
    ASSERT_EQ(lista.erros.size(), 1u);
    EXPECT_EQ(lista.erros[0].mensagem, texto);
  }
}

TEST(consultas_substitutas, each_process_answers_its_own_failure_code) {
  esperar<ak::consultar_documento_eletronico>(28, 2);
  esperar<ak::consultar_ultimo_documento_eletronico>(28, 1);
  esperar<ak::consulta_documento_por_filtros>(31, 1);
  esperar<ak::consultar_documento_eletronico_filtros>(31, 1);
  esperar<ak::consultar_numeracao_inutilizada_filtros>(80, 3);
  esperar<ak::descartar_documento_eletronico>(18, 5);
  esperar<ak::resolver_documento_eletronico>(20, 15);
}

namespace entity = tovra::repository::entity;
using situacao = entity::documento_eletronico::situacao;

entity::documento_eletronico guardado(situacao s) {
  const entity::grupo g(1, QStringLiteral("g"));
  const entity::empresa e(g, velk::erp::v10::cnpj::from_string("11222333000181").value());
  entity::documento_eletronico d(e, QStringLiteral("35240511222333000181550010000001041123456780"),
                                 entity::detail::modelo::nfe, 7, 104, 12345678,
                                 entity::documento_eletronico::tipo_emissao::normal);
  d.set_situacao(s);
  d.set_data_emissao(QDateTime(QDate(2024, 5, 1), QTime(23, 30, 0), Qt::OffsetFromUTC, -10800));
  return d;
}

TEST(consultas_registro, the_key_form_carries_the_time_and_the_filter_form_the_key) {
  auto d = guardado(situacao::cancelado);
  d.set_data_autorizacao(QDateTime(QDate(2024, 5, 2), QTime(8, 9, 10), Qt::OffsetFromUTC, -10800));
  d.set_protocolo_autorizacao(135240000000104ULL);
  d.set_data_cancelamento(QDateTime(QDate(2024, 5, 3), QTime(1, 2, 3)));
  d.set_protocolo_cancelamento(99999999999999999ULL);
  d.set_motivo(QStringLiteral("Cancelamento homologado"));

  nk::data::documento_eletronico chave;
  chave.situacao = nk::data::situacao_documento::cancelado;
  // The stored date-times as they read, with no conversion of zone.
  chave.data_emissao = QDate(2024, 5, 1);
  chave.numero = 104;
  chave.data_autorizacao = QDate(2024, 5, 2);
  chave.hora_autorizacao = QTime(8, 9, 10);
  chave.protocolo_autorizacao = "135240000000104";
  chave.data_cancelamento = QDate(2024, 5, 3);
  chave.protocolo_cancelamento = "99999999999999999";
  chave.motivo = "Cancelamento homologado";
  chave.serie = 7;
  velk::core::v6::result::stack s;
  EXPECT_EQ(ak::detail::converter_documento(d, false, s), chave);
  auto filtro = chave;
  filtro.hora_autorizacao = QTime();
  filtro.chave = "35240511222333000181550010000001041123456780";
  EXPECT_EQ(ak::detail::converter_documentos({d, d}, s), (std::vector{filtro, filtro}));
  EXPECT_FALSE(s.failed());

  // Never authorised nor cancelled: null dates and time, empty texts.
  nk::data::documento_eletronico vazio;
  vazio.situacao = nk::data::situacao_documento::registrado;
  vazio.data_emissao = QDate(2024, 5, 1);
  vazio.numero = 104;
  vazio.serie = 7;
  EXPECT_EQ(ak::detail::converter_documento(guardado(situacao::registrado), false, s), vazio);
  EXPECT_FALSE(s.failed());
}

TEST(consultas_registro, a_situation_outside_the_table_fails_the_record_and_the_list) {
  velk::core::v6::result::stack s;
  EXPECT_FALSE(ak::detail::converter_documento(guardado(situacao::nao_registrado), false, s).has_value());
  ASSERT_TRUE(s.failed());
  EXPECT_STREQ(s.get_category().name(), "tovra-app-kanten-processo");
  EXPECT_EQ(s.get_value(), 1);
  velk::core::v6::result::stack lista;
  EXPECT_TRUE(
      ak::detail::converter_documentos({guardado(situacao::autorizado), guardado(static_cast<situacao>(8 | 64))}, lista)
          .empty());
  EXPECT_TRUE(lista.failed());
}

}  // namespace
