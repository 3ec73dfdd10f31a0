// An IBS/CBS event sent again: after its answer was lost, or while another
// request of the same event is at the authority. The stored request and
// answer are always a pair the double registered.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "operacoes.h"

namespace tovra::test::ibs_cbs {
namespace {

using namespace std::chrono_literals;
using tipo = sefaz::cenario::tipo;

constexpr const char* tabela = "atualizar_previsao_entrega";
constexpr const char* registrada = "<dPrevEntrega>2027-03-15</dPrevEntrega>";
constexpr const char* reenviada = "<dPrevEntrega>2027-03-20</dPrevEntrega>";

resultado_ibs_cbs previsao(const chave_acesso& chave, std::uint8_t seq, velk::core::v6::date data) {
  resultado_ibs_cbs r;
  r.resposta = app::servico::atualizar_previsao_entrega({chave, seq, data}, r.pilha);
  return r;
}

void regra(const chave_acesso& chave, sefaz::servico servico, sefaz::cenario c) {
  sefaz::regra r;
  r.servico = servico;
  r.chave = mundo::texto(chave);
  r.acao = c;
  r.vezes = 1;
  mundo::obter().sefaz().adicionar_regra(r);
}

// The row and XML of the event hold the double's registration: the first
// request's date, its protocol in the row and in the answer XML.
void guarda_o_registrado(const chave_acesso& chave, std::uint8_t seq) {
  const auto protocolo = mundo::obter().sefaz().protocolo_evento(mundo::texto(chave), "112150", seq);
  ASSERT_TRUE(protocolo.has_value());
  EXPECT_EQ(texto(coluna(tabela, "protocolo_autorizacao", chave, seq)), *protocolo);
  const std::string envio = bytes(coluna_xml(tabela, "xml_envio_autorizacao", chave, seq));
  EXPECT_NE(envio.find(registrada), std::string::npos) << envio;
  EXPECT_EQ(envio.find(reenviada), std::string::npos) << envio;
  EXPECT_NE(bytes(coluna_xml(tabela, "xml_resposta_autorizacao", chave, seq)).find(*protocolo), std::string::npos);
}

// The answer was lost after the double registered the event. Sent again
// with another date it is another event under the registered number: the
// 573 is answered as the refusal it is and nothing is stored as registered.
// Sent again as it was, the 573 completes it from the authority: 135 with
// the registered protocol, the registered request stored.
TEST(duplicados_ibs_cbs, reenviado_completa_so_o_mesmo_evento) {
  auto& m = mundo::obter();
  const std::uint8_t seq = 1;
  const auto chave = m.nova_chave();
  m.criar_documento(chave);
  m.sefaz().registrar_autorizada(mundo::texto(chave));
  regra(chave, sefaz::servico::evento, {.t = tipo::reset});
  EXPECT_TRUE(previsao(chave, seq, velk::core::v6::date(15, 3, 2027)).pilha.failed());
  const auto protocolo = m.sefaz().protocolo_evento(mundo::texto(chave), "112150", seq);
  ASSERT_TRUE(protocolo.has_value());

  const auto outro = previsao(chave, seq, velk::core::v6::date(20, 3, 2027));
  EXPECT_EQ(outro.resposta.codigo_status, 573);
  EXPECT_FALSE(outro.resposta.protocolo.has_value());
  EXPECT_TRUE(coluna(tabela, "protocolo_autorizacao", chave, seq).isNull());
  EXPECT_EQ(bytes(coluna_xml(tabela, "xml_resposta_autorizacao", chave, seq)).find(*protocolo), std::string::npos);

  const auto r = previsao(chave, seq, velk::core::v6::date(15, 3, 2027));
  ASSERT_FALSE(r.pilha.failed()) << descrever(r.pilha);
  EXPECT_EQ(r.resposta.codigo_status, 135);
  EXPECT_EQ(std::to_string(r.resposta.protocolo.value_or(0)), *protocolo);
  guarda_o_registrado(chave, seq);
}

// Two requests of one event at once. The first one's answer is held at the
// double; the second is answered 573 and its query of the registered event
// is held longer, so the first stores its registration before the second
// completes the same one: the second is refused as a later request of a
// registered event is, and the stored pair stays the registered one.
TEST(duplicados_ibs_cbs, concorrente_completado_depois_do_vencedor_e_recusado) {
  auto& m = mundo::obter();
  const std::uint8_t seq = 2;
  const auto chave = m.nova_chave();
  m.criar_documento(chave);
  m.sefaz().registrar_autorizada(mundo::texto(chave));
  regra(chave, sefaz::servico::evento, {.t = tipo::atraso, .atraso = 2s});
  regra(chave, sefaz::servico::consulta, {.t = tipo::atraso, .atraso = 4s});

  const std::size_t antes = m.sefaz().requisicoes().size();
  auto primeira =
      std::async(std::launch::async, [&] { return previsao(chave, seq, velk::core::v6::date(15, 3, 2027)); });
  const auto limite = std::chrono::steady_clock::now() + 20s;
  while (m.sefaz().requisicoes().size() == antes && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(10ms);
  const auto segunda = previsao(chave, seq, velk::core::v6::date(15, 3, 2027));
  const auto vencedora = primeira.get();

  ASSERT_FALSE(vencedora.pilha.failed()) << descrever(vencedora.pilha);
  EXPECT_EQ(vencedora.resposta.codigo_status, 135);
  ASSERT_TRUE(segunda.pilha.failed());
  EXPECT_STREQ(segunda.pilha.get_category().name(), "tovra-app-servico-status-evento") << descrever(segunda.pilha);
  EXPECT_EQ(segunda.pilha.get_value(), 2);
  guarda_o_registrado(chave, seq);
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

}  // namespace
}  // namespace tovra::test::ibs_cbs
