// The IBS/CBS event processes through the real server and client, one
// table of the three events run against each outcome: registered and then
// cancelled over kanten, refused, refused as a batch, and failed before the
// tax authority; each at the oldest protocol, the last without the error
// list, the first with it and the newest. All answer with type 103.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kanten/processo/evento/fixture.h"
#include "velk/core/decimal.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"

namespace tovra::test::kanten {
namespace {

using velk::core::v6::decimal;
using velk::erp::v10::erfb::chave_acesso;
using argumentos = std::vector<std::pair<std::string, std::string>>;
using lista_entradas = std::vector<std::pair<std::string, argumentos>>;

std::string u64(std::uint64_t v) {
  return kanten_client::u32(std::uint32_t(v >> 32)) + kanten_client::u32(std::uint32_t(v));
}

nk::message fornecimento(const chave_acesso& chave, std::uint8_t seq) {
  nk::request::fornecimento_nao_realizado r;
  r.chave = chave;
  r.numero_sequencial = seq;
  r.grupo_item.push_back({1, decimal(1050, 2), decimal(230, 2), {decimal(15000, 4), "UN"}});
  r.grupo_item.push_back({990, decimal(0, 2), decimal(10000, 6), {decimal(1, 4), "CX12"}});
  return nk::message(std::in_place_index<31>, r);
}

nk::message credito(const chave_acesso& chave, std::uint8_t seq) {
  nk::request::liberar_credito_presumido r;
  r.chave = chave;
  r.numero_sequencial = seq;
  return nk::message(std::in_place_index<39>, r);
}

nk::message perda(const chave_acesso& chave, std::uint8_t seq) {
  nk::request::perda_durante_transporte r;
  r.chave = chave;
  r.numero_sequencial = seq;
  r.grupo_perecimento.push_back(
      {7, decimal(123456789012345, 2), decimal(5, 2), {decimal(12345, 4), "LT", decimal(987654321, 2), decimal(3, 2)}});
  r.grupo_perecimento.push_back(
      {1, decimal(1050, 2), decimal(230, 2), {decimal(15000, 4), "UN", decimal(700, 2), decimal(150, 2)}});
  return nk::message(std::in_place_index<46>, r);
}

// The kanten event codes: 0 atualizar_previsao_entrega, 1 consumo_pessoal,
// 2 fornecimento_nao_realizado, 3 importacao_alc_zfm, 4
// liberar_credito_presumido, 5 perda_durante_transporte.
nk::message cancelamento(const chave_acesso& chave, std::uint8_t seq, std::uint8_t codigo_evento) {
  nk::request::cancelar_evento r;
  r.chave = chave;
  r.numero_sequencial = seq;
  r.codigo_evento = codigo_evento;
  return nk::message(std::in_place_index<13>, r);
}

struct evento {
  const char* tabela;
  std::uint8_t codigo_evento;
  std::function<nk::message(const chave_acesso&, std::uint8_t)> pedido;
  // What the signed event sent to the authority carries, in this order.
  std::vector<std::string> trechos;
};

const std::vector<evento>& eventos() {
  static const std::vector<evento> e{
      {"fornecimento_nao_realizado",
       2,
       fornecimento,
       {"<gItemNaoFornecido nItem=\"1\"><vIBS>10.50</vIBS><vCBS>2.30</vCBS><gControleEstoque><qNaoFornecida>1.5000<"
        "/qNaoFornecida><uNaoFornecida>UN</uNaoFornecida></gControleEstoque></gItemNaoFornecido>",
        "<gItemNaoFornecido nItem=\"990\"><vIBS>0.00</vIBS><vCBS>0.01</vCBS><gControleEstoque><qNaoFornecida>0.0001<"
        "/qNaoFornecida><uNaoFornecida>CX12</uNaoFornecida>"}},
      {"liberar_credito_presumido", 4, credito, {"<tpEvento>112110</tpEvento>"}},
      {"perda_durante_transporte",
       5,
       perda,
       {"<gPerecimento nItem=\"7\"><vIBS>1234567890123.45</vIBS><vCBS>0.05</vCBS><gControleEstoque><qPerecimento>1."
        "2345</qPerecimento><uPerecimento>LT</uPerecimento><vIBS>9876543.21</vIBS><vCBS>0.03</vCBS>",
        "<gPerecimento nItem=\"1\"><vIBS>10.50</vIBS>"}},
  };
  return e;
}

class eventos_ibs_cbs : public evento_kanten {
 protected:
  QVariant coluna(const std::string& tabela, const std::string& nome, const chave_acesso& chave, int seq,
                  bool xml = false) {
    const std::string sql = "SELECT " + nome + " FROM " + (xml ? "doce_" + tabela + "_xml" : tabela) +
                            " WHERE chave = '" + chave.to_string() + "' AND numero_sequencial = " + std::to_string(seq);
    return xml ? m.servicos().consultar_xml(QString::fromStdString(sql))
               : m.servicos().consultar(QString::fromStdString(sql));
  }
};

// Registered with its protocol, the items in the client's order with their
// own decimals, then cancelled over kanten by its own kind.
TEST_F(eventos_ibs_cbs, registrado_e_cancelado) {
  for (const auto versao : versoes_evento) {
    for (const evento& e : eventos()) {
      SCOPED_TRACE(std::string(e.tabela) + " v" + std::to_string(versao));
      const auto chave = autorizada();
      const auto r = enviar(versao, e.pedido(chave, 1));
      ASSERT_TRUE(r.has_value());
      ASSERT_EQ(r->tipo, 103);
      const auto* dados = r->como<85>();
      ASSERT_NE(dados, nullptr);
      EXPECT_EQ(dados->codigo_status, 135);
      ASSERT_TRUE(dados->protocolo.has_value());
      EXPECT_EQ(r->corpo,
                kanten_client::u16(135) + kanten_client::texto(dados->motivo) + u8(1) + u64(*dados->protocolo));
      EXPECT_EQ(coluna(e.tabela, "protocolo_autorizacao", chave, 1).toString().toStdString(),
                std::to_string(*dados->protocolo));
      const std::string envio = bytes_coluna(coluna(e.tabela, "xml_envio_autorizacao", chave, 1, true));
      std::size_t desde = 0;
      for (const auto& trecho : e.trechos) {
        const auto onde = envio.find(trecho, desde);
        ASSERT_NE(onde, std::string::npos) << trecho << "\n" << envio;
        desde = onde + trecho.size();
      }

      const auto c = enviar(versao, cancelamento(chave, 1, e.codigo_evento));
      ASSERT_TRUE(c.has_value());
      ASSERT_NE(c->como<85>(), nullptr) << c->tipo;
      EXPECT_EQ(c->como<85>()->codigo_status, 135);
      ASSERT_TRUE(c->como<85>()->protocolo.has_value());
      EXPECT_EQ(coluna(e.tabela, "protocolo_cancelamento", chave, 1).toString().toStdString(),
                std::to_string(*c->como<85>()->protocolo));
    }
  }
}

// Each of the six kinds on the wire cancels the event of its own table: the
// three without a kanten process of their own stored as an earlier request
// left them.
TEST_F(eventos_ibs_cbs, cancelamento_de_cada_tipo) {
  struct tipo {
    std::uint8_t codigo_evento;
    const char* tabela;
    const char* tipo_evento;
  };
  constexpr tipo tipos[] = {
      {0, "atualizar_previsao_entrega", "112150"}, {1, "consumo_pessoal", "211120"},
      {2, "fornecimento_nao_realizado", "112140"}, {3, "importacao_alc_zfm", "112120"},
      {4, "liberar_credito_presumido", "112110"},  {5, "perda_durante_transporte", "112130"},
  };
  for (const tipo& t : tipos) {
    SCOPED_TRACE(t.tabela);
    const auto chave = autorizada();
    m.servicos().executar(std::string("INSERT INTO ") + t.tabela +
                          " (chave, numero_sequencial, id_empresa, data_emissao_autorizacao, motivo, data_autorizacao, "
                          "protocolo_autorizacao) VALUES ('" +
                          chave.to_string() + "', 3, " + std::to_string(m.servicos().empresa().get_id()) +
                          ", '2026-01-10 10:00:00', 'Evento registrado e vinculado a NF-e', '2026-01-10 10:00:01', "
                          "'135260000000077')");
    const auto r = enviar(versao_mais_nova, cancelamento(chave, 3, t.codigo_evento));
    ASSERT_TRUE(r.has_value());
    ASSERT_NE(r->como<85>(), nullptr) << r->tipo;
    EXPECT_EQ(r->como<85>()->codigo_status, 135);
    EXPECT_FALSE(coluna(t.tabela, "protocolo_cancelamento", chave, 3).isNull());
    const std::string envio = bytes_coluna(coluna(t.tabela, "xml_envio_cancelamento", chave, 3, true));
    EXPECT_NE(envio.find("<tpEventoAut>" + std::string(t.tipo_evento) + "</tpEventoAut><nProtEvento>135260000000077<"),
              std::string::npos)
        << envio;
  }
}

// A refused event is the authority's answer (a status above 255 whole); a
// refused batch is data below index 23 and the error list from it; a
// failure before the authority the empty record or the error list.
TEST_F(eventos_ibs_cbs, recusas_e_falhas) {
  const auto chave_sem_cadastro = chave_de_outra_empresa("99888777000166");
  std::uint8_t seq = 1;
  for (const auto versao : versoes_evento) {
    for (const evento& e : eventos()) {
      SCOPED_TRACE(std::string(e.tabela) + " v" + std::to_string(versao));
      const auto chave = autorizada();
      regra(chave, sefaz::cenario::tipo::rejeitar, 573, "Rejeicao: Duplicidade de evento");
      const auto recusado = enviar(versao, e.pedido(chave, seq));
      ASSERT_TRUE(recusado.has_value());
      ASSERT_EQ(recusado->tipo, 103);
      ASSERT_NE(recusado->como<85>(), nullptr);
      EXPECT_EQ(recusado->como<85>()->codigo_status, 573);
      EXPECT_EQ(recusado->como<85>()->motivo, "Rejeicao: Duplicidade de evento");

      // The batch refused, with the copy of an event answer some states send.
      regra(chave, sefaz::cenario::tipo::rejeitar_lote, 215, "Rejeicao: Falha no schema XML", 1);
      const auto lote = enviar(versao, e.pedido(chave, ++seq));
      ASSERT_TRUE(lote.has_value());
      if (com_lista(versao)) {
        ASSERT_EQ(lote->tipo, 87);
        const auto* lista = lote->como<84>();
        ASSERT_NE(lista, nullptr);
        EXPECT_EQ(lista->texto, "215 - Rejeicao: Falha no schema XML");
        ASSERT_EQ(lista->erros.size(), 1u);
        EXPECT_EQ(lista->erros[0].argumentos,
                  (argumentos{{"receita_codigo_status", "215"}, {"receita_motivo", "Rejeicao: Falha no schema XML"}}));
      } else {
        ASSERT_EQ(lote->tipo, 103);
        EXPECT_EQ(lote->corpo, kanten_client::u16(215) + kanten_client::texto("Rejeicao: Falha no schema XML") + u8(0));
      }

      const auto falha = enviar(versao, e.pedido(chave_sem_cadastro, 1));
      ASSERT_TRUE(falha.has_value());
      if (com_lista(versao)) {
        ASSERT_EQ(falha->tipo, 87);
        const auto* lista = falha->como<84>();
        ASSERT_NE(lista, nullptr);
        EXPECT_EQ(lista->texto, "A empresa não está cadastrada no servidor");
        const lista_entradas esperado{{"A empresa não está cadastrada no servidor", {{"cnpj", "99888777000166"}}}};
        EXPECT_EQ(entradas(*lista), esperado);
      } else {
        ASSERT_EQ(falha->tipo, 103);
        EXPECT_EQ(falha->corpo, kanten_client::u16(0) + kanten_client::texto("") + u8(0));
      }
    }
  }
}

// A refused cancellation is a failure of the operation: the authority's
// status below index 23, the error list from it.
TEST_F(eventos_ibs_cbs, cancelamento_recusado) {
  for (const auto versao : versoes_evento) {
    SCOPED_TRACE(versao);
    const auto chave = autorizada();
    const auto r = enviar(versao, credito(chave, 1));
    ASSERT_TRUE(r.has_value());
    ASSERT_NE(r->como<85>(), nullptr);
    ASSERT_EQ(r->como<85>()->codigo_status, 135);
    regra(chave, sefaz::cenario::tipo::rejeitar, 573, "Rejeicao: Duplicidade de evento");
    const auto c = enviar(versao, cancelamento(chave, 1, 4));
    ASSERT_TRUE(c.has_value());
    if (com_lista(versao)) {
      ASSERT_EQ(c->tipo, 87);
      ASSERT_NE(c->como<84>(), nullptr);
      EXPECT_EQ(c->como<84>()->texto, "573 - Rejeicao: Duplicidade de evento");
    } else {
      ASSERT_EQ(c->tipo, 103);
      EXPECT_EQ(c->corpo, kanten_client::u16(573) + kanten_client::texto("Rejeicao: Duplicidade de evento") + u8(0));
    }
    EXPECT_TRUE(coluna("liberar_credito_presumido", "protocolo_cancelamento", chave, 1).isNull());
  }
}

// The three IBS/CBS events served through the gRPC API only start no
// process here: no answer, and the connection receives nothing more.
TEST_F(eventos_ibs_cbs, tipos_sem_processo) {
  const auto chave = autorizada();
  nk::request::atualizar_previsao_entrega previsao{chave, 1, velk::core::v6::date(15, 3, 2027)};
  nk::request::consumo_pessoal consumo{chave, 1, {}};
  nk::request::importacao_alc_zfm importacao{chave, 1, {}};
  const nk::message pedidos[] = {nk::message(std::in_place_index<5>, previsao),
                                 nk::message(std::in_place_index<26>, consumo),
                                 nk::message(std::in_place_index<32>, importacao)};
  const auto antes = m.servicos().sefaz().requisicoes().size();
  for (const auto& p : pedidos) {
    SCOPED_TRACE(p.index());
    auto c = m.conectar(versao_mais_nova);
    ASSERT_TRUE(c.enviar(pedido(p, versao_mais_nova)));
    EXPECT_TRUE(c.fechado_pelo_servidor());
  }
  EXPECT_EQ(m.servicos().sefaz().requisicoes().size(), antes);
}

}  // namespace
}  // namespace tovra::test::kanten
