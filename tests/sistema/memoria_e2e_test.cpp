// The real program under an address-space limit: through the current gRPC
// API and kanten, hundreds of calls held at a silent SEFAZ fit in 3 GB; through
// kanten, a limit too tight for a burst's threads refuses the calls it has
// no room for. Every call is answered, authorised or refused (no thread or
// no connection for it) with nothing of it sent; the server serves on and
// stops in order.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cliente_e2e.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "muitas_chamadas.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

namespace tovra::test::sistema {
namespace {

namespace pd = kanten::pedidos;
using DOCe = tovra::grpc::service::DOCe::Stub;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;

constexpr const char* sem_thread =
    "O servidor não conseguiu criar uma thread para a chamada; tente novamente em instantes";
constexpr const char* nada_enviado = "Falha na comunicação com o web service da receita; nada foi enviado";
// The server's own failures for want of memory, as each part words them (a
// text and what may follow it): reading the XML, the work's internal
// failure on either front end, the database client's and session's, the
// exchange's.
constexpr const char* falhas_por_memoria[] = {
    "O servidor não teve memória para ler ou escrever o XML; tente novamente em instantes",
    "Ocorreu um erro interno",
    "Falha interna ao processar a requisição",
    "Memoria insuficiente",
    "Falha ao conectar-se ao banco de dados",
    "Falha na comunicação com o web service da receita",
};

enum class frente { grpc, kanten };

// The server's bound of an exchange here: past the two minutes a test may
// hold its burst at the double while the last calls of a loaded machine
// connect, so that no call held that long times out at the server.
constexpr int tempo_limite_envio_ms = 240000;
// How long a client waits for its answer: longer than the server's own
// bound of an exchange, so that a call the server gives up on is answered
// before its client gives up.
constexpr std::chrono::seconds espera_resposta{300};

// What the client of one NFC-e authorisation saw: the authority's status,
// or the refusal's text (the status's message, the kanten error list's).
struct desfecho {
  bool respondida = false;
  // Kanten: the server closed the connection instead of its handshake.
  bool fechada = false;
  int codigo_status = 0;
  std::string recusa;
  ::grpc::StatusCode status = ::grpc::StatusCode::OK;
};

std::string chave(frente f, std::uint32_t numero) {
  if (f == frente::kanten) return pd::chave(pedidos::cnpj_mundo, modelo::nfce, numero).to_string();
  return pedidos::chave_de(modelo::nfce, numero);
}

// Authorisations of NFC-e `primeiro` onwards, each on a thread and a
// stream (gRPC, one channel) or a connection (kanten) of its own. The kanten
// connections are made one after another, each sending at once, so that
// none waits idle for the others (the server would close it); one the
// server closed before its handshake is a call refused at once.
class rajada {
 public:
  rajada(frente f, const servidor_tovra& servidor, std::uint32_t primeiro, int total)
      : desfechos_(static_cast<std::size_t>(total)) {
    std::shared_ptr<DOCe> stub;
    if (f == frente::grpc) stub = std::make_shared<DOCe>(tovra::test::grpc::canal(servidor.porta_grpc()));
    clientes_.reserve(static_cast<std::size_t>(total));
    for (int i = 0; i < total && !testing::Test::HasFatalFailure(); ++i) {
      const auto indice = static_cast<std::size_t>(i);
      if (f == frente::kanten) {
        auto c = conectar_ou_fechada(servidor.porta_kanten(), kanten::versao_mais_nova);
        clientes_.push_back(std::move(c.cliente));
        if (c.fechada) {
          desfechos_[indice].respondida = desfechos_[indice].fechada = true;
          ++respondidas_;
          continue;
        }
      }
      threads_.emplace_back([this, f, stub, numero = primeiro + static_cast<std::uint32_t>(i), indice] {
        desfechos_[indice] = f == frente::grpc ? por_grpc(*stub, numero) : por_kanten(clientes_[indice], numero);
        ++respondidas_;
      });
    }
  }
  ~rajada() { juntar(); }

  int respondidas() const { return respondidas_.load(); }
  const std::vector<desfecho>& juntar() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    return desfechos_;
  }

 private:
  static desfecho por_grpc(DOCe& stub, std::uint32_t numero) {
    desfecho d;
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx, espera_resposta);
    tovra::grpc::response::doce::AutorizarXml r;
    const auto st = stub.AutorizarXml(&ctx, pedidos::pedido_autorizar(modelo::nfce, numero), &r);
    d.respondida = st.error_code() != ::grpc::StatusCode::DEADLINE_EXCEEDED;
    d.status = st.error_code();
    d.recusa = st.error_message();
    if (st.ok()) d.codigo_status = static_cast<int>(r.codigo_resposta());
    return d;
  }

  static desfecho por_kanten(kanten_client& c, std::uint32_t numero) {
    desfecho d;
    const auto r =
        kanten::trocar(c, pd::autorizar_nfce(pedidos::cnpj_mundo, numero), kanten::versao_mais_nova, espera_resposta);
    if (!r) return d;
    d.respondida = true;
    if (const auto* a = r->como<56>()) d.codigo_status = static_cast<int>(a->codigo_status);
    if (const auto* lista = r->como<84>()) d.recusa = lista->texto;
    return d;
  }

  std::vector<desfecho> desfechos_;
  std::vector<kanten_client> clientes_;
  std::atomic<int> respondidas_{0};
  std::vector<std::thread> threads_;
};

class memoria_e2e : public testing::TestWithParam<frente> {
 protected:
  void SetUp() override {
    // Descriptors for the clients here and their ends in the server, which
    // inherits the limit.
    elevar_limite_de_arquivos();
    m.sefaz().limpar_regras();
    m.sefaz().limpar_latencias();
    m.gravar_arquivos_programa();
    cancelamento::gravar_prazo(0);
  }
  void TearDown() override {
    m.sefaz().limpar_latencias();
    m.sefaz().falar();
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  // Every call answered: authorised, or refused for want of a thread with
  // nothing of it sent; with `apertado`, also refused for want of memory
  // for its connection (closed before its handshake) or failed for it: at
  // the connection to the double (nothing sent either), reading the XML, or
  // anywhere else in its work (an internal failure, perhaps after the send).
  // The authorised ones counted.
  int conferir(const std::vector<desfecho>& desfechos, std::uint32_t primeiro, const servidor_tovra& servidor,
               bool apertado = false) {
    int autorizadas = 0;
    for (std::size_t i = 0; i < desfechos.size(); ++i) {
      const auto& d = desfechos[i];
      const auto k = chave(GetParam(), primeiro + static_cast<std::uint32_t>(i));
      EXPECT_TRUE(d.respondida) << i << " no answer\n" << linhas_com(servidor.err(), "[error]");
      if (d.codigo_status == 100) {
        ++autorizadas;
        continue;
      }
      const bool nada_foi_enviado =
          d.recusa == sem_thread ||
          (apertado && (d.fechada || d.recusa.rfind(std::string(nada_enviado) + " (", 0) == 0));
      const bool interna = apertado && std::any_of(std::begin(falhas_por_memoria), std::end(falhas_por_memoria),
                                                   [&](const char* texto) { return d.recusa.rfind(texto, 0) == 0; });
      EXPECT_TRUE(nada_foi_enviado || interna)
          << i << " " << (d.fechada ? "closed before its handshake" : std::to_string(d.codigo_status) + " " + d.recusa)
          << "\n"
          << linhas_com(servidor.err(), d.fechada ? "[error]" : k);
      if (GetParam() == frente::grpc && d.recusa == sem_thread) {
        EXPECT_EQ(d.status, ::grpc::StatusCode::RESOURCE_EXHAUSTED) << i;
      }
      if (nada_foi_enviado) {
        EXPECT_EQ(requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 0u) << k;
      }
    }
    return autorizadas;
  }

  // One more authorisation is served, and the server stops in order.
  void serve_e_para(servidor_tovra& servidor) {
    rajada depois(GetParam(), servidor, kanten::proximo_numero(), 1);
    const auto& d = depois.juntar();
    EXPECT_EQ(d[0].codigo_status, 100) << d[0].recusa;
    EXPECT_TRUE(servidor.rodando());
    const auto fim = servidor.parar();
    // A stop that outlasts its bound is ended by SIGKILL: told apart from a
    // signal of the server's own.
    EXPECT_EQ(fim.exit_code, 0) << (fim.timed_out ? "no end within the stop's bound; " : "") << "signal "
                                << fim.term_signal << ":\n"
                                << fim.err.substr(fim.err.size() > 3000 ? fim.err.size() - 3000 : 0);
  }

  static std::uint32_t numeros(int n) {
    const std::uint32_t primeiro = kanten::proximo_numero();
    for (int i = 1; i < n; ++i) (void)kanten::proximo_numero();
    return primeiro;
  }

  cancelamento::mundo& m = cancelamento::mundo::obter();
};

// 800 calls at a silent SEFAZ under 3 GB of address space from the start:
// the workers' heaps do not grow with the host's processors, so the 800 take
// at most 2 GB; they are authorised once SEFAZ answers.
TEST_P(memoria_e2e, tres_gb_seguram_800_chamadas_numa_sefaz_calada) {
  constexpr int total = 800;
  auto o = opcoes_mil_envios();
  o.timeout_nfce_ms = tempo_limite_envio_ms;
  o.limite_espaco = std::uint64_t{3} << 30;
  servidor_tovra servidor(o);
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  EXPECT_NE(servidor.err().find("Arenas de memória do malloc: até "), std::string::npos) << servidor.err();

  m.sefaz().definir_latencia({sefaz::servico::autorizacao, std::nullopt, sefaz::latencia::silencio()});
  const std::uint32_t primeiro = numeros(total);
  rajada chamadas(GetParam(), servidor, primeiro, total);
  const bool todas =
      esperar([&] { return m.sefaz().silenciadas() + chamadas.respondidas() >= total || !servidor.rodando(); }, 120s);
  const int retidas = m.sefaz().silenciadas();
  const std::uint64_t espaco = espaco_mapeado(servidor.pid());
  EXPECT_TRUE(todas) << retidas << " held, " << chamadas.respondidas() << " answered";
  ASSERT_TRUE(servidor.rodando()) << servidor.err().substr(servidor.err().size() > 3000 ? servidor.err().size() - 3000
                                                                                        : 0);
  EXPECT_LE(espaco, std::uint64_t{2} << 30) << retidas << " held";
  EXPECT_GT(retidas, 0);

  m.sefaz().limpar_latencias();
  m.sefaz().falar();
  EXPECT_EQ(conferir(chamadas.juntar(), primeiro, servidor), retidas);
  serve_e_para(servidor);
}

// A burst of calls all held at the double until each is there or answered,
// under an address-space limit that leaves room for some dozens of threads
// more than an earlier burst held all at once made: the calls without a
// thread or a connection are refused for it, and those that run out of
// memory on the way fail for it, never for their document.
// Through kanten only: on the current gRPC API a limit this tight still,
// now and then, loses a call's answer inside the gRPC library, or has
// libxml2 call a text it ran out of memory reading badly formed.
class memoria_apertada_e2e : public memoria_e2e {};

TEST_P(memoria_apertada_e2e, rajada_sob_limite_apertado_responde_todas) {
  constexpr int total = 400;
  constexpr int aquecimento = 150;
  auto o = opcoes_mil_envios();
  o.timeout_nfce_ms = tempo_limite_envio_ms;
  servidor_tovra servidor(o);
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  // A first burst makes its workers, and the heaps they use, without the
  // limit: every call is held until all of them are in flight at once,
  // however slowly a loaded machine makes the connections.
  m.sefaz().definir_latencia({sefaz::servico::autorizacao, std::nullopt, sefaz::latencia::silencio()});
  const std::uint32_t antes = numeros(aquecimento);
  {
    rajada chamadas(GetParam(), servidor, antes, aquecimento);
    EXPECT_TRUE(esperar([&] { return m.sefaz().silenciadas() >= aquecimento || !servidor.rodando(); }, 120s))
        << m.sefaz().silenciadas() << " held, " << chamadas.respondidas() << " answered";
    m.sefaz().falar();
    EXPECT_EQ(conferir(chamadas.juntar(), antes, servidor), aquecimento);
  }

  m.sefaz().definir_latencia({sefaz::servico::autorizacao, std::nullopt, sefaz::latencia::silencio()});
  const rlimit limite{espaco_mapeado(servidor.pid()) + (std::uint64_t{64} << 20), RLIM_INFINITY};
  ASSERT_EQ(::prlimit(servidor.pid(), RLIMIT_AS, &limite, nullptr), 0) << std::strerror(errno);
  const std::uint32_t primeiro = numeros(total);
  rajada chamadas(GetParam(), servidor, primeiro, total);
  // No call ends before the burst is whole: each is refused, has failed or
  // is held.
  EXPECT_TRUE(
      esperar([&] { return m.sefaz().silenciadas() + chamadas.respondidas() >= total || !servidor.rodando(); }, 120s))
      << m.sefaz().silenciadas() << " held, " << chamadas.respondidas() << " answered";
  m.sefaz().falar();
  const int autorizadas = conferir(chamadas.juntar(), primeiro, servidor, true);
  EXPECT_GT(autorizadas, aquecimento);
  EXPECT_LT(autorizadas, total) << "the limit left room for every call";
  EXPECT_NE(servidor.err().find("O servidor não conseguiu criar uma thread para a chamada"), std::string::npos);

  // Once the burst is over the server serves again, the limit still set.
  m.sefaz().limpar_latencias();
  serve_e_para(servidor);
}

std::string nome_frente(const testing::TestParamInfo<frente>& i) { return i.param == frente::grpc ? "grpc" : "kanten"; }

INSTANTIATE_TEST_SUITE_P(frentes, memoria_e2e, testing::Values(frente::grpc, frente::kanten), nome_frente);
INSTANTIATE_TEST_SUITE_P(frentes, memoria_apertada_e2e, testing::Values(frente::kanten), nome_frente);

}  // namespace
}  // namespace tovra::test::sistema
