// The cancellation of each of the six kinds: the kind picks the one table
// whose row is cancelled; the rows of the same key and sequence number in
// the five other tables, and their XML, stay as they were.
#include <gtest/gtest.h>

#include <barrier>
#include <future>
#include <set>
#include <string>

#include "operacoes.h"

namespace tovra::test::ibs_cbs {
namespace {

namespace req = app::servico::requisicao;
using codigo = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::cancelar_evento::codigo_evento;

struct forma {
  codigo kind;
  const char* tabela;
  const char* tipo_evento;
};
constexpr forma formas[] = {
    {codigo::consumo_pessoal, "consumo_pessoal", "211120"},
    {codigo::fornecimento_nao_realizado, "fornecimento_nao_realizado", "112140"},
    {codigo::importacao_alc_zfm, "importacao_alc_zfm", "112120"},
    {codigo::liberar_credito_presumido, "liberar_credito_presumido", "112110"},
    {codigo::perda_durante_transporte, "perda_durante_transporte", "112130"},
    {codigo::atualizar_previsao_entrega, "atualizar_previsao_entrega", "112150"},
};

TEST(cancelar_evento_ibs_cbs, cada_forma_cancela_so_a_sua_linha) {
  auto& m = mundo::obter();
  const std::uint8_t seq = 2;
  for (const forma& alvo : formas) {
    SCOPED_TRACE(alvo.tabela);
    const auto chave = m.nova_chave();
    m.criar_documento(chave);
    m.sefaz().registrar_autorizada(mundo::texto(chave));
    // The same key and sequence number registered in all six tables, each
    // with its own protocol.
    int n = 0;
    for (const forma& f : formas) {
      gravar_evento(f.tabela, chave, seq, ("13526000000010" + std::to_string(n++)).c_str());
    }

    req::cancelar_evento p;
    p.chave = chave;
    p.numero_sequencial = seq;
    p.codigo_evento = alvo.kind;
    velk::core::v6::result::stack pilha;
    const auto r = app::servico::cancelar_evento(p, pilha);
    ASSERT_FALSE(pilha.failed()) << descrever(pilha);
    EXPECT_EQ(r.codigo_status, 135);
    ASSERT_TRUE(r.protocolo.has_value());

    n = 0;
    for (const forma& f : formas) {
      SCOPED_TRACE(f.tabela);
      const bool e_alvo = f.tabela == alvo.tabela;
      EXPECT_EQ(texto(coluna(f.tabela, "protocolo_autorizacao", chave, seq)), "13526000000010" + std::to_string(n++));
      EXPECT_EQ(texto(coluna(f.tabela, "protocolo_cancelamento", chave, seq)),
                e_alvo ? std::to_string(*r.protocolo) : "null");
      EXPECT_EQ(texto(coluna(f.tabela, "data_emissao_cancelamento", chave, seq)) != "null", e_alvo);
      EXPECT_EQ(texto(coluna(f.tabela, "data_cancelamento", chave, seq)) != "null", e_alvo);
      const std::string envio = bytes(coluna_xml(f.tabela, "xml_envio_cancelamento", chave, seq));
      EXPECT_EQ(!envio.empty(), e_alvo);
      EXPECT_EQ(!bytes(coluna_xml(f.tabela, "xml_resposta_cancelamento", chave, seq)).empty(), e_alvo);
      // The authorisation XML columns are never written by the cancellation.
      EXPECT_EQ(texto(coluna_xml(f.tabela, "xml_envio_autorizacao", chave, seq)), "null");
      if (e_alvo) {
        // The cancellation names the target's kind and its own protocol;
        // the document's first cancellation goes under number 1.
        EXPECT_NE(envio.find("<tpEvento>110001</tpEvento>"), std::string::npos);
        EXPECT_NE(envio.find("<nSeqEvento>1</nSeqEvento>"), std::string::npos);
        EXPECT_NE(envio.find("<tpEventoAut>" + std::string(f.tipo_evento) + "</tpEventoAut><nProtEvento>" +
                             texto(coluna(f.tabela, "protocolo_autorizacao", chave, seq)) + "</nProtEvento>"),
                  std::string::npos)
            << envio;
      }
    }
    // Cancelled once, the event is refused the second time.
    velk::core::v6::result::stack outra;
    app::servico::cancelar_evento(p, outra);
    ASSERT_TRUE(outra.failed());
    EXPECT_STREQ(outra.get_category().name(), "tovra-app-servico-status-evento");
    EXPECT_EQ(outra.get_value(), 4);
  }
}

// Which row the cancellation finds: the kind's table only, an authorised
// row only, a kind outside the six none.
TEST(cancelar_evento_ibs_cbs, alvo_recusado) {
  auto& m = mundo::obter();
  struct caso {
    const char* nome;
    std::int32_t kind;
    const char* tabela;  // the row stored, in this table
    const char* protocolo_autorizacao;
    const char* protocolo_cancelamento;
    int item;
  };
  const caso casos[] = {
      {"another kind's table", 3, "consumo_pessoal", "135260000000001", nullptr, 1},
      {"kind outside the six", 6, "consumo_pessoal", "135260000000001", nullptr, 1},
      {"negative kind", -1, "consumo_pessoal", "135260000000001", nullptr, 1},
      {"not authorised", 0, "consumo_pessoal", nullptr, nullptr, 3},
      {"cancelled without authorisation", 0, "consumo_pessoal", nullptr, "135260000000002", 3},
      {"already cancelled", 0, "consumo_pessoal", "135260000000001", "135260000000002", 4},
  };
  for (const caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto chave = m.nova_chave();
    m.criar_documento(chave);
    gravar_evento(c.tabela, chave, 1, c.protocolo_autorizacao, c.protocolo_cancelamento);
    const std::size_t enviados = m.sefaz().requisicoes().size();
    req::cancelar_evento p;
    p.chave = chave;
    p.numero_sequencial = 1;
    p.codigo_evento = static_cast<codigo>(c.kind);
    velk::core::v6::result::stack pilha;
    pilha.reset();
    const auto r = app::servico::cancelar_evento(p, pilha);
    ASSERT_TRUE(pilha.failed());
    EXPECT_EQ(pilha.size(), 1u);
    EXPECT_STREQ(pilha.get_category().name(), "tovra-app-servico-status-evento");
    EXPECT_EQ(pilha.get_value(), c.item);
    EXPECT_EQ(r.codigo_status, 0);
    EXPECT_EQ(m.sefaz().requisicoes().size(), enviados);
    EXPECT_EQ(texto(coluna(c.tabela, "data_emissao_cancelamento", chave, 1)), "null");
  }
}

// Two events of different kinds under one sequence number, registered at
// the double, both cancelled: each cancellation goes under a number of its
// own, the double registers both, and each is stored against its own event
// with the protocol the double gave it. The second one's answer is lost:
// sent again, it goes under the same number and the double's 573 completes
// it.
TEST(cancelar_evento_ibs_cbs, eventos_de_um_numero_cancelados_cada_um) {
  auto& m = mundo::obter();
  const std::uint8_t seq = 1;
  const auto chave = m.nova_chave();
  const std::string k = mundo::texto(chave);
  m.criar_documento(chave);
  m.sefaz().registrar_autorizada(k);
  velk::core::v6::result::stack pilha;
  const auto previsao = app::servico::atualizar_previsao_entrega(pedido_previsao(chave, seq), pilha);
  ASSERT_FALSE(pilha.failed()) << descrever(pilha);
  const auto credito = app::servico::liberar_credito_presumido(pedido_credito(chave, seq), pilha);
  ASSERT_FALSE(pilha.failed()) << descrever(pilha);
  ASSERT_TRUE(previsao.protocolo.has_value() && credito.protocolo.has_value());

  struct alvo {
    codigo kind;
    const char* tabela;
    const char* tipo_evento;
    std::uint64_t protocolo;
    int sequencial_cancelamento;
  };
  const alvo alvos[] = {
      {codigo::atualizar_previsao_entrega, "atualizar_previsao_entrega", "112150", *previsao.protocolo, 1},
      {codigo::liberar_credito_presumido, "liberar_credito_presumido", "112110", *credito.protocolo, 2},
  };
  for (const alvo& a : alvos) {
    SCOPED_TRACE(a.tabela);
    req::cancelar_evento p;
    p.chave = chave;
    p.numero_sequencial = seq;
    p.codigo_evento = a.kind;
    if (a.sequencial_cancelamento == 2) {
      sefaz::regra perdida;
      perdida.servico = sefaz::servico::evento;
      perdida.chave = k;
      perdida.acao.t = sefaz::cenario::tipo::reset;
      perdida.vezes = 1;
      m.sefaz().adicionar_regra(perdida);
      pilha.reset();
      app::servico::cancelar_evento(p, pilha);
      EXPECT_TRUE(pilha.failed());
      EXPECT_EQ(texto(coluna(a.tabela, "protocolo_cancelamento", chave, seq)), "null");
    }
    pilha.reset();
    const auto r = app::servico::cancelar_evento(p, pilha);
    ASSERT_FALSE(pilha.failed()) << descrever(pilha);
    EXPECT_EQ(r.codigo_status, 135);
    const auto protocolo = m.sefaz().protocolo_evento(k, "110001", a.sequencial_cancelamento);
    const auto registrado = m.sefaz().evento_registrado(k, "110001", a.sequencial_cancelamento);
    ASSERT_TRUE(protocolo.has_value() && registrado.has_value());
    const std::string alvo_xml = "<tpEventoAut>" + std::string(a.tipo_evento) + "</tpEventoAut><nProtEvento>" +
                                 std::to_string(a.protocolo) + "</nProtEvento>";
    EXPECT_NE(registrado->find(alvo_xml), std::string::npos) << *registrado;
    EXPECT_EQ(std::to_string(r.protocolo.value_or(0)), *protocolo);
    EXPECT_EQ(texto(coluna(a.tabela, "protocolo_cancelamento", chave, seq)), *protocolo);
    const std::string envio = bytes(coluna_xml(a.tabela, "xml_envio_cancelamento", chave, seq));
    EXPECT_NE(envio.find(alvo_xml), std::string::npos) << envio;
    EXPECT_NE(bytes(coluna_xml(a.tabela, "xml_resposta_cancelamento", chave, seq)).find(*protocolo), std::string::npos);
  }
  EXPECT_EQ(m.sefaz().protocolo_evento(k, "110001", 3), std::nullopt);
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

// Two events of different kinds under one number cancelled at the same
// moment, many rounds: the two meet in the choice of a number, and each
// cancellation still goes under its own, registered at the double and
// stored on its own event's row.
TEST(cancelar_evento_ibs_cbs, dois_cancelamentos_ao_mesmo_tempo) {
  auto& m = mundo::obter();
  const std::uint8_t seq = 3;
  for (int rodada = 0; rodada < 6; ++rodada) {
    SCOPED_TRACE(rodada);
    const auto chave = m.nova_chave();
    const std::string k = mundo::texto(chave);
    m.criar_documento(chave);
    m.sefaz().registrar_autorizada(k);
    velk::core::v6::result::stack pilha;
    const auto previsao = app::servico::atualizar_previsao_entrega(pedido_previsao(chave, seq), pilha);
    const auto credito = app::servico::liberar_credito_presumido(pedido_credito(chave, seq), pilha);
    ASSERT_FALSE(pilha.failed()) << descrever(pilha);

    std::barrier largada(2);
    auto cancelar = [&](codigo kind) {
      req::cancelar_evento p;
      p.chave = chave;
      p.numero_sequencial = seq;
      p.codigo_evento = kind;
      largada.arrive_and_wait();
      resultado_ibs_cbs r;
      r.resposta = app::servico::cancelar_evento(p, r.pilha);
      return r;
    };
    auto a = std::async(std::launch::async, cancelar, codigo::atualizar_previsao_entrega);
    auto b = std::async(std::launch::async, cancelar, codigo::liberar_credito_presumido);
    const auto ra = a.get();
    const auto rb = b.get();
    ASSERT_FALSE(ra.pilha.failed()) << descrever(ra.pilha);
    ASSERT_FALSE(rb.pilha.failed()) << descrever(rb.pilha);
    const auto p1 = m.sefaz().protocolo_evento(k, "110001", 1);
    const auto p2 = m.sefaz().protocolo_evento(k, "110001", 2);
    ASSERT_TRUE(p1.has_value() && p2.has_value());
    const std::set<std::string> registrados{*p1, *p2};
    const std::set<std::string> guardados{
        texto(coluna("atualizar_previsao_entrega", "protocolo_cancelamento", chave, seq)),
        texto(coluna("liberar_credito_presumido", "protocolo_cancelamento", chave, seq))};
    EXPECT_EQ(guardados, registrados);
    EXPECT_EQ(texto(coluna("atualizar_previsao_entrega", "protocolo_cancelamento", chave, seq)),
              std::to_string(ra.resposta.protocolo.value_or(0)));
    EXPECT_EQ(texto(coluna("liberar_credito_presumido", "protocolo_cancelamento", chave, seq)),
              std::to_string(rb.resposta.protocolo.value_or(0)));
    // Each registered cancellation names its own event's protocol.
    for (int n : {1, 2}) {
      const auto registrado = m.sefaz().evento_registrado(k, "110001", n).value_or("");
      const bool da_previsao =
          registrado.find("<nProtEvento>" + std::to_string(*previsao.protocolo)) != std::string::npos;
      const bool do_credito =
          registrado.find("<nProtEvento>" + std::to_string(*credito.protocolo)) != std::string::npos;
      EXPECT_NE(da_previsao, do_credito) << registrado;
    }
  }
}

}  // namespace
}  // namespace tovra::test::ibs_cbs
