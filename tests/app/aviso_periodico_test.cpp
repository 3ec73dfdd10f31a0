// The summary lines of refusals that come by the thousand: a window's count
// is written once the window is over, by the writer of due summaries when no
// refusal comes after it, and at the writer's stop; none is lost or counted
// twice between the refusals and the writer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "app/chamada/aviso_periodico.h"
#include "app/chamada/envios.h"
#include "app/chamada/trabalhadores.h"
#include "app/log/categorias.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"
#include "velk/log/logger.h"

namespace {

namespace ch = tovra::app::chamada;
namespace vlog = velk::log::v6;
using namespace std::chrono_literals;
using relogio = std::chrono::steady_clock;

struct recusa_teste {
  std::string nome;
  void escrever(std::size_t contadas) const {
    vlog::warning(tovra::app::log::categoria::dfe_serverservice, "Recusa de teste")
            .add_argument("nome", nome)
            .add_argument("recusadas", std::to_string(contadas))
        << vlog::flush;
  }
};

// The value of the field `campo` in each line whose message starts with
// `mensagem` and, given `nome`, whose field "nome" is it.
std::vector<std::size_t> contagens(const std::string& mensagem, const std::string& campo,
                                   const std::string& nome = {}) {
  std::vector<std::size_t> out;
  for (const auto& r : vlog::capturing::get_records()) {
    if (r.message.rfind(mensagem, 0) != 0) continue;
    bool deste = nome.empty();
    std::size_t contadas = 0;
    for (const auto& f : r.fields) {
      if (f.name == "nome") deste = f.value == nome;
      if (f.name == campo) contadas = std::stoul(f.value);
    }
    if (deste) out.push_back(contadas);
  }
  return out;
}

std::vector<std::size_t> de_teste(const std::string& nome) { return contagens("Recusa de teste", "recusadas", nome); }

template <class Condicao>
bool esperar(Condicao condicao, relogio::duration limite = 10s) {
  const auto fim = relogio::now() + limite;
  while (!condicao() && relogio::now() < fim) std::this_thread::sleep_for(5ms);
  return condicao();
}

class aviso_periodico : public ::testing::Test {
 protected:
  void SetUp() override {
    velk::core::v6::result::stack s;
    vlog::set_backend(vlog::backend::capturing, true, s);
    vlog::capturing::clear();
    ch::iniciar_avisos_periodicos();
  }
  void TearDown() override {
    ch::parar_avisos_periodicos();
    velk::core::v6::result::stack s;
    vlog::set_backend(vlog::backend::capturing, false, s);
  }
};

// A burst and then nothing: the first refusal's line at once, the rest of
// the window's count once it is over, with no refusal after it; then a
// refusal in the window the writer's line began, written at its end too.
TEST_F(aviso_periodico, a_conta_da_janela_sai_no_fim_dela_sem_outra_recusa) {
  constexpr auto pausa = 500ms;
  ch::aviso_periodico<recusa_teste> aviso(pausa);
  const auto inicio = relogio::now();
  for (int i = 0; i < 50; ++i) aviso.contar({"rajada"});
  ASSERT_FALSE(de_teste("rajada").empty());
  EXPECT_EQ(de_teste("rajada").front(), 1u);
  const auto soma = [] {
    const auto c = de_teste("rajada");
    return std::accumulate(c.begin(), c.end(), std::size_t{0});
  };
  ASSERT_TRUE(esperar([&] { return soma() == 50; })) << de_teste("rajada").size();
  // Not before the window's end.
  EXPECT_GE(relogio::now() - inicio, pausa);
  const auto linhas = de_teste("rajada").size();
  EXPECT_GE(linhas, 2u);

  aviso.contar({"rajada"});
  ASSERT_TRUE(esperar([&] { return soma() == 51; }));
  EXPECT_EQ(de_teste("rajada").size(), linhas + 1);
}

// The stop writes what is still counted, however far the window's end is;
// a summary that goes away writes its own.
TEST_F(aviso_periodico, a_parada_escreve_o_que_falta) {
  auto aviso = std::make_unique<ch::aviso_periodico<recusa_teste>>(1h);
  ch::aviso_periodico<recusa_teste> outro(1h);
  for (int i = 0; i < 7; ++i) aviso->contar({"parada"});
  for (int i = 0; i < 3; ++i) outro.contar({"outro"});
  EXPECT_EQ(de_teste("parada"), (std::vector<std::size_t>{1}));
  ch::parar_avisos_periodicos();
  EXPECT_EQ(de_teste("parada"), (std::vector<std::size_t>{1, 6}));
  EXPECT_EQ(de_teste("outro"), (std::vector<std::size_t>{1, 2}));
  // Stopped, a count waits for the refusal after its window, or its
  // summary's end.
  aviso->contar({"parada"});
  EXPECT_EQ(de_teste("parada").size(), 2u);
  aviso.reset();
  EXPECT_EQ(de_teste("parada"), (std::vector<std::size_t>{1, 6, 1}));
}

// Refusals from several threads into summaries of short windows, which go
// away while the writer may be writing them: each summary's lines add up to
// its refusals, neither lost nor counted twice.
TEST_F(aviso_periodico, nenhuma_recusa_perdida_nem_contada_duas_vezes) {
  constexpr int resumos = 4, threads = 4, por_thread = 20000;
  {
    std::vector<std::unique_ptr<ch::aviso_periodico<recusa_teste>>> avisos;
    for (int i = 0; i < resumos; ++i)
      avisos.push_back(std::make_unique<ch::aviso_periodico<recusa_teste>>(std::chrono::milliseconds(1 + 2 * i)));
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
      ts.emplace_back([&, t] {
        for (int i = 0; i < por_thread; ++i) {
          const int r = (i + t) % resumos;
          avisos[r]->contar({"r" + std::to_string(r)});
          if (i % 1000 == 0) std::this_thread::sleep_for(1ms);
        }
      });
    for (auto& t : ts) t.join();
  }
  for (int r = 0; r < resumos; ++r) {
    const auto c = de_teste("r" + std::to_string(r));
    EXPECT_EQ(std::accumulate(c.begin(), c.end(), std::size_t{0}), std::size_t{threads * por_thread / resumos}) << r;
    EXPECT_GT(c.size(), 1u) << r;
  }
}

// The server's own summaries go through it: the refusals of the calls' bound
// and of an endpoint's, counted past their first line, are written at the
// stop.
TEST_F(aviso_periodico, os_limites_das_chamadas_e_dos_envios_usam_o_escritor) {
  std::atomic<bool> soltar{false};
  ch::trabalhadores t(1, 10s);
  // Let go before the workers stop, whatever fails first.
  struct liberar {
    std::atomic<bool>& soltar;
    ~liberar() { soltar = true; }
  } liberado{soltar};
  ASSERT_EQ(t.submeter([&] {
    while (!soltar) std::this_thread::sleep_for(1ms);
  }),
            ch::trabalhadores::resultado::aceita);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.submeter([] {}), ch::trabalhadores::resultado::limite);

  ch::envios_por_endpoint e(1);
  const ch::endpoint sp{velk::erp::v10::estado::sp, velk::erp::v10::erfb::modelo::nfe,
                        velk::erp::v10::erfb::ambiente::homologacao,
                        velk::erp::v10::erfb::nfe::servidor_emissao::proprio};
  auto tomado = e.tomar(sp, "https://sp:443");
  ASSERT_TRUE(tomado.has_value());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(e.tomar(sp, "https://sp:443").has_value());

  const auto chamadas = [] { return contagens("Limite de 1 chamadas em andamento", "chamadas_recusadas"); };
  const auto envios = [] { return contagens("Limite de 1 envios em andamento atingido", "envios_recusados"); };
  EXPECT_EQ(chamadas(), (std::vector<std::size_t>{1}));
  EXPECT_EQ(envios(), (std::vector<std::size_t>{1}));
  ch::parar_avisos_periodicos();
  EXPECT_EQ(chamadas(), (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(envios(), (std::vector<std::size_t>{1, 3}));
}

}  // namespace
