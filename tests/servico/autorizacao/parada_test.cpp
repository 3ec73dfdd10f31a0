// The orderly stop ends a receipt poll at once; this program has its own
// process because the stop is announced for the rest of its life.
#include <chrono>
#include <thread>

#include "comum.h"

namespace tovra::test::autorizacao {
namespace {

class parada : public base {};

TEST_F(parada, orderly_stop_ends_receipt_polling) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  const std::string chave = nfe::chave(o).to_string();
  sefaz::regra r;
  r.chave = chave;
  r.servico = sefaz::servico::autorizacao;
  r.acao.t = sefaz::cenario::tipo::assincrono;
  r.acao.consultas_em_processamento = 1000000;
  mundo::obter().sefaz().adicionar_regra(r);
  tovra::app::definir_timeout_receita_nfe(120000);

  stack s;
  resposta_t resposta;
  const auto inicio = std::chrono::steady_clock::now();
  std::thread pedido([&] { resposta = servico::autorizar_xml(pedido_xml(o), s); });
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  servico::anunciar_encerramento();
  pedido.join();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));

  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{"tovra-app-geral", 1}}));
  EXPECT_EQ(resposta.situacao, 0u);
  const auto guardada = linha(chave);
  ASSERT_TRUE(guardada.has_value());
  EXPECT_EQ(guardada->get_situacao(), situacao::recebido);
  EXPECT_TRUE(guardada->get_numero_recibo().has_value());
}

}  // namespace
}  // namespace tovra::test::autorizacao
