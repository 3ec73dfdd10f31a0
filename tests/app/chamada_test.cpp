// The workers that run the server's calls, the origin of a web service's
// address, the bound of the exchanges in flight per endpoint, the check the
// exchange layer makes before each exchange and the call's deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/chamada/contexto.h"
#include "app/configuracoes.h"
#include "app/chamada/envios.h"
#include "app/chamada/processadores.h"
#include "app/chamada/ritmo.h"
#include "app/chamada/trabalhadores.h"
#include "app/status/chamada_result_category.h"
#include "app/status/geral_result_category.h"

namespace {

namespace ch = tovra::app::chamada;
using resultado = ch::trabalhadores::resultado;
using stack = velk::core::v6::result::stack;
using namespace std::chrono_literals;

// A gate the tasks wait at until the test opens it.
class portao {
 public:
  void esperar() {
    std::unique_lock<std::mutex> trava(mutex_);
    ++esperando_;
    cv_.notify_all();
    cv_.wait(trava, [this] { return aberto_; });
  }
  void abrir() {
    std::lock_guard<std::mutex> trava(mutex_);
    aberto_ = true;
    cv_.notify_all();
  }
  bool esperar_chegadas(int n) {
    std::unique_lock<std::mutex> trava(mutex_);
    return cv_.wait_for(trava, 10s, [&] { return esperando_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int esperando_ = 0;
  bool aberto_ = false;
};

template <class Condicao>
bool esperar(Condicao condicao) {
  for (int i = 0; i < 1000 && !condicao(); ++i) std::this_thread::sleep_for(10ms);
  return condicao();
}

// One thread per task in flight, up to the bound: the tasks past it are
// refused at once, never queued; the threads end once idle.
TEST(chamada_trabalhadores, um_thread_por_chamada_ate_o_limite_e_recusa_alem_dele) {
  ch::trabalhadores t(5, 50ms);
  portao p;
  std::atomic<int> feitas{0};
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(t.submeter([&] {
      p.esperar();
      ++feitas;
    }),
              resultado::aceita);
  // All five run at once, each on a thread of its own.
  ASSERT_TRUE(p.esperar_chegadas(5));
  EXPECT_EQ(t.threads(), 5u);
  EXPECT_EQ(t.em_andamento(), 5u);
  bool rodou = false;
  EXPECT_EQ(t.submeter([&] { rodou = true; }), resultado::limite);
  p.abrir();
  ASSERT_TRUE(esperar([&] { return t.em_andamento() == 0; }));
  EXPECT_EQ(feitas.load(), 5);
  EXPECT_FALSE(rodou);
  // Idle past their time, the threads end.
  EXPECT_TRUE(esperar([&] { return t.threads() == 0; }));
  // A new task finds no thread and makes one.
  std::atomic<bool> depois{false};
  ASSERT_EQ(t.submeter([&] { depois = true; }), resultado::aceita);
  EXPECT_TRUE(esperar([&] { return depois.load(); }));
}

TEST(chamada_trabalhadores, tarefas_seguidas_reusam_o_thread_ocioso) {
  ch::trabalhadores t(100, 10s);
  for (int i = 0; i < 20; ++i) {
    std::atomic<bool> feita{false};
    ASSERT_EQ(t.submeter([&] { feita = true; }), resultado::aceita);
    ASSERT_TRUE(esperar([&] { return feita.load() && t.em_andamento() == 0; }));
  }
  EXPECT_EQ(t.threads(), 1u);
}

// The stop refuses new tasks and returns once those in flight ended.
TEST(chamada_trabalhadores, parar_espera_as_tarefas_em_andamento) {
  struct caso {
    bool encerrar_antes;
  };
  for (const caso c : {caso{false}, caso{true}}) {
    SCOPED_TRACE(c.encerrar_antes);
    ch::trabalhadores t(4, 10s);
    portao p;
    std::atomic<bool> terminou{false};
    ASSERT_EQ(t.submeter([&] {
      p.esperar();
      std::this_thread::sleep_for(100ms);
      terminou = true;
    }),
              resultado::aceita);
    ASSERT_TRUE(p.esperar_chegadas(1));
    if (c.encerrar_antes) {
      t.encerrar();
      EXPECT_EQ(t.submeter([] {}), resultado::encerrando);
      EXPECT_FALSE(terminou.load());
    }
    std::thread abre([&] {
      std::this_thread::sleep_for(50ms);
      p.abrir();
    });
    t.parar();
    EXPECT_TRUE(terminou.load());
    EXPECT_EQ(t.threads(), 0u);
    EXPECT_EQ(t.submeter([] {}), resultado::encerrando);
    abre.join();
  }
}

// After a burst, a light steady load is served by the worker idle most
// recently: the others stay idle and end after their idle time, so the
// threads fall back to what the load needs.
TEST(chamada_trabalhadores, depois_de_uma_rajada_os_threads_ociosos_terminam) {
  ch::trabalhadores t(100, 300ms);
  constexpr int rajada = 32;
  portao p;
  for (int i = 0; i < rajada; ++i) ASSERT_EQ(t.submeter([&] { p.esperar(); }), resultado::aceita);
  ASSERT_TRUE(p.esperar_chegadas(rajada));
  EXPECT_EQ(t.threads(), static_cast<std::size_t>(rajada));
  p.abrir();
  ASSERT_TRUE(esperar([&] { return t.em_andamento() == 0; }));
  // Fifty calls a second for 1.5 s, each shorter than the gap between them.
  const auto fim = std::chrono::steady_clock::now() + 1500ms;
  while (std::chrono::steady_clock::now() < fim) {
    ASSERT_EQ(t.submeter([] { std::this_thread::sleep_for(2ms); }), resultado::aceita);
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_LE(t.threads(), 3u);
}

// A thread that cannot be made refuses its call as such, not as the bound;
// nothing of the call is left.
TEST(chamada_trabalhadores, sem_thread_para_a_chamada_ela_e_recusada) {
  // No stack of this size can be had.
  ch::trabalhadores t(10, 10s, nullptr, std::size_t{1} << 46);
  bool rodou = false;
  EXPECT_EQ(t.submeter([&] { rodou = true; }), resultado::sem_thread);
  EXPECT_FALSE(rodou);
  EXPECT_EQ(t.em_andamento(), 0u);
  EXPECT_EQ(t.threads(), 0u);
}

// The work under a bound of the processors: at most that many tasks run at
// once, and one that waits (fora_dos_processadores) leaves its turn to the
// next, so tasks that wait take no turn meanwhile.
TEST(chamada_processadores, o_limite_vale_para_o_trabalho_e_nao_para_as_esperas) {
  ch::processadores vez(2);
  ch::trabalhadores t(50, 10s, &vez);
  std::atomic<int> rodando{0}, maior{0};
  const auto trabalho = [&] {
    const int agora = ++rodando;
    for (int m = maior.load(); agora > m && !maior.compare_exchange_weak(m, agora);) {
    }
    std::this_thread::sleep_for(20ms);
    --rodando;
  };
  for (int i = 0; i < 10; ++i) ASSERT_EQ(t.submeter(trabalho), resultado::aceita);
  ASSERT_TRUE(esperar([&] { return t.em_andamento() == 0; }));
  EXPECT_EQ(maior.load(), 2);

  // Twenty tasks that each wait 300 ms outside the processors end together.
  const auto inicio = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(t.submeter([] { ch::pausar(300ms); }), resultado::aceita);
  ASSERT_TRUE(esperar([&] { return t.em_andamento() == 0; }));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 1500ms);
  EXPECT_EQ(vez.em_uso(), 0u);
  EXPECT_EQ(vez.esperando(), 0u);
}

// Turns go in the order they were asked for, those of admitted calls (past
// the door, or holding a database session) first, each endpoint's line
// taking its turn after the others'; a call not yet admitted that has waited
// long enough takes every other turn. A turn given back goes to the first
// waiter, not to a thread that asks later.
TEST(chamada_processadores, a_vez_e_dada_em_ordem) {
  using p = ch::processadores::prioridade;
  struct pedido {
    const char* nome;
    p prioridade;
    ch::processadores::linha linha;
  };
  struct caso {
    const char* nome;
    std::chrono::milliseconds envelhecimento;
    std::vector<pedido> pedidos;
    std::vector<std::string> ordem;
  };
  const caso casos[] = {
      {"admitidas antes das novas",
       1h,
       {{"a", p::nova, 0}, {"b", p::nova, 0}, {"s1", p::admitida, 0}, {"c", p::nova, 0}, {"s2", p::admitida, 0}},
       {"s1", "s2", "a", "b", "c"}},
      {"as linhas dos endpoints se revezam",
       1h,
       {{"sp1", p::admitida, 7},
        {"sp2", p::admitida, 7},
        {"sp3", p::admitida, 7},
        {"am1", p::admitida, 9},
        {"n", p::nova, 0},
        {"am2", p::admitida, 9}},
       {"sp1", "am1", "sp2", "am2", "sp3", "n"}},
      {"uma nova que esperou toma uma vez sim outra nao",
       0ms,
       {{"sp1", p::admitida, 7},
        {"sp2", p::admitida, 7},
        {"n1", p::nova, 0},
        {"n2", p::nova, 0},
        {"sp3", p::admitida, 7}},
       {"n1", "sp1", "n2", "sp2", "sp3"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ch::processadores vez(1, c.envelhecimento);
    vez.entrar();
    std::mutex mutex;
    std::vector<std::string> ordem;
    std::vector<std::thread> threads;
    for (const auto& pd : c.pedidos) {
      threads.emplace_back([&, pd] {
        vez.entrar(pd.prioridade, pd.linha);
        {
          std::lock_guard<std::mutex> trava(mutex);
          ordem.push_back(pd.nome);
        }
        vez.sair();
      });
      ASSERT_TRUE(esperar([&] { return vez.esperando() == static_cast<std::size_t>(threads.size()); }));
    }
    vez.sair();
    for (auto& t : threads) t.join();
    EXPECT_EQ(ordem, c.ordem);
    EXPECT_EQ(vez.em_uso(), 0u);
  }
}

// A call past the door asks ahead of the calls not yet admitted at every
// turn of its work: the first when its front end admitted it, and after
// each wait once it took an endpoint's place (admitir_chamada) or an
// exchange of it went out; a call that is neither waits behind them.
TEST(chamada_processadores, chamada_admitida_volta_a_frente_das_novas) {
  ch::processadores vez(1, 1h);
  ch::trabalhadores t(10, 10s, &vez);
  std::mutex mutex;
  std::vector<std::string> ordem;
  const auto anotar = [&](const char* nome) {
    std::lock_guard<std::mutex> trava(mutex);
    ordem.push_back(nome);
  };
  // Two calls inside a wait of theirs, one admitted before it, one not.
  portao segura, pausas;
  ASSERT_EQ(t.submeter([&] {
    {
      const ch::fora_dos_processadores fora;
      pausas.esperar();
    }
    anotar("nova depois da espera");
  }),
            resultado::aceita);
  ASSERT_EQ(t.submeter([&] {
    ch::admitir_chamada();
    {
      const ch::fora_dos_processadores fora;
      pausas.esperar();
    }
    anotar("admitida depois da espera");
  }),
            resultado::aceita);
  ASSERT_TRUE(pausas.esperar_chegadas(2));
  // The one turn is held while the others line up.
  ASSERT_EQ(t.submeter([&] { segura.esperar(); }), resultado::aceita);
  ASSERT_TRUE(segura.esperar_chegadas(1));
  // A new call waits for the turn; so do the two back from their waits and
  // one its front end admitted.
  ASSERT_EQ(t.submeter([&] { anotar("nova"); }), resultado::aceita);
  ASSERT_TRUE(esperar([&] { return vez.esperando() == 1; }));
  pausas.abrir();
  ASSERT_TRUE(esperar([&] { return vez.esperando() == 3; }));
  ASSERT_EQ(t.submeter([&] { anotar("admitida na porta"); }, ch::processadores::prioridade::admitida),
            resultado::aceita);
  ASSERT_TRUE(esperar([&] { return vez.esperando() == 4; }));
  segura.abrir();
  ASSERT_TRUE(esperar([&] { return t.em_andamento() == 0; }));
  EXPECT_EQ(ordem, (std::vector<std::string>{"admitida depois da espera", "admitida na porta", "nova",
                                             "nova depois da espera"}));
}

// A place among the calls is taken before the call's door and counts until
// its task ends, or until it goes unused; past the bound none is given.
TEST(chamada_trabalhadores, a_vaga_tomada_antes_da_porta_conta_ate_a_tarefa_terminar) {
  ch::trabalhadores t(2, 10s);
  resultado motivo = resultado::aceita;
  auto a = t.tomar(motivo);
  auto b = t.tomar(motivo);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(t.em_andamento(), 2u);
  EXPECT_FALSE(t.tomar(motivo));
  EXPECT_EQ(motivo, resultado::limite);
  EXPECT_EQ(t.submeter([] {}), resultado::limite);
  // A call its door answered gives its place back unused.
  { const auto sem_uso = std::move(b); }
  EXPECT_EQ(t.em_andamento(), 1u);
  portao p;
  ASSERT_EQ(t.submeter(
                std::move(a), [&] { p.esperar(); }, ch::processadores::prioridade::admitida),
            resultado::aceita);
  ASSERT_TRUE(p.esperar_chegadas(1));
  EXPECT_EQ(t.em_andamento(), 1u);
  p.abrir();
  ASSERT_TRUE(esperar([&] { return t.em_andamento() == 0; }));
  t.parar();
  EXPECT_FALSE(t.tomar(motivo));
  EXPECT_EQ(motivo, resultado::encerrando);
}

TEST(chamada_envios, origem_de_um_endereco) {
  struct caso {
    const char* url;
    const char* origem;
  };
  const caso casos[] = {
      {"https://nfe.fazenda.sp.gov.br/ws/NFeAutorizacao4.asmx", "https://nfe.fazenda.sp.gov.br:443"},
      {"HTTPS://NFE.Fazenda.SP.gov.br:443/ws/NFeRetAutorizacao4.asmx", "https://nfe.fazenda.sp.gov.br:443"},
      {"https://localhost:8443/AM/ws/NFeAutorizacao4.asmx", "https://localhost:8443"},
      {"https://localhost:8443", "https://localhost:8443"},
      {"http://usuario:senha@proxy.local/ws", "http://proxy.local:80"},
      {"https://[::1]:9443/ws/x", "https://[::1]:9443"},
      {"https://homologacao.nfce.fazenda.sp.gov.br?wsdl", "https://homologacao.nfce.fazenda.sp.gov.br:443"},
  };
  for (const auto& c : casos) EXPECT_EQ(ch::origem_de(c.url), c.origem) << c.url;
}

using velk::erp::v10::estado;
using velk::erp::v10::erfb::ambiente;
using velk::erp::v10::erfb::modelo;
using velk::erp::v10::erfb::nfe::servidor_emissao;
using velk::erp::v10::erfb::nfe::servico::troca_vigiada;

constexpr ch::endpoint sp_nfe{estado::sp, modelo::nfe, ambiente::homologacao, servidor_emissao::proprio};
constexpr ch::endpoint am_nfe{estado::am, modelo::nfe, ambiente::homologacao, servidor_emissao::proprio};

// Each of state, model, environment and emission server makes an endpoint
// of its own, and an exchange no operation reserved is counted under its
// address's origin, apart from all of them.
TEST(chamada_envios, cada_endpoint_tem_seu_limite) {
  ch::envios_por_endpoint e(2);
  auto a1 = e.tomar(sp_nfe, "https://a:443");
  auto a2 = e.tomar(sp_nfe, "https://a:443");
  ASSERT_TRUE(a1.has_value());
  ASSERT_TRUE(a2.has_value());
  EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443").has_value());
  // A full endpoint holds no place of another.
  const ch::ponto_envio outros[] = {
      am_nfe,
      ch::endpoint{estado::sp, modelo::nfce, ambiente::homologacao, servidor_emissao::proprio},
      ch::endpoint{estado::sp, modelo::nfe, ambiente::producao, servidor_emissao::proprio},
      ch::endpoint{estado::sp, modelo::nfe, ambiente::homologacao, servidor_emissao::svc_an},
      ch::endpoint{estado::sp, modelo::nfe, ambiente::homologacao, servidor_emissao::svc_rs},
      std::string("https://a:443"),
  };
  for (const auto& o : outros) {
    auto b = e.tomar(o, "https://a:443");
    EXPECT_TRUE(b.has_value()) << o.index();
    EXPECT_EQ(e.em_andamento(o), 1u);
  }
  EXPECT_EQ(e.em_andamento(sp_nfe), 2u);
  a1.reset();
  EXPECT_EQ(e.em_andamento(sp_nfe), 1u);
  EXPECT_TRUE(e.tomar(sp_nfe, "https://a:443").has_value());
  EXPECT_EQ(e.em_andamento(sp_nfe), 1u);
}

// All endpoints together take at most their own bound, an exchange no
// operation reserved among them; a full endpoint is told before it. A place
// given back is one more for any endpoint.
TEST(chamada_envios, todos_os_endpoints_juntos_tem_seu_limite) {
  using motivo = ch::envios_por_endpoint::motivo_recusa;
  ch::envios_por_endpoint e(2, 3);
  auto a1 = e.tomar(sp_nfe, "https://a:443");
  auto a2 = e.tomar(sp_nfe, "https://a:443");
  auto b1 = e.tomar(am_nfe, "https://a:443");
  ASSERT_TRUE(a1 && a2 && b1);
  EXPECT_EQ(e.em_andamento(), 3u);
  struct caso {
    ch::ponto_envio ponto;
    motivo esperado;
  };
  const caso casos[] = {
      {sp_nfe, motivo::endpoint}, {am_nfe, motivo::todos}, {std::string("https://b:443"), motivo::todos}};
  for (const auto& c : casos) {
    EXPECT_FALSE(e.tomar(c.ponto, "https://a:443").has_value()) << c.ponto.index();
    EXPECT_EQ(ch::envios_por_endpoint::ultima_recusa(), c.esperado) << c.ponto.index();
  }
  EXPECT_EQ(e.em_andamento(am_nfe), 1u);
  a1.reset();
  EXPECT_EQ(e.em_andamento(), 2u);
  auto b2 = e.tomar(am_nfe, "https://a:443");
  EXPECT_TRUE(b2.has_value());
  EXPECT_EQ(e.em_andamento(), 3u);
  EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443").has_value());
  EXPECT_EQ(ch::envios_por_endpoint::ultima_recusa(), motivo::todos);
}

// A full endpoint serves its refused documents in the order of their first
// refusals, whatever calls arrive meanwhile: each place given back is kept
// for the document first in line, woken when its refusal is held, and
// neither a new document nor one refused later takes it, a held one
// included; the document takes it when it comes back, and is forgotten
// then. A document is in line once it is sent again or its
// refusal is held; a place given back while none is in line is anybody's.
TEST(chamada_envios, documentos_recusados_entram_na_ordem_em_que_esperaram) {
  using espera = ch::envios_por_endpoint::espera;
  ch::envios_por_endpoint e(2);
  const auto doc = [](int n) { return ch::documento_de("chave" + std::to_string(n), 11222333000181); };
  std::vector<std::optional<ch::envios_por_endpoint::vaga>> vagas;
  vagas.push_back(e.tomar(sp_nfe, "https://a:443", doc(1)));
  vagas.push_back(e.tomar(sp_nfe, "https://a:443", doc(2)));
  ASSERT_TRUE(vagas[0] && vagas[1]);
  EXPECT_EQ(e.aguardando(sp_nfe), 0u);
  // Refused in the order 3, 4, 5, and sent again; 7, refused once and never
  // sent again, waits for nothing.
  for (const int n : {3, 4, 3, 5, 7, 4, 5}) {
    EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(n)).has_value()) << n;
    EXPECT_EQ(ch::envios_por_endpoint::documento_recusado(), doc(n));
  }
  EXPECT_EQ(e.aguardando(sp_nfe), 3u);
  // 4's refusal is held: it is woken when its turn comes, not before, and
  // its being held puts it ahead of nobody.
  struct acordados {
    std::vector<void*> quem;
    static void acordar(void* a) noexcept { static_cast<acordados*>(a)->quem.push_back(a); }
  } a4;
  EXPECT_EQ(e.aguardar(doc(4), {&acordados::acordar, &a4}), espera::guardada);
  EXPECT_EQ(e.aguardar(doc(9), {&acordados::acordar, &a4}), espera::sem_registro);

  // Each row: the place given back, then who asks, in that order, and which
  // of them takes it.
  struct linha {
    std::size_t devolvida;
    std::vector<int> pedem;
    int entra;
    std::size_t acordados;
  };
  const linha tabela[] = {
      {0, {6, 4, 5, 3}, 3, 0},  // 3, which waited longest, though away and 4 held; a new 6 waits
      {1, {6, 5, 4}, 4, 1},     // then 4, woken; 5 and 6 wait
  };
  for (const auto& l : tabela) {
    SCOPED_TRACE(l.entra);
    vagas[l.devolvida].reset();
    EXPECT_EQ(e.guardadas(sp_nfe), 1u);
    EXPECT_EQ(a4.quem.size(), l.acordados);
    for (const int n : l.pedem) {
      auto v = e.tomar(sp_nfe, "https://a:443", doc(n));
      EXPECT_EQ(v.has_value(), n == l.entra) << n;
      if (v) vagas[l.devolvida].emplace(std::move(*v));
    }
    EXPECT_EQ(e.guardadas(sp_nfe), 0u);
  }
  EXPECT_EQ(e.aguardar(doc(4), {&acordados::acordar, &a4}), espera::sem_registro);
  // 5 and then 6 wait; a call of no document takes no kept place either.
  vagas[0].reset();
  EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443").has_value());
  EXPECT_EQ(e.aguardar(doc(5), {}), espera::vez_chegou);
  EXPECT_TRUE(e.tomar(sp_nfe, "https://a:443", doc(5)).has_value());
  EXPECT_EQ(e.aguardando(sp_nfe), 1u);
  vagas[1].reset();
  EXPECT_TRUE(e.tomar(sp_nfe, "https://a:443", doc(6)).has_value());
  EXPECT_EQ(e.aguardando(sp_nfe), 0u);
  // Nobody waits: a place given back is kept for nobody.
  EXPECT_TRUE(e.tomar(sp_nfe, "https://a:443").has_value());
}

// Counts the wake-ups of a held refusal.
struct acordado {
  int vezes = 0;
  static void acordar(void* a) noexcept { ++static_cast<acordado*>(a)->vezes; }
};

// A kept place its document does not come back for lapses, is kept for it
// once more, and then goes to the next in line, the document keeping its
// turn for when it is sent again; a document not seen for long is
// forgotten; past the bound
// of documents remembered a new one is not remembered, and one waiting
// holds nothing of another endpoint.
TEST(chamada_envios, a_vez_nao_tomada_passa_e_a_tabela_tem_limite) {
  ch::envios_por_endpoint e(1);
  e.definir_espera(100ms, 1s, 3);
  const auto doc = [](int n) { return ch::documento_de("k" + std::to_string(n), 1); };
  auto ocupada = e.tomar(sp_nfe, "https://a:443", doc(1));
  ASSERT_TRUE(ocupada);
  for (const int n : {2, 3, 4, 2, 3, 4, 5}) EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(n)).has_value());
  // 5 came past the bound: not remembered.
  EXPECT_EQ(ch::envios_por_endpoint::documento_recusado(), 0u);
  EXPECT_EQ(e.aguardando(sp_nfe), 3u);
  EXPECT_TRUE(e.tomar(am_nfe, "https://a:443", doc(2)).has_value());
  ocupada.reset();
  // Kept for 2, which does not come, and kept for it once more when that
  // lapsed; then for 3.
  EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(3)).has_value());
  for (const std::size_t esperam : {3u, 2u}) {
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(4)).has_value());
    EXPECT_EQ(e.aguardando(sp_nfe), esperam);
    EXPECT_EQ(e.guardadas(sp_nfe), 1u);
  }
  auto tomada = e.tomar(sp_nfe, "https://a:443", doc(3));
  EXPECT_TRUE(tomada);
  // 2, sent again, is back in line from its first refusal, ahead of 4: held
  // at the door, it is woken for the next place.
  for (const int n : {4, 2}) EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(n)).has_value());
  acordado a2;
  EXPECT_EQ(e.aguardar(doc(2), {&acordado::acordar, &a2}), ch::envios_por_endpoint::espera::guardada);
  tomada.reset();
  EXPECT_EQ(a2.vezes, 1);
  EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(4)).has_value());
  auto de_volta = e.tomar(sp_nfe, "https://a:443", doc(2));
  EXPECT_TRUE(de_volta);
  // 4, not seen again for longer than the table remembers, is forgotten:
  // the next place is anybody's.
  std::this_thread::sleep_for(1100ms);
  de_volta.reset();
  EXPECT_EQ(e.aguardando(sp_nfe), 0u);
  EXPECT_TRUE(e.tomar(sp_nfe, "https://a:443", doc(7)).has_value());
}

// A place kept for a document between two attempts waits for it even while
// a refusal held meanwhile could take it at once: a document refused later
// takes no place ahead of it for being held, and is woken in its turn. A
// held refusal of a document refused before the one away (sent again only
// after that one's place was kept) takes the place, and the one away stays
// first in line for the next. Kept for a document away, a place waits about
// as long as its client took to come back, not the whole time a woken
// refusal is given.
TEST(chamada_envios, a_vaga_de_quem_esta_longe_vai_so_para_quem_esperou_mais) {
  using espera = ch::envios_por_endpoint::espera;
  ch::envios_por_endpoint e(1);
  e.definir_espera(5s, 10s, 16);
  const auto doc = [](int n) { return ch::documento_de("l" + std::to_string(n), 1); };
  struct acordados {
    int vezes = 0;
    static void acordar(void* a) noexcept { ++static_cast<acordados*>(a)->vezes; }
  } a3, a6;
  auto ocupada = e.tomar(sp_nfe, "https://a:443", doc(1));
  ASSERT_TRUE(ocupada);
  for (const int n : {2, 3, 2, 3}) EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(n)).has_value());
  ocupada.reset();
  EXPECT_EQ(e.guardadas(sp_nfe), 1u);
  // Kept for 2, away: 3's held refusal is not woken for it.
  EXPECT_EQ(e.aguardar(doc(3), {&acordado::acordar, &a3}), espera::guardada);
  EXPECT_EQ(a3.vezes, 0);
  auto segundo = e.tomar(sp_nfe, "https://a:443", doc(2));
  ASSERT_TRUE(segundo);
  segundo.reset();
  EXPECT_EQ(a3.vezes, 1);
  auto terceiro = e.tomar(sp_nfe, "https://a:443", doc(3));
  ASSERT_TRUE(terceiro);

  // 6 refused once, then 7 in line; the place kept for 7, away, goes to 6
  // when 6 is sent again and held; 7 then takes the next one.
  for (const int n : {6, 7, 7}) EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(n)).has_value());
  terceiro.reset();
  EXPECT_EQ(e.guardadas(sp_nfe), 1u);
  EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(6)).has_value());
  EXPECT_EQ(e.aguardar(doc(6), {&acordados::acordar, &a6}), espera::guardada);
  EXPECT_EQ(a6.vezes, 1);
  EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(7)).has_value());
  auto sexto = e.tomar(sp_nfe, "https://a:443", doc(6));
  ASSERT_TRUE(sexto);
  sexto.reset();
  auto setimo = e.tomar(sp_nfe, "https://a:443", doc(7));
  ASSERT_TRUE(setimo);

  // 4 came back at once; its kept place lapses within moments, once more,
  // and is then anybody's.
  for (const int n : {4, 4}) EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(n)).has_value());
  setimo.reset();
  for (const std::size_t esperam : {1u, 0u}) {
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(e.tomar(sp_nfe, "https://a:443", doc(5)).has_value(), esperam == 0);
    EXPECT_EQ(e.aguardando(sp_nfe), esperam);
  }
}

// A place never waits for a client that stays away between its attempts:
// it goes at once to the first in line who is here, and with nobody here to
// whoever asks first. A document whose client was away keeps its turn: back,
// it is held at the door for the next place, while fewer of those here are
// ahead of it than the places, and takes it ahead of every document refused
// after it, even one whose client comes back within moments.
TEST(chamada_envios, a_vaga_nao_espera_quem_esta_longe) {
  using espera = ch::envios_por_endpoint::espera;
  ch::envios_por_endpoint e(1);
  e.definir_espera(300ms, 10s, 64);
  const auto doc = [](int n) { return ch::documento_de("f" + std::to_string(n), 1); };
  const auto tomar = [&](int n) { return e.tomar(sp_nfe, "https://a:443", doc(n)); };
  acordado a2, a3;
  // The place `vaga` holds frees: the held refusal `a` is woken for it, and
  // `entra` takes it ahead of `outro`.
  const auto liberar = [&](std::optional<ch::envios_por_endpoint::vaga>& vaga, const acordado& a, int outro,
                           int entra) {
    vaga.reset();
    EXPECT_EQ(a.vezes, 1);
    EXPECT_FALSE(tomar(outro).has_value()) << outro;
    auto nova = tomar(entra);
    EXPECT_TRUE(nova.has_value()) << entra;
    return nova;
  };
  auto ocupada = tomar(1);
  ASSERT_TRUE(ocupada);
  // 2's client comes back after 150 ms, then stays away; 3, refused after
  // it, is held.
  EXPECT_FALSE(tomar(2).has_value());
  std::this_thread::sleep_for(150ms);
  for (const int n : {2, 3, 3}) EXPECT_FALSE(tomar(n).has_value()) << n;
  // Nobody here is ahead of either; a document not in line is not held.
  EXPECT_EQ(e.atraso_na_fila(doc(2), 0ms), 75ms);
  EXPECT_EQ(e.atraso_na_fila(doc(3), 0ms), 75ms);
  EXPECT_EQ(e.atraso_na_fila(doc(9), 0ms), 0ms);
  EXPECT_EQ(e.aguardar(doc(3), {&acordado::acordar, &a3}), espera::guardada);
  // 3, held, is behind 2: still nobody here ahead of 2.
  EXPECT_EQ(e.atraso_na_fila(doc(2), 0ms), 75ms);
  auto terceiro = liberar(ocupada, a3, 2, 3);
  ASSERT_TRUE(terceiro);

  // 2 is back and held; 4, refused after it, comes back within moments, and
  // with 2 here ahead of it for the one place is not held.
  EXPECT_EQ(e.atraso_na_fila(doc(2), 0ms), 75ms);
  EXPECT_EQ(e.aguardar(doc(2), {&acordado::acordar, &a2}), espera::guardada);
  for (const int n : {4, 4}) EXPECT_FALSE(tomar(n).has_value()) << n;
  EXPECT_EQ(e.atraso_na_fila(doc(4), 0ms), 0ms);
  auto segundo = liberar(terceiro, a2, 4, 2);
  ASSERT_TRUE(segundo);

  // 5's client is away: with 4 taken, the place that frees is anybody's,
  // and a new document takes it at once.
  segundo.reset();
  auto quarto = tomar(4);
  ASSERT_TRUE(quarto);
  EXPECT_FALSE(tomar(5).has_value());
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(tomar(5).has_value());
  quarto.reset();
  EXPECT_EQ(e.guardadas(sp_nfe), 0u);
  EXPECT_TRUE(tomar(6).has_value());
}

// A client that stays away between its attempts is held at the door, unless
// at the front, about as long as the places ahead of it take to free, so
// that it comes back after them; such a hold is no presence, and nothing
// wakes it. A first refusal is held so by the whole line ahead of it.
TEST(chamada_envios, a_recusa_de_quem_volta_tarde_espera_pela_fila) {
  using espera = ch::envios_por_endpoint::espera;
  ch::envios_por_endpoint e(1);
  const auto doc = [](int n) { return ch::documento_de("t" + std::to_string(n), 1); };
  const auto tomar = [&](int n) { return e.tomar(sp_nfe, "https://a:443", doc(n)); };
  acordado a2, a4;
  // Two places given back a second apart: one every half second.
  ASSERT_TRUE(tomar(1).has_value());
  auto v = tomar(1);
  ASSERT_TRUE(v);
  std::this_thread::sleep_for(1s);
  v.reset();
  auto ocupada = tomar(1);
  ASSERT_TRUE(ocupada);
  for (const int n : {2, 3, 4}) EXPECT_FALSE(tomar(n).has_value()) << n;
  std::this_thread::sleep_for(150ms);
  for (const int n : {2, 3}) EXPECT_FALSE(tomar(n).has_value()) << n;
  std::this_thread::sleep_for(1050ms);
  EXPECT_FALSE(tomar(4).has_value());
  // 2, at the front, is held for the next place; 4, away for 1.2 s and with
  // 2 here ahead of it, is held while the places of 2 and 3 free.
  EXPECT_EQ(e.atraso_na_fila(doc(2), 0ms), 75ms);
  EXPECT_EQ(e.aguardar(doc(2), {&acordado::acordar, &a2}), espera::guardada);
  const auto espaco = e.atraso_na_fila(doc(4), 0ms);
  EXPECT_GE(espaco, 950ms);
  EXPECT_LE(espaco, 1050ms);
  EXPECT_EQ(e.aguardar(doc(4), {&acordado::acordar, &a4}), espera::guardada);
  // A first refusal waits for the three in line.
  EXPECT_FALSE(tomar(6).has_value());
  const auto primeira = e.atraso_na_fila(doc(6), 0ms);
  EXPECT_GE(primeira, 1450ms);
  EXPECT_LE(primeira, 1550ms);
  ocupada.reset();
  EXPECT_EQ(a2.vezes, 1);
  auto segundo = tomar(2);
  ASSERT_TRUE(segundo);
  // 3 away and 4 held to come back later: the place is a new document's.
  segundo.reset();
  EXPECT_EQ(a4.vezes, 0);
  EXPECT_TRUE(tomar(9).has_value());
}

// Clients that come back a regular time after each refusal, refused where
// their return would fall between two places freeing, are held so that each
// is back shortly before a place frees, one client per place expected: the
// exchanges that went out together free together, and a client back between
// them would be answered after its hold with nothing.
// The endpoint's one place held 400 ms, then taken again for `doc`: it is
// expected to free as long after it was taken again (`tomada`) as it was
// held (`duracao`, 400 ms and whatever the sleep overran on a busy
// machine), and as often after that.
std::optional<ch::envios_por_endpoint::vaga> vaga_de_400ms(ch::envios_por_endpoint& e, ch::documento doc,
                                                           std::chrono::steady_clock::time_point& tomada,
                                                           std::chrono::steady_clock::duration& duracao) {
  const auto inicio = std::chrono::steady_clock::now();
  auto v = e.tomar(sp_nfe, "https://a:443", doc);
  if (!v) return std::nullopt;
  std::this_thread::sleep_for(400ms);
  v.reset();
  tomada = std::chrono::steady_clock::now();
  duracao = tomada - inicio;
  return e.tomar(sp_nfe, "https://a:443", doc);
}

TEST(chamada_envios, quem_volta_com_regularidade_volta_pouco_antes_de_uma_vaga) {
  using relogio = std::chrono::steady_clock;
  ch::envios_por_endpoint e(1);
  const auto doc = [](int n) { return ch::documento_de("r" + std::to_string(n), 1); };
  const auto tomar = [&](int n) { return e.tomar(sp_nfe, "https://a:443", doc(n)); };
  relogio::time_point tomada;
  relogio::duration duracao{};
  auto ocupada = vaga_de_400ms(e, doc(1), tomada, duracao);
  ASSERT_TRUE(ocupada);
  // 2 and 3 come back 300 ms after their first refusal, 100 ms before the
  // place frees: back at once again, they would find it taken once more.
  // Their time away is what the door sees, however long the sleep took.
  std::map<int, relogio::time_point> recusada;
  for (const int n : {2, 3}) {
    EXPECT_FALSE(tomar(n).has_value()) << n;
    recusada[n] = relogio::now();
  }
  std::this_thread::sleep_for(300ms);
  std::map<int, relogio::duration> fora;
  for (const int n : {2, 3}) {
    fora[n] = relogio::now() - recusada[n];
    EXPECT_FALSE(tomar(n).has_value()) << n;
  }
  // 2 is back about 25 ms before the place frees the second time; 3 before
  // the third, the second being 2's. Seen from before and after the call,
  // so that a thread put off between the two does not count.
  const auto espaco_para = [&](int n, int vagas) {
    const auto livre = tomada + vagas * duracao;
    const auto antes = relogio::now();
    const auto espaco = e.atraso_na_fila(doc(n), 0ms);
    const auto depois = relogio::now();
    const auto ms = [](relogio::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d); };
    EXPECT_GE(ms(livre - (antes + espaco + fora[n])), 10ms) << n << ": " << espaco.count();
    EXPECT_LE(ms(livre - (depois + espaco + fora[n])), 40ms) << n << ": " << espaco.count();
  };
  espaco_para(2, 2);
  espaco_para(3, 3);
  // Nothing wakes such a hold: the place that frees is not kept for them.
  acordado a2;
  EXPECT_EQ(e.aguardar(doc(2), {&acordado::acordar, &a2}), ch::envios_por_endpoint::espera::guardada);
  ocupada.reset();
  EXPECT_EQ(a2.vezes, 0);
  EXPECT_TRUE(tomar(9).has_value());
}

// A client that comes back a regular time after each refusal, back shortly
// before a place frees, is held for it; the hold goes on past the short
// one, so that the client, answered after the place came too late for it,
// is back shortly before the next place instead of into the lull before
// it, and nothing wakes it meanwhile: that late place goes to whoever comes.
TEST(chamada_envios, quem_volta_com_regularidade_e_perde_a_vaga_volta_antes_da_seguinte) {
  using relogio = std::chrono::steady_clock;
  const auto ms = [](relogio::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d); };
  struct caso {
    const char* nome;
    // When the place frees, after the hold began.
    std::chrono::milliseconds libera_apos;
    bool acordado;
  };
  for (const caso k : {caso{"frees during the short hold", 0ms, true}, caso{"frees past it", 150ms, false}}) {
    SCOPED_TRACE(k.nome);
    ch::envios_por_endpoint e(1);
    const auto doc = [](int n) { return ch::documento_de("p" + std::to_string(n), 1); };
    const auto tomar = [&](int n) { return e.tomar(sp_nfe, "https://a:443", doc(n)); };
    relogio::time_point tomada;
    relogio::duration duracao{};
    auto ocupada = vaga_de_400ms(e, doc(1), tomada, duracao);
    ASSERT_TRUE(ocupada);
    // 2 is refused, and back 300 ms later, 50 ms before the place frees
    // (its time away as the door sees it, however late the thread woke).
    std::this_thread::sleep_until(tomada + 50ms);
    EXPECT_FALSE(tomar(2).has_value());
    const auto recusada = relogio::now();
    std::this_thread::sleep_until(tomada + 350ms);
    const auto fora = relogio::now() - recusada;
    EXPECT_FALSE(tomar(2).has_value());
    const auto antes = relogio::now();
    const auto espera = e.atraso_na_fila(doc(2), 0ms);
    const auto depois = relogio::now();
    // Held 75 ms for the place, then as long again as makes it back about
    // 25 ms before the place frees the time after.
    const auto livre = tomada + 2 * duracao;
    EXPECT_GT(espera, 75ms);
    EXPECT_GE(ms(livre - (antes + espera + fora)), 10ms) << espera.count();
    EXPECT_LE(ms(livre - (depois + espera + fora)), 40ms) << espera.count();
    acordado a2;
    EXPECT_EQ(e.aguardar(doc(2), {&acordado::acordar, &a2}), ch::envios_por_endpoint::espera::guardada);
    std::this_thread::sleep_for(k.libera_apos);
    ocupada.reset();
    EXPECT_EQ(a2.vezes, k.acordado ? 1 : 0);
    // The place is 2's when it was woken, anybody's otherwise.
    const auto nove = tomar(9);
    EXPECT_EQ(nove.has_value(), !k.acordado);
    EXPECT_EQ(tomar(2).has_value(), k.acordado);
  }
}

// The line goes about as fast as its documents came: a held refusal of a
// document due after the pace waits the whole pace, one due sooner is
// answered shortly before its turn, and one at its turn or past it (first
// refused close after the document last given a place) is held only
// briefly, since a call woken for its turn has its hold in its time. Before
// the line has served anybody, and for a document not in it, the pace holds.
TEST(chamada_envios, a_recusa_retida_volta_pouco_antes_da_vez) {
  ch::envios_por_endpoint e(1);
  const auto doc = [](int n) { return ch::documento_de("v" + std::to_string(n), 1); };
  auto ocupada = e.tomar(sp_nfe, "https://a:443", doc(1));
  ASSERT_TRUE(ocupada);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(2)).has_value());
  EXPECT_EQ(e.atraso_na_fila(doc(2), 400ms), 400ms);
  ocupada.reset();
  std::this_thread::sleep_for(400ms);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(e.tomar(sp_nfe, "https://a:443", doc(3)).has_value());
  // 3 was first refused 400 ms or more after 2, the one given the place.
  const auto atraso = e.atraso_na_fila(doc(3), 2000ms);
  EXPECT_GE(atraso, 150ms);
  EXPECT_LT(atraso, 2000ms);
  EXPECT_EQ(e.atraso_na_fila(doc(3), 100ms), 100ms);
  EXPECT_EQ(e.atraso_na_fila(doc(2), 400ms), 75ms);
  EXPECT_EQ(e.atraso_na_fila(doc(2), 40ms), 40ms);
  EXPECT_EQ(e.atraso_na_fila(doc(9), 400ms), 400ms);
}

class cliente_fixo final : public ch::cliente {
 public:
  explicit cliente_fixo(bool aguardando) : aguardando_(aguardando) {}
  bool aguardando() const noexcept override { return aguardando_.load(); }
  void desistir() { aguardando_ = false; }

 private:
  std::atomic<bool> aguardando_;
};

bool recusa(const stack& s, int codigo) {
  return s.failed() && s.get_category() == tovra::app::status::chamada_result_category::instance() &&
         s.get_value() == codigo;
}

// The check before each exchange, with the server's shared bound set to 1.
class chamada_troca : public testing::Test {
 protected:
  void SetUp() override {
    anterior_ = ch::envios_chamadas().maximo();
    anterior_todos_ = ch::envios_chamadas().maximo_todos();
    ch::envios_chamadas().definir_maximo(1);
  }
  void TearDown() override {
    ch::envios_chamadas().definir_maximo(anterior_);
    ch::envios_chamadas().definir_maximo_todos(anterior_todos_);
  }

  static std::size_t em_andamento(const ch::ponto_envio& p) { return ch::envios_chamadas().em_andamento(p); }

  // SP and AM served at one host, AM under a prefix of its own.
  static constexpr const char* url = "https://sefaz.teste:8443/ws/NFeAutorizacao4.asmx";
  static constexpr const char* url_am = "https://sefaz.teste:8443/AM/ws/NFeAutorizacao4.asmx";
  static constexpr const char* origem = "https://sefaz.teste:8443";

  static void recusa_nomeia_o_endereco(const stack& s) {
    ASSERT_TRUE(recusa(s, 2));
    const std::string texto = tovra::app::status::texto_para_cliente(s.current());
    EXPECT_EQ(texto,
              "O web service da receita atingiu o limite de envios em andamento; nada foi enviado "
              "(https://sefaz.teste:8443)");
  }

 private:
  std::size_t anterior_ = 0;
  std::size_t anterior_todos_ = 0;
};

TEST_F(chamada_troca, cliente_que_desistiu_nada_envia_antes_da_primeira_troca) {
  cliente_fixo cliente(false);
  const ch::escopo escopo(cliente);
  stack s;
  troca_vigiada troca;
  EXPECT_FALSE(ch::antes_da_troca(url, troca, s));
  EXPECT_TRUE(recusa(s, 3));
  EXPECT_EQ(troca.retido, nullptr);
  EXPECT_EQ(em_andamento(std::string(origem)), 0u);
  stack r;
  EXPECT_FALSE(ch::reservar(sp_nfe, url, r).has_value());
  EXPECT_TRUE(recusa(r, 3));
  EXPECT_EQ(em_andamento(sp_nfe), 0u);
}

// Once a byte of an exchange went out the call stores what the authority
// says: its next exchanges go whatever the client does, and its waits are
// no longer the client's.
TEST_F(chamada_troca, depois_da_primeira_troca_o_cliente_nao_a_interrompe) {
  cliente_fixo cliente(true);
  const ch::escopo escopo(cliente, std::chrono::system_clock::now() + 60s);
  stack s;
  {
    troca_vigiada troca;
    ASSERT_TRUE(ch::antes_da_troca(url, troca, s));
    EXPECT_EQ(em_andamento(std::string(origem)), 1u);
    ASSERT_TRUE(troca.enviado);
    troca.enviado();
  }
  EXPECT_EQ(em_andamento(std::string(origem)), 0u);
  EXPECT_FALSE(ch::prazo_do_cliente().has_value());
  cliente.desistir();
  troca_vigiada segunda;
  EXPECT_TRUE(ch::antes_da_troca(url, segunda, s));
  EXPECT_TRUE(segunda.envio_anterior);
  EXPECT_FALSE(segunda.prazo_conexao.has_value());
  EXPECT_TRUE(!segunda.pode_enviar || segunda.pode_enviar(s));
  EXPECT_FALSE(s.failed());
}

// An exchange let go counts as made only from its first byte: until then the
// connection ends at the client's deadline, the client is asked again right
// before the request goes out (a client gone then is refused, nothing sent,
// and the call still has sent nothing), and the call's waits stay the
// client's but for a write it owes.
TEST_F(chamada_troca, troca_sem_nenhum_byte_enviado_nao_conta_como_feita) {
  cliente_fixo cliente(true);
  const auto prazo = std::chrono::system_clock::now() + 60s;
  const ch::escopo escopo(cliente, prazo);
  stack s;
  troca_vigiada troca;
  ASSERT_TRUE(ch::antes_da_troca(url, troca, s));
  EXPECT_FALSE(ch::envio_feito());
  EXPECT_FALSE(troca.envio_anterior);
  ASSERT_TRUE(troca.prazo_conexao.has_value());
  EXPECT_EQ(troca.prazo_conexao, ch::prazo_do_cliente());
  ASSERT_TRUE(troca.pode_enviar);
  EXPECT_TRUE(troca.pode_enviar(s));
  cliente.desistir();
  stack p;
  EXPECT_FALSE(troca.pode_enviar(p));
  EXPECT_TRUE(recusa(p, 3));
  EXPECT_FALSE(ch::envio_feito());
  ASSERT_TRUE(ch::prazo_do_cliente().has_value());
  {
    const ch::gravacao_devida devida;
    EXPECT_FALSE(ch::prazo_do_cliente().has_value());
    EXPECT_FALSE(ch::prazo_de_espera(5s).enquanto_cliente_aguarda);
  }
  EXPECT_TRUE(ch::prazo_do_cliente().has_value());
  // Another exchange of the call is refused at once.
  stack outra;
  troca_vigiada segunda;
  EXPECT_FALSE(ch::antes_da_troca(url, segunda, outra));
  EXPECT_TRUE(recusa(outra, 3));
}

// A place reserved before the call stores anything is the one its exchanges
// use, wherever their addresses lie (a receipt query at another host): no
// second place, no refusal for the client from then on; another call finds
// the endpoint full and is refused naming the web service's address.
TEST_F(chamada_troca, reserva_e_o_lugar_das_trocas_e_o_endpoint_cheio_recusa_as_outras) {
  cliente_fixo cliente(true);
  {
    const ch::escopo escopo(cliente);
    stack s;
    auto reserva = ch::reservar(sp_nfe, url, s);
    ASSERT_TRUE(reserva.has_value()) << s.get_message();
    EXPECT_EQ(reserva->destino(), sp_nfe);
    // The same endpoint again: the place held already.
    auto de_novo = ch::reservar(sp_nfe, "https://SEFAZ.teste:8443/ws/NFeRetAutorizacao4.asmx", s);
    ASSERT_TRUE(de_novo.has_value());
    EXPECT_EQ(em_andamento(sp_nfe), 1u);
    cliente.desistir();
    for (const char* endereco : {url, "https://recibo.teste/ws/NFeRetAutorizacao4.asmx"}) {
      troca_vigiada troca;
      EXPECT_TRUE(ch::antes_da_troca(endereco, troca, s)) << endereco;
      EXPECT_EQ(troca.retido, nullptr);
    }
    EXPECT_EQ(em_andamento(sp_nfe), 1u);
    EXPECT_EQ(em_andamento(std::string("https://recibo.teste:443")), 0u);
    EXPECT_FALSE(s.failed());

    std::thread outra([] {
      stack t;
      EXPECT_FALSE(ch::reservar(sp_nfe, url, t).has_value());
      recusa_nomeia_o_endereco(t);
    });
    outra.join();
  }
  EXPECT_EQ(em_andamento(sp_nfe), 0u);
}

// Two states served at one host: AM's calls filling AM's bound leave SP's
// whole, and each refusal names the address it would have gone to.
TEST_F(chamada_troca, dois_estados_no_mesmo_endereco_tem_limites_separados) {
  stack s;
  auto am = ch::reservar(am_nfe, url_am, s);
  ASSERT_TRUE(am.has_value()) << s.get_message();
  std::thread outras([] {
    stack t;
    EXPECT_FALSE(ch::reservar(am_nfe, url_am, t).has_value());
    recusa_nomeia_o_endereco(t);
    stack u;
    auto sp = ch::reservar(sp_nfe, url, u);
    EXPECT_TRUE(sp.has_value()) << u.get_message();
    EXPECT_EQ(em_andamento(sp_nfe), 1u);
  });
  outras.join();
  EXPECT_EQ(em_andamento(am_nfe), 1u);
  EXPECT_EQ(em_andamento(sp_nfe), 0u);
}

// With the exchanges of all endpoints together at their bound, a
// reservation at an endpoint with room, and an exchange no operation
// reserved, are refused saying so, with the bound and without an address.
TEST_F(chamada_troca, todos_os_envios_no_limite_recusam_sem_nomear_o_endpoint) {
  ch::envios_chamadas().definir_maximo_todos(1);
  stack s;
  auto am = ch::reservar(am_nfe, url_am, s);
  ASSERT_TRUE(am.has_value()) << s.get_message();
  std::thread outras([] {
    stack t;
    EXPECT_FALSE(ch::reservar(sp_nfe, url, t).has_value());
    stack u;
    troca_vigiada troca;
    EXPECT_FALSE(ch::antes_da_troca("https://outro.teste/ws", troca, u));
    for (const stack* r : {&t, &u}) {
      ASSERT_TRUE(recusa(*r, 5));
      EXPECT_EQ(tovra::app::status::texto_para_cliente(r->current()),
                "O servidor atingiu o limite de envios em andamento à receita; nada foi enviado");
      EXPECT_TRUE(tovra::app::status::recusa_por_limite(*r));
    }
  });
  outras.join();
  EXPECT_EQ(em_andamento(sp_nfe), 0u);
  EXPECT_EQ(ch::envios_chamadas().em_andamento(), 1u);
}

// The refusals for a bound are the calls', an endpoint's, all endpoints'
// together and a call no thread could be made for; a client that has gone,
// a stop, or a failure of another kind is none.
TEST(chamada_recusa, recusas_por_limite) {
  namespace res = velk::core::v6::result;
  using chamada = tovra::app::status::chamada_result_category;
  stack calls, endpoint, todos, sem_thread, ausente, parando, outra;
  res::push<chamada, 1>(calls, 1000u);
  res::push<chamada, 2>(endpoint, "https://a:443", 250u);
  res::push<chamada, 5>(todos, 900u);
  res::push<chamada, 6>(sem_thread);
  res::push<chamada, 3>(ausente);
  res::push<chamada, 4>(parando);
  res::push<tovra::app::status::geral_result_category, 1>(outra, "x", "y");
  const struct {
    const stack* s;
    bool esperado;
  } casos[] = {{&calls, true},    {&endpoint, true}, {&todos, true}, {&sem_thread, true},
               {&ausente, false}, {&parando, false}, {&outra, false}};
  for (const auto& c : casos) EXPECT_EQ(tovra::app::status::recusa_por_limite(*c.s), c.esperado);
  EXPECT_FALSE(tovra::app::status::recusa_por_limite(stack()));
}

// Whether a wait ends within `d` from now, give or take a little.
bool termina_em(const ch::espera& e, std::chrono::milliseconds d) {
  const auto agora = std::chrono::steady_clock::now();
  return e.fim <= agora + d && e.fim > agora + d - 100ms;
}

// Work of the server's own (no front end's call on the thread) has no
// client to wait for, nor a deadline: its waits keep their own bound.
TEST_F(chamada_troca, sem_chamada_de_cliente_so_o_limite_conta) {
  EXPECT_TRUE(ch::cliente_aguardando());
  const auto espera = ch::prazo_de_espera(5s);
  EXPECT_TRUE(termina_em(espera, 5s));
  EXPECT_FALSE(espera.enquanto_cliente_aguarda);
  stack s;
  troca_vigiada troca;
  EXPECT_TRUE(ch::antes_da_troca(url, troca, s));
  EXPECT_EQ(em_andamento(std::string(origem)), 1u);
  EXPECT_FALSE(troca.prazo_conexao.has_value());
  EXPECT_TRUE(!troca.pode_enviar || troca.pode_enviar(s));
}

// The client's deadline is the call's: past it the client no longer waits
// and nothing is sent. Until the first exchange the call waits for what it
// needs as long as its client waits: until its deadline, or without one for
// the NF-e time-out, and while the client is there; after the exchange it
// waits the NF-e time-out whatever its client does, and goes on to store
// the answer.
TEST_F(chamada_troca, o_prazo_do_cliente_e_o_da_chamada) {
  const auto timeout_anterior = tovra::app::obter_timeout_receita_nfe();
  tovra::app::definir_timeout_receita_nfe(1500);
  cliente_fixo cliente(true);
  const auto prazo = std::chrono::system_clock::now() + 200ms;
  {
    const ch::escopo escopo(cliente, prazo);
    EXPECT_TRUE(ch::cliente_aguardando());
    const auto espera = ch::prazo_de_espera(5s);
    EXPECT_TRUE(termina_em(espera, 200ms));
    EXPECT_TRUE(espera.enquanto_cliente_aguarda);
    {
      // A call inside another keeps its own deadline and gives the outer one back.
      const ch::escopo dentro(cliente);
      const auto sem_prazo = ch::prazo_de_espera(5s);
      EXPECT_TRUE(termina_em(sem_prazo, 1500ms));
      EXPECT_TRUE(sem_prazo.enquanto_cliente_aguarda);
    }
    EXPECT_EQ(ch::prazo_de_espera(5s).fim, espera.fim);
    std::this_thread::sleep_until(prazo + 10ms);
    EXPECT_FALSE(ch::cliente_aguardando());
    stack s;
    EXPECT_FALSE(ch::reservar(sp_nfe, url, s).has_value());
    EXPECT_TRUE(recusa(s, 3));
  }
  {
    const ch::escopo escopo(cliente, std::chrono::system_clock::now() + 100ms);
    stack s;
    troca_vigiada troca;
    ASSERT_TRUE(ch::antes_da_troca(url, troca, s));
    troca.enviado();
    EXPECT_FALSE(ch::prazo_do_cliente().has_value());
    const auto depois = ch::prazo_de_espera(5s);
    EXPECT_TRUE(termina_em(depois, 1500ms));
    EXPECT_FALSE(depois.enquanto_cliente_aguarda);
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(ch::reservar(sp_nfe, url, s).has_value());
  }
  {
    // Without an NF-e time-out a call without deadline keeps the caller's bound.
    tovra::app::definir_timeout_receita_nfe(0);
    const ch::escopo escopo(cliente);
    EXPECT_TRUE(termina_em(ch::prazo_de_espera(5s), 5s));
  }
  tovra::app::definir_timeout_receita_nfe(timeout_anterior);
  EXPECT_TRUE(ch::cliente_aguardando());
}

}  // namespace

namespace {

// The refusals' pace: none through saturated windows shorter than a second
// (a burst), nor while the processors are busy short of saturation; then
// the delay doubles from 25 ms while they stay saturated, up to 400 ms,
// holds while they are busy, and comes down slowly once they have room.
TEST(ritmo_recusas, atraso_segue_a_ocupacao_dos_processadores) {
  struct janelas {
    double ocupada;
    int quantas;
    std::chrono::milliseconds atraso;
  };
  const janelas passos[] = {
      {1.0, 8, 0ms},   {0.95, 1, 0ms},  {0.9, 1, 0ms},    {1.0, 9, 0ms},    {1.0, 1, 25ms},
      {0.96, 1, 50ms}, {1.0, 1, 100ms}, {1.0, 1, 200ms},  {0.85, 1, 200ms}, {0.94, 1, 200ms},
      {0.5, 1, 175ms}, {0.7, 1, 154ms}, {0.97, 1, 308ms}, {1.0, 2, 400ms},
  };
  ch::ritmo r;
  for (std::size_t i = 0; i < std::size(passos); ++i) {
    SCOPED_TRACE(i);
    for (int j = 0; j < passos[i].quantas; ++j) EXPECT_EQ(r.apos_janela(passos[i].ocupada), passos[i].atraso);
  }
  // From the longest delay to none takes some seconds of room.
  int janelas_ate_zero = 0;
  while (r.atraso() > 0ms && janelas_ate_zero < 100) {
    (void)r.apos_janela(0.1);
    ++janelas_ate_zero;
  }
  EXPECT_EQ(r.atraso(), 0ms);
  EXPECT_GT(janelas_ate_zero, 10);
  EXPECT_LT(janelas_ate_zero, 40);
}

// Threads that wait for a processor longer than they run make a window
// saturated however idle the processors look (the host's other programs
// taking them in bursts); waits shorter than that leave it to the
// processors' time.
TEST(ritmo_recusas, espera_por_processador_conta_como_saturacao) {
  struct janelas {
    double ocupada;
    double espera;
    int quantas;
    std::chrono::milliseconds atraso;
  };
  const janelas passos[] = {
      {0.5, 0.9, 10, 0ms},  {0.5, 1.0, 9, 0ms},   {0.3, 2.5, 1, 25ms},  {0.6, 1.2, 1, 50ms},  {0.7, 0.8, 1, 40ms},
      {0.85, 0.5, 1, 40ms}, {0.96, 0.0, 1, 80ms}, {0.4, 3.0, 1, 160ms}, {0.2, 1.5, 1, 320ms},
  };
  ch::ritmo r;
  for (std::size_t i = 0; i < std::size(passos); ++i) {
    SCOPED_TRACE(i);
    for (int j = 0; j < passos[i].quantas; ++j)
      EXPECT_EQ(r.apos_janela(passos[i].ocupada, passos[i].espera), passos[i].atraso);
  }
}

// A refusal's delay is spread evenly over half to one and a half times the
// pace, so that clients refused together do not all call again together.
TEST(ritmo_recusas, atraso_espalhado_em_torno_do_ritmo) {
  std::uint64_t semente = 12345;
  EXPECT_EQ(ch::espalhar(0ms, semente), 0ms);
  for (const auto ritmo : {25ms, 400ms}) {
    SCOPED_TRACE(ritmo.count());
    std::chrono::milliseconds menor = ritmo * 2;
    std::chrono::milliseconds maior{0};
    double soma = 0;
    constexpr int vezes = 4000;
    for (int i = 0; i < vezes; ++i) {
      const auto a = ch::espalhar(ritmo, semente);
      menor = std::min(menor, a);
      maior = std::max(maior, a);
      soma += static_cast<double>(a.count());
    }
    EXPECT_EQ(menor, ritmo / 2);
    EXPECT_EQ(maior, ritmo / 2 + ritmo);
    EXPECT_NEAR(soma / vezes, static_cast<double>(ritmo.count()), static_cast<double>(ritmo.count()) * 0.05);
  }
}

// The processors' times are those of the processors the process may use,
// idle with waits for the disk, the guests' time counted once; a processor
// missing from the text, or a line that does not read, reads nothing.
TEST(ritmo_recusas, tempos_dos_processadores_que_o_processo_usa) {
  const std::string texto =
      "cpu  100 0 100 800 0 0 0 0 0 0\n"
      "cpu0 10 1 10 70 5 1 2 1 7 0\n"
      "cpu1 20 0 20 50 10 0 0 0 0 0\n"
      "cpu12 1 1 1 1 1 1 1 1 0 0\n"
      "intr 12345 0 0\n";
  ch::tempos_processadores t;
  ASSERT_TRUE(ch::ler_tempos(texto, {0, 1}, t));
  EXPECT_EQ(t.ocioso, 75u + 60u);
  EXPECT_EQ(t.total, 100u + 100u);
  ASSERT_TRUE(ch::ler_tempos(texto, {12}, t));
  EXPECT_EQ(t.total, 8u);
  EXPECT_FALSE(ch::ler_tempos(texto, {0, 2}, t));
  EXPECT_FALSE(ch::ler_tempos("cpu0 10 1 x\n", {0}, t));
  EXPECT_FALSE(ch::ler_tempos("", {0}, t));
}

// A thread's times on a processor and waiting for one are the first two
// fields of its schedstat text; anything else reads nothing.
TEST(ritmo_recusas, tempos_da_thread) {
  struct caso {
    const char* texto;
    bool le;
    std::int64_t execucao, espera;
  };
  const caso casos[] = {
      {"123456789 98765 42\n", true, 123456789, 98765},
      {"0 113983 1\n", true, 0, 113983},
      {"5 7", true, 5, 7},
      {"5\n", false, 0, 0},
      {"5  7 1\n", false, 0, 0},
      {"x 7 1\n", false, 0, 0},
      {"5 7x 1\n", false, 0, 0},
      {"-5 7 1\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    std::int64_t execucao = -1, espera = -1;
    ASSERT_EQ(ch::ler_tempos_da_thread(c.texto, execucao, espera), c.le);
    if (!c.le) continue;
    EXPECT_EQ(execucao, c.execucao);
    EXPECT_EQ(espera, c.espera);
  }
}

}  // namespace
