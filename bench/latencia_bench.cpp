// Authorisations while SEFAZ takes its time: the real server as a child
// process on the private MariaDB, the SEFAZ double in this process answering
// after a latency, and hundreds of clients. Each measurement beside an anchor
// of the same run:
// - authorisations per second through gRPC and kanten with the double at 0,
//   0.1, 0.5 and 2 s and 256 clients (TOVRA_BENCH_CLIENTES), beside the ideal
//   (clients over latency) and the rate at 0 s (what the processors allow):
//   at least 0.8 times the smaller of the two;
// - the p99 of an SP authorisation while AM's double answers 6 s late, or not
//   at all, with AM's calls filling their endpoint's bound, beside its p99 on
//   the same server before AM's calls came: at most 1.5 times it and 50 ms,
//   through the current gRPC API, the legacy one and kanten;
// - at every load, the database connections the server opened (MariaDB's own
//   count) and the most it held at once, against its pool's setting when it
//   is known, else beside its thread count;
// - ten times an endpoint's bound of clients (TOVRA_BENCH_LIMITE_RECUSAS,
//   25) with the double at 0.5 s, through each front end: the rate against
//   the bound's ideal, at least 0.9 of it; the refusals' p99, at most 20 ms;
//   the processor time of a refusal against an authorisation's, at most a
//   tenth; the admitted calls' p99, at most the latency and 100 ms; and
//   another state's p99 beside its own before, as above, with
//   Info/ObterStatus's p99 at most 50 ms; with the bytes of warning and
//   error lines per refusal;
// - the same with a thousand clients against a bound of 100, the server on
//   two and on four processors of its own (the clients, the double and the
//   database on the others) and everything on the same four: the admitted
//   calls' p99 at most the latency and 150 ms, the refusals' p99 at most
//   50 ms with the server on four of its own (reported on the others), the
//   server's busy processors and a refusal's processor time reported;
// - every endpoint of SP and AM silent and full, with the server's bounds:
//   the server's status, a consultation of a stored document and the
//   print-service polls of the current API and kanten, all answered, each
//   p99 at most 1.5 times its own before and 50 ms.
//
// The server is given its bounds, which the targets read: 1,000 calls in
// flight, 250 exchanges per endpoint (a quarter of them, the slow state's
// clients that many and 16 more) and 20 sessions per database in
// database.json (TOVRA_BENCH_CHAMADAS, TOVRA_BENCH_LIMITE_ENDPOINT and
// TOVRA_BENCH_POOL_BANCO change them; a server that does not know them
// ignores them). Further settings come from TOVRA_BENCH_SERVICE_EXTRA
// (members of tovra_service.json's top level, as JSON text),
// TOVRA_BENCH_SERVER_EXTRA (members of each of its three server objects) and
// TOVRA_BENCH_DATABASE_EXTRA (members of each database of database.json).
// TOVRA_BENCH_THREADS sets each front end's process_threads (4, as
// scripts/run has it); TOVRA_BENCH_TOVRA names another build of the program
// to measure in this tree's place. A client refused at once (a bound
// reached) calls again 50 ms later with the same document, built once.
#include <absl/synchronization/mutex.h>
#include <benchmark/benchmark.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "mundo.h"
#include "pedidos.h"
#include "processo.h"
#include "servidor_tovra.h"
#include "support/certificates.h"
#include "support/kanten_client.h"
#include "support/mariadb.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/info.grpc.pb.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

namespace {

namespace sefaz = tovra::test::sefaz;
namespace kp = tovra::test::kanten;
using tovra::test::cancelamento::mundo;
using tovra::test::sistema::servidor_tovra;
using velk::erp::v10::estado;
using velk::erp::v10::erfb::modelo;
using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

constexpr const char* cnpj_sp = "11222333000181";
constexpr const char* cnpj_am = mundo::cnpj_am;

std::string variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v == nullptr ? std::string() : std::string(v);
}

int variavel_inteira(const char* nome, int padrao) {
  const std::string v = variavel(nome);
  if (v.empty()) return padrao;
  const int n = std::atoi(v.c_str());
  return n > 0 ? n : padrao;
}

double segundos(clock_type::duration d) { return std::chrono::duration<double>(d).count(); }

double carga_da_maquina() {
  std::ifstream f("/proc/loadavg");
  double um_minuto = 0;
  f >> um_minuto;
  return um_minuto;
}

double percentil(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const auto i =
      static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1), p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  return v[i];
}

// The server's bounds, as written to its files.
int chamadas_em_andamento() { return variavel_inteira("TOVRA_BENCH_CHAMADAS", 1000); }
int limite_endpoint() { return variavel_inteira("TOVRA_BENCH_LIMITE_ENDPOINT", chamadas_em_andamento() / 4); }
int sessoes_por_banco() { return variavel_inteira("TOVRA_BENCH_POOL_BANCO", 20); }

// The world's databases and SP company, a company of AM beside it, both
// states' addresses at the double (AM's under /AM) and the start-up files of
// the program, with the settings the variables add.
mundo& mundo_pronto() {
  static mundo& pronto = []() -> mundo& {
    tovra::test::sistema::elevar_limite_de_arquivos();
    auto& m = mundo::obter();
    m.gravar_arquivos_programa_sp_am();
    const std::string extra = variavel("TOVRA_BENCH_DATABASE_EXTRA");
    auto banco = [&](const tovra::test::fresh_database& b) {
      std::string e = tovra::test::cancelamento::entrada_banco(b);
      e.insert(e.size() - 1, R"(, "opt_max_conexoes": )" + std::to_string(sessoes_por_banco()));
      if (!extra.empty()) e.insert(e.size() - 1, ", " + extra);
      return e;
    };
    const std::pair<const char*, std::string> arquivos[] = {
        {"database.json", R"({"version": 1, "kind": "database", "main_database": )" + banco(m.base_principal()) +
                              R"(, "xml_database": )" + banco(m.base_xml()) + "}"},
    };
    const auto dir = tovra::test::cancelamento::diretorio_configuracao();
    for (const auto& [nome, conteudo] : arquivos) {
      std::filesystem::remove(dir / nome);
      tovra::test::write_file(dir / nome, conteudo);
    }
    return m;
  }();
  return pronto;
}

// The server's options, with `por_endpoint` exchanges per endpoint.
tovra::test::sistema::opcoes_servidor opcoes(int por_endpoint = limite_endpoint()) {
  tovra::test::sistema::opcoes_servidor o;
  o.threads = static_cast<unsigned>(variavel_inteira("TOVRA_BENCH_THREADS", 4));
  o.campos_extras = R"("opt_max_chamadas_em_andamento": )" + std::to_string(chamadas_em_andamento()) +
                    R"(, "opt_max_envios_por_web_service": )" + std::to_string(por_endpoint);
  if (const std::string extra = variavel("TOVRA_BENCH_SERVICE_EXTRA"); !extra.empty()) o.campos_extras += ", " + extra;
  o.campos_extras_servidores = variavel("TOVRA_BENCH_SERVER_EXTRA");
  return o;
}

// The server measured: this tree's, or the build TOVRA_BENCH_TOVRA names
// (an earlier commit's build/src/app/tovra, for its figures beside these).
std::string programa_medido() { return variavel("TOVRA_BENCH_TOVRA"); }

// Each document number once in the run.
std::uint32_t proximo_numero() {
  static std::atomic<std::uint32_t> n{1000000};
  return n.fetch_add(1);
}

enum class frente { grpc, legado, kanten };
// Authorised; answered otherwise (refused, rejected, an error status); no
// answer by the deadline or the connection lost.
enum class desfecho { autorizada, recusada, sem_resposta };

// One client of a front end over a connection of its own, one authorisation
// at a time. Kanten sends an NFC-e from data for SP and an NF-e's XML for
// any state; the gRPC APIs the example document's XML.
class cliente {
 public:
  cliente(frente f, const servidor_tovra& s, int indice) : frente_(f) {
    const std::uint16_t porta = f == frente::grpc     ? s.porta_grpc()
                                : f == frente::legado ? s.porta_legado()
                                                      : s.porta_kanten();
    porta_ = porta;
    if (f == frente::kanten) return;
    // A channel argument of its own keeps each client off the others'
    // connection.
    ::grpc::ChannelArguments a;
    a.SetInt("tovra.bench.cliente", indice);
    a.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    canal_ = ::grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(porta), ::grpc::InsecureChannelCredentials(), a);
    doce_ = std::make_unique<tovra::grpc::service::DOCe::Stub>(canal_);
    legado_ = std::make_unique<TOVRA::Grpc::Service::NFe::Stub>(canal_);
  }

  bool conectar() {
    if (frente_ != frente::kanten)
      return canal_->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(30));
    kanten_.reset();
    auto c = tovra::test::kanten_client::conectar(porta_);
    if (!c || !c->handshake(kp::versao_mais_nova)) return false;
    kanten_.emplace(std::move(*c));
    return true;
  }

  desfecho autorizar(modelo m, std::uint32_t numero, const char* cnpj, estado uf, clock_type::time_point prazo) {
    namespace pd = tovra::test::pedidos;
    const auto resta = std::chrono::duration_cast<milliseconds>(prazo - clock_type::now());
    if (resta <= 0ms) return desfecho::sem_resposta;
    if (frente_ == frente::kanten) return autorizar_kanten(m, numero, cnpj, uf, resta);
    if (!pronto_para(m, numero, cnpj, uf)) {
      pronto_.emplace(pedido_pronto{m, numero, cnpj, uf, {}, {}, {}});
      if (frente_ == frente::grpc)
        pronto_->doce = pd::pedido_autorizar(m, numero, cnpj, uf);
      else
        pronto_->legado = pd::pedido_autorizar_legado(m, numero, cnpj, uf);
    }
    ::grpc::ClientContext ctx;
    ctx.set_deadline(std::chrono::system_clock::now() + resta);
    ::grpc::Status status;
    bool autorizada = false;
    if (frente_ == frente::grpc) {
      tovra::grpc::response::doce::AutorizarXml r;
      status = doce_->AutorizarXml(&ctx, pronto_->doce, &r);
      autorizada = r.situacao() == tovra::grpc::data::SITUACAO_AUTORIZADO;
    } else {
      TOVRA::Grpc::Message::RespostaAutorizacao r;
      status = legado_->Autorizar(&ctx, pronto_->legado, &r);
      autorizada = r.situacao_documento() == TOVRA::Grpc::Data::AUTORIZADO;
    }
    // Any other status is an answer: a refusal (a bound reached, the
    // server stopping) comes at once.
    if (status.error_code() == ::grpc::StatusCode::DEADLINE_EXCEEDED) return desfecho::sem_resposta;
    return status.ok() && autorizada ? desfecho::autorizada : desfecho::recusada;
  }

 private:
  desfecho autorizar_kanten(modelo m, std::uint32_t numero, const char* cnpj, estado uf, milliseconds resta) {
    namespace pd = tovra::test::kanten::pedidos;
    if (!kanten_ && !conectar()) return desfecho::sem_resposta;
    if (!pronto_para(m, numero, cnpj, uf)) {
      const auto pedido =
          m == modelo::nfce ? pd::autorizar_nfce(cnpj, numero) : pd::autorizar_xml_nfe(cnpj, numero, uf);
      pronto_.emplace(pedido_pronto{m, numero, cnpj, uf, {}, {}, kp::pedido(pedido, kp::versao_mais_nova)});
    }
    std::optional<kp::resposta> r;
    if (kanten_->enviar(pronto_->kanten)) r = kp::ler_resposta(*kanten_, kp::versao_mais_nova, resta);
    if (!r) {
      // What the connection holds now is unknown: the next call opens another.
      kanten_.reset();
      return desfecho::sem_resposta;
    }
    const bool autorizada = m == modelo::nfce ? r->como<56>() && r->como<56>()->codigo_status == 100
                                              : r->como<58>() && r->como<58>()->codigo_status == 100;
    return autorizada ? desfecho::autorizada : desfecho::recusada;
  }

  // The request of one document, built once: a client refused sends the
  // same again, as a point of sale does with its sale's document.
  struct pedido_pronto {
    modelo m;
    std::uint32_t numero;
    std::string cnpj;
    estado uf;
    tovra::grpc::request::doce::AutorizarXml doce;
    TOVRA::Grpc::Message::RequisicaoAutorizacao legado;
    std::string kanten;
  };
  bool pronto_para(modelo m, std::uint32_t numero, const char* cnpj, estado uf) const {
    return pronto_ && pronto_->m == m && pronto_->numero == numero && pronto_->cnpj == cnpj && pronto_->uf == uf;
  }

  frente frente_;
  std::uint16_t porta_ = 0;
  std::shared_ptr<::grpc::Channel> canal_;
  std::unique_ptr<tovra::grpc::service::DOCe::Stub> doce_;
  std::unique_ptr<TOVRA::Grpc::Service::NFe::Stub> legado_;
  std::optional<tovra::test::kanten_client> kanten_;
  std::optional<pedido_pronto> pronto_;
};

// One session of our own, held for the whole run, so that reading MariaDB's
// counters opens no connection of its own.
double conexoes_contadas() {
  static auto sessao = tovra::test::admin_connection();
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  return std::atof(tovra::test::query_value(sessao.get(),
                                            "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                            "WHERE VARIABLE_NAME = 'CONNECTIONS'")
                       .c_str());
}

// What a server holds while it runs, sampled every 50 ms: its sessions with
// the databases (its own sockets to the database's port) and its threads, at
// their most, and the requests the double holds in a delay or a silence; with
// the connections MariaDB counted as opened from the server's start (its
// schema check's two, opened and closed before, left out) to its end.
class amostragem {
 public:
  explicit amostragem(const servidor_tovra& s)
      : pid_(s.pid()), porta_(mundo::obter().base_principal().port()), abertas_antes_(conexoes_contadas()) {
    thread_ = std::thread([this] {
      while (!parar_) {
        const auto conexoes = tovra::bench::conexoes_do_processo(pid_, porta_);
        const auto threads = tovra::bench::threads_de(pid_);
        const int retidas = mundo::obter().sefaz().em_espera();
        {
          std::lock_guard<std::mutex> lock(mutex_);
          conexoes_ = std::max(conexoes_, conexoes);
          threads_ = std::max(threads_, threads);
          retidas_ = std::max(retidas_, retidas);
        }
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  ~amostragem() { encerrar(); }

  void encerrar() {
    if (!thread_.joinable()) return;
    parar_ = true;
    thread_.join();
    abertas_ = conexoes_contadas() - abertas_antes_;
  }
  // The requests held at the double, at their most since the last call.
  int retidas_desde_a_ultima() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(retidas_, 0);
  }

  // The counters of the server's database connections: opened, the most at
  // once, the threads; the bound when the pool's setting is known, else
  // their number beside the threads.
  void relatar(benchmark::State& state) {
    encerrar();
    state.counters["conexoes_banco_abertas"] = abertas_;
    state.counters["conexoes_banco_pico"] = static_cast<double>(conexoes_);
    state.counters["threads_servidor"] = static_cast<double>(threads_);
    // The two databases' pools together.
    state.counters["alvo_max_conexoes_banco_abertas"] = 2 * sessoes_por_banco();
    state.counters["alvo_max_conexoes_banco_pico"] = 2 * sessoes_por_banco();
    if (threads_ > 0)
      state.counters["razao_conexoes_threads"] = static_cast<double>(conexoes_) / static_cast<double>(threads_);
  }

 private:
  const pid_t pid_;
  const unsigned porta_;
  const double abertas_antes_;
  std::atomic<bool> parar_{false};
  std::mutex mutex_;
  std::size_t conexoes_ = 0, threads_ = 0;
  int retidas_ = 0;
  double abertas_ = 0;
  std::thread thread_;
};

// A round of calls: the authorisations answered in its window with their
// latencies, and the calls refused or left without an answer; with
// `censurar`, one left without an answer counts among the latencies with the
// time it waited.
struct resultado_carga {
  double autorizadas = 0, recusadas = 0, sem_resposta = 0, censuradas = 0;
  std::vector<double> latencias_ms;
  // The refusals' own times, from the call to its answer.
  std::vector<double> latencias_recusa_ms;
  // The documents' view: for each authorised in the window, the time from
  // its first attempt to its authorisation and how many attempts it took;
  // for each refused at least once and not authorised by the window's end,
  // its age then.
  std::vector<double> esperas_documento_s;
  std::vector<double> tentativas_documento;
  std::vector<double> idades_esperando_s;
};

// Clients of one front end and company, each over its connection,
// authorising one document after another in rounds.
class carga {
 public:
  struct parametros {
    frente f;
    int clientes;
    modelo m;
    const char* cnpj;
    estado uf;
    bool censurar = false;
    milliseconds pausa_apos_recusa{0};
    // A client beside a load, not one of it, begins a call at most once
    // in this time; zero: each call as soon as the one before ends.
    milliseconds intervalo{0};
    // Above `pausa_apos_recusa`: each pause after a refusal is drawn
    // between the two, as tills whose software waits a second or more.
    milliseconds pausa_apos_recusa_max{0};
  };

  // Every client connected, at once, before it returns.
  carga(const servidor_tovra& s, parametros p) : p_(p) {
    clientes_.resize(static_cast<std::size_t>(p.clientes));
    std::vector<std::thread> conexoes;
    for (int i = 0; i < p.clientes; ++i)
      conexoes.emplace_back([this, &s, i] {
        auto c = std::make_unique<cliente>(p_.f, s, i);
        // A client that could not connect tries again at its first call,
        // which counts the time.
        (void)c->conectar();
        clientes_[static_cast<std::size_t>(i)] = std::move(c);
      });
    for (auto& t : conexoes) t.join();
  }
  ~carga() {
    parar();
    juntar();
  }

  // Each client calls from now on; those answered from `contar_de` until
  // `fim` count. A call still out at `fim` is given up then, or with
  // `tolerancia` left to end, uncounted, keeping its connection.
  void iniciar(clock_type::time_point contar_de, clock_type::time_point fim,
               clock_type::duration tolerancia = clock_type::duration::zero()) {
    contar_de_ = contar_de;
    fim_ = fim;
    tolerancia_ = tolerancia;
    parando_ = false;
    r_ = {};
    for (auto& c : clientes_) threads_.emplace_back([this, &c] { trabalhar(*c); });
  }
  // No call starts any more.
  void parar() { parando_ = true; }
  // The round's figures, once its calls are over.
  resultado_carga juntar() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    return r_;
  }

 private:
  void trabalhar(cliente& c) {
    resultado_carga meu;
    // A refused document is sent again; any other answer, or none, ends it.
    std::uint32_t numero = proximo_numero();
    // The current document's first attempt, its attempts, and whether it was refused.
    clock_type::time_point primeira{};
    double tentativas = 0;
    bool recusado = false;
    const auto proximo_documento = [&] {
      tentativas = 0;
      recusado = false;
    };
    const auto ainda_esperando = [&] {
      if (recusado) meu.idades_esperando_s.push_back(segundos(fim_ - primeira));
      proximo_documento();
    };
    std::minstd_rand sorteio(static_cast<std::uint32_t>(std::hash<const void*>{}(&c)));
    const auto pausa = [&] {
      if (p_.pausa_apos_recusa_max <= p_.pausa_apos_recusa) return p_.pausa_apos_recusa;
      std::uniform_int_distribution<long> ms(p_.pausa_apos_recusa.count(), p_.pausa_apos_recusa_max.count());
      return milliseconds(ms(sorteio));
    };
    for (;;) {
      const auto inicio = clock_type::now();
      // Under a millisecond left, no call could be given a deadline.
      if (fim_ - inicio < 1ms || parando_) break;
      if (tentativas == 0) primeira = inicio;
      ++tentativas;
      const auto d = c.autorizar(p_.m, numero, p_.cnpj, p_.uf, fim_ + tolerancia_);
      if (d != desfecho::recusada) numero = proximo_numero();
      const auto fim_da_chamada = clock_type::now();
      if (d == desfecho::recusada) {
        recusado = true;
      } else if (d == desfecho::autorizada && fim_da_chamada <= fim_) {
        if (fim_da_chamada >= contar_de_) {
          meu.esperas_documento_s.push_back(segundos(fim_da_chamada - primeira));
          meu.tentativas_documento.push_back(tentativas);
        }
        proximo_documento();
      } else if (fim_da_chamada > fim_ || parando_) {
        // Not authorised by the window's end.
        ainda_esperando();
      } else {
        proximo_documento();
      }
      // What ends after the round was stopped (its server killed) says
      // nothing of the round.
      if (parando_) break;
      const auto agora = fim_da_chamada;
      // An answer past the deadline is none, whatever it says: the server
      // may tell a call that came with its deadline all but gone that its
      // client no longer waits.
      const bool conta = agora >= contar_de_ && agora <= fim_;
      if (d == desfecho::autorizada && conta) {
        ++meu.autorizadas;
        meu.latencias_ms.push_back(segundos(agora - inicio) * 1000);
      } else if (d == desfecho::recusada && conta) {
        ++meu.recusadas;
        meu.latencias_recusa_ms.push_back(segundos(agora - inicio) * 1000);
      } else if (agora >= contar_de_ && (agora <= fim_ || tolerancia_ == clock_type::duration::zero())) {
        ++meu.sem_resposta;
        if (p_.censurar && inicio >= contar_de_) {
          ++meu.censuradas;
          meu.latencias_ms.push_back(segundos(agora - inicio) * 1000);
        }
      }
      // Before the window as in it: the clients' pace is the load's.
      if (d == desfecho::recusada)
        std::this_thread::sleep_for(std::min<clock_type::duration>(pausa(), fim_ - clock_type::now()));
      if (p_.intervalo > 0ms) std::this_thread::sleep_until(inicio + p_.intervalo);
    }
    ainda_esperando();
    std::lock_guard<std::mutex> lock(mutex_);
    r_.autorizadas += meu.autorizadas;
    r_.recusadas += meu.recusadas;
    r_.sem_resposta += meu.sem_resposta;
    r_.censuradas += meu.censuradas;
    r_.latencias_ms.insert(r_.latencias_ms.end(), meu.latencias_ms.begin(), meu.latencias_ms.end());
    r_.latencias_recusa_ms.insert(r_.latencias_recusa_ms.end(), meu.latencias_recusa_ms.begin(),
                                  meu.latencias_recusa_ms.end());
    for (auto [de, para] : {std::pair{&meu.esperas_documento_s, &r_.esperas_documento_s},
                            std::pair{&meu.tentativas_documento, &r_.tentativas_documento},
                            std::pair{&meu.idades_esperando_s, &r_.idades_esperando_s}})
      para->insert(para->end(), de->begin(), de->end());
  }

  const parametros p_;
  std::vector<std::unique_ptr<cliente>> clientes_;
  std::mutex mutex_;
  std::atomic<bool> parando_{false};
  clock_type::time_point contar_de_, fim_;
  clock_type::duration tolerancia_{};
  resultado_carga r_;
  std::vector<std::thread> threads_;
};

void sefaz_responde_em(milliseconds latencia) {
  auto& duplo = mundo::obter().sefaz();
  duplo.limpar_latencias();
  if (latencia > 0ms) duplo.definir_latencia({sefaz::servico::autorizacao, {}, sefaz::latencia::fixa(latencia)});
}

const char* nome(frente f) { return f == frente::grpc ? "grpc" : f == frente::legado ? "legado" : "kanten"; }

// One run of SP authorisations from `clientes` clients with the double at
// `latencia`: after a warm-up of the latency and a second, a window of at
// least 4 s and three latencies. The server is killed at its end, so that no
// call left waiting costs the run its time.
struct vazao_medida {
  double por_segundo = 0, p50 = 0, p99 = 0, recusadas = 0, sem_resposta = 0, nucleos_servidor = 0, nucleos_duplo = 0,
         carga_maquina = 0;
};

vazao_medida medir_vazao(benchmark::State& state, frente f, int clientes, milliseconds latencia) {
  auto& duplo = mundo_pronto().sefaz();
  sefaz_responde_em(latencia);
  vazao_medida v;
  servidor_tovra servidor(opcoes(), programa_medido());
  if (!servidor.iniciado()) {
    state.SkipWithError("o servidor não iniciou");
    return v;
  }
  amostragem amostras(servidor);
  const modelo m = f == frente::kanten ? modelo::nfce : modelo::nfe;
  carga c(servidor, {f, clientes, m, cnpj_sp, estado::sp, false, 50ms});
  const auto aquecimento = latencia + 1s;
  const auto janela = std::max<clock_type::duration>(4s, 3 * latencia);
  const auto inicio = clock_type::now();
  c.iniciar(inicio + aquecimento, inicio + aquecimento + janela);
  std::this_thread::sleep_until(inicio + aquecimento);
  const double cpu_antes = tovra::bench::cpu_s(servidor.pid()), duplo_antes = duplo.cpu_segundos();
  std::this_thread::sleep_until(inicio + aquecimento + janela);
  v.nucleos_servidor = (tovra::bench::cpu_s(servidor.pid()) - cpu_antes) / segundos(janela);
  v.nucleos_duplo = (duplo.cpu_segundos() - duplo_antes) / segundos(janela);
  v.carga_maquina = carga_da_maquina();
  amostras.encerrar();
  servidor.matar();
  const auto r = c.juntar();
  v.por_segundo = r.autorizadas / segundos(janela);
  v.p50 = percentil(r.latencias_ms, 0.5);
  v.p99 = percentil(r.latencias_ms, 0.99);
  v.recusadas = r.recusadas;
  v.sem_resposta = r.sem_resposta;
  amostras.relatar(state);
  sefaz_responde_em(0ms);
  return v;
}

// The run at latency 0, whose rate is what the processors allow: once per
// front end in the run.
const vazao_medida& sem_latencia(benchmark::State& state, frente f, int clientes) {
  static std::map<frente, vazao_medida> medidas;
  if (auto it = medidas.find(f); it != medidas.end()) return it->second;
  return medidas[f] = medir_vazao(state, f, clientes, 0ms);
}

// Authorisations per second with `range(0)` ms of latency at the double.
void vazao(benchmark::State& state, frente f) {
  const int clientes = variavel_inteira("TOVRA_BENCH_CLIENTES", 256);
  const milliseconds latencia(state.range(0));
  for (auto _ : state) {
    const double cpu = sem_latencia(state, f, clientes).por_segundo;
    const auto v = latencia == 0ms ? sem_latencia(state, f, clientes) : medir_vazao(state, f, clientes, latencia);
    state.counters["por_segundo"] = v.por_segundo;
    state.counters["p50_ms"] = v.p50;
    state.counters["p99_ms"] = v.p99;
    state.counters["recusadas"] = v.recusadas;
    state.counters["sem_resposta"] = v.sem_resposta;
    state.counters["nucleos_servidor"] = v.nucleos_servidor;
    state.counters["nucleos_duplo"] = v.nucleos_duplo;
    state.counters["clientes"] = clientes;
    state.counters["carga_maquina"] = v.carga_maquina;
    if (latencia == 0ms) continue;
    const double ideal = clientes / segundos(latencia);
    const double alcancavel = std::min(ideal, cpu);
    state.counters["ideal_por_segundo"] = ideal;
    state.counters["cpu_por_segundo"] = cpu;
    state.counters["razao_ideal"] = v.por_segundo / ideal;
    state.counters["razao_alcancavel"] = alcancavel > 0 ? v.por_segundo / alcancavel : 0;
    state.counters["alvo_min_razao_alcancavel"] = 0.8;
  }
}

// SP's authorisations through the front end while AM's double answers 6 s
// late (or never, `silencioso`), AM's clients filling their endpoint: the
// p99 of SP's beside its p99 on the same server before AM's calls came.
void isolamento(benchmark::State& state, frente f, bool silencioso) {
  auto& duplo = mundo_pronto().sefaz();
  const int limite = limite_endpoint();
  const int lentos = limite + 16;
  constexpr int medidores = 4;
  for (auto _ : state) {
    sefaz_responde_em(0ms);
    servidor_tovra servidor(opcoes(), programa_medido());
    if (!servidor.iniciado()) {
      state.SkipWithError("o servidor não iniciou");
      return;
    }
    amostragem amostras(servidor);
    // SP's clients connected once, as points of sale are before AM's
    // service slows down.
    carga sp(servidor, {f, medidores, modelo::nfe, cnpj_sp, estado::sp, true});
    auto inicio = clock_type::now();
    sp.iniciar(inicio + 1s, inicio + 4s, 10s);
    const auto livre = sp.juntar();
    duplo.definir_latencia({sefaz::servico::autorizacao, std::string("/AM"),
                            silencioso ? sefaz::latencia::silencio() : sefaz::latencia::fixa(6000ms)});
    // AM's clients give the server time to give up first (its NF-e time-out
    // is 20 s) and, refused, wait a little before they call again.
    carga am(servidor, {f, lentos, modelo::nfe, cnpj_am, estado::am, false, 50ms});
    inicio = clock_type::now();
    am.iniciar(inicio, inicio + 3600s);
    const auto ate = clock_type::now() + 5s;
    while (duplo.em_espera() < limite && clock_type::now() < ate) std::this_thread::sleep_for(20ms);
    amostras.retidas_desde_a_ultima();
    inicio = clock_type::now();
    sp.iniciar(inicio, inicio + 8s);
    const auto carregado = sp.juntar();
    const int retidas = amostras.retidas_desde_a_ultima();
    amostras.encerrar();
    am.parar();
    servidor.matar();
    duplo.falar();
    const auto lentas = am.juntar();
    sefaz_responde_em(0ms);

    const double p99_livre = percentil(livre.latencias_ms, 0.99);
    const double p99 = percentil(carregado.latencias_ms, 0.99);
    state.counters["p99_livre_ms"] = p99_livre;
    state.counters["p99_ms"] = p99;
    state.counters["alvo_max_p99_ms"] = 1.5 * p99_livre + 50;
    state.counters["razao_p99_livre"] = p99_livre > 0 ? p99 / p99_livre : 0;
    state.counters["amostras"] = static_cast<double>(carregado.latencias_ms.size());
    state.counters["censuradas"] = carregado.censuradas;
    state.counters["sp_recusadas"] = carregado.recusadas;
    state.counters["alvo_max_sp_recusadas"] = 0;
    state.counters["am_clientes"] = lentos;
    state.counters["am_no_duplo"] = retidas;
    state.counters["am_recusadas"] = lentas.recusadas;
    state.counters["carga_maquina"] = carga_da_maquina();
    amostras.relatar(state);
  }
}

// The bytes of a log's warning and error lines.
double bytes_de_avisos(const std::string& log) {
  double bytes = 0;
  for (std::size_t i = 0; i < log.size();) {
    const std::size_t fim = std::min(log.find('\n', i), log.size());
    const std::string_view linha(log.data() + i, fim - i);
    if (linha.find("[warning]") != std::string_view::npos || linha.find("[error]") != std::string_view::npos)
      bytes += static_cast<double>(linha.size() + 1);
    i = fim + 1;
  }
  return bytes;
}

// Clients each calling one way over a connection of their own, one call
// after another for a window: the calls' times and those not answered OK.
class sondas {
 public:
  // One call of a client: OK or not, by its deadline.
  using chamada = std::function<bool(clock_type::time_point prazo)>;

  // Each client begins a call at most once per `intervalo`; zero: each as
  // soon as the one before ends.
  explicit sondas(std::vector<chamada> clientes, milliseconds intervalo = milliseconds(0))
      : clientes_(std::move(clientes)), intervalo_(intervalo) {}

  struct resultado {
    std::vector<double> latencias_ms;
    double falhas = 0;
  };

  // Calls until `fim`; those answered from `contar_de` count.
  resultado rodar(clock_type::time_point contar_de, clock_type::time_point fim) {
    resultado total;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (auto& c : clientes_)
      threads.emplace_back([&, &c = c] {
        resultado meu;
        while (clock_type::now() < fim) {
          const auto inicio = clock_type::now();
          const bool ok = c(std::max(fim, inicio + 10s));
          const auto agora = clock_type::now();
          if (inicio >= contar_de) {
            meu.latencias_ms.push_back(segundos(agora - inicio) * 1000);
            if (!ok) ++meu.falhas;
          }
          if (intervalo_ > milliseconds(0)) std::this_thread::sleep_until(std::min(fim, inicio + intervalo_));
        }
        std::lock_guard<std::mutex> lock(mutex);
        total.falhas += meu.falhas;
        total.latencias_ms.insert(total.latencias_ms.end(), meu.latencias_ms.begin(), meu.latencias_ms.end());
      });
    for (auto& t : threads) t.join();
    return total;
  }

 private:
  std::vector<chamada> clientes_;
  milliseconds intervalo_;
};

std::shared_ptr<::grpc::Channel> canal_proprio(std::uint16_t porta, int indice) {
  ::grpc::ChannelArguments a;
  a.SetInt("tovra.bench.sonda", indice);
  a.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  return ::grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(porta), ::grpc::InsecureChannelCredentials(), a);
}

template <class Stub, class Req, class Resp>
bool chamar_ok(Stub& stub, ::grpc::Status (Stub::*metodo)(::grpc::ClientContext*, const Req&, Resp*), const Req& pedido,
               clock_type::time_point prazo) {
  ::grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() +
                   std::chrono::duration_cast<std::chrono::system_clock::duration>(prazo - clock_type::now()));
  Resp resposta;
  return (stub.*metodo)(&ctx, pedido, &resposta).ok();
}

// The calls that make no exchange with the tax authority, two clients each:
// the server's status, a consultation of the stored document `chave` and
// the print-service polls of the current API and of kanten.
std::map<std::string, sondas> sondas_sem_envio(const servidor_tovra& s, const std::string& chave) {
  std::map<std::string, sondas> todas;
  constexpr int por_tipo = 2;
  std::vector<sondas::chamada> status, consulta, poll_grpc, poll_kanten;
  for (int i = 0; i < por_tipo; ++i) {
    auto info = std::make_shared<tovra::grpc::service::Info::Stub>(canal_proprio(s.porta_grpc(), 100 + i));
    status.push_back([info](clock_type::time_point prazo) {
      return chamar_ok(*info, &tovra::grpc::service::Info::Stub::ObterStatus, tovra::grpc::request::info::ObterStatus(),
                       prazo);
    });
    auto doce = std::make_shared<tovra::grpc::service::DOCe::Stub>(canal_proprio(s.porta_grpc(), 200 + i));
    tovra::grpc::request::doce::ConsultarDocumentoEletronico pedido_consulta;
    pedido_consulta.set_cnpj(cnpj_sp);
    pedido_consulta.set_chave(chave);
    consulta.push_back([doce, pedido_consulta](clock_type::time_point prazo) {
      return chamar_ok(*doce, &tovra::grpc::service::DOCe::Stub::ConsultarDocumentoEletronico, pedido_consulta, prazo);
    });
    auto ps = std::make_shared<tovra::grpc::service::PrintService::Stub>(canal_proprio(s.porta_grpc(), 300 + i));
    tovra::grpc::request::printservice::ConectarPrintService pedido_poll;
    pedido_poll.add_lista_cnpj(cnpj_sp);
    pedido_poll.set_printer_requisitar_impressao(true);
    pedido_poll.set_unique_id("bench-sonda-" + std::to_string(i));
    poll_grpc.push_back([ps, pedido_poll](clock_type::time_point prazo) {
      return chamar_ok(*ps, &tovra::grpc::service::PrintService::Stub::ConectarPrintService, pedido_poll, prazo);
    });
    auto conexao = std::make_shared<std::optional<tovra::test::kanten_client>>();
    const std::uint16_t porta = s.porta_kanten();
    poll_kanten.push_back([conexao, porta, i](clock_type::time_point prazo) {
      if (!*conexao) {
        auto c = tovra::test::kanten_client::conectar(porta);
        if (!c || !c->handshake(kp::versao_mais_nova)) return false;
        conexao->emplace(std::move(*c));
      }
      tovra::network::kanten::request::conectar_print_service p;
      p.lista_cnpj = {tovra::test::kanten::pedidos::cnpj(cnpj_sp)};
      p.unique_id = "bench-sonda-kanten-" + std::to_string(i);
      const auto r = kp::trocar(**conexao, tovra::network::kanten::message(p), kp::versao_mais_nova,
                                std::chrono::duration_cast<milliseconds>(prazo - clock_type::now()));
      if (!r) conexao->reset();
      return r && r->como<66>() != nullptr;
    });
  }
  todas.emplace("status", sondas(std::move(status)));
  todas.emplace("consulta", sondas(std::move(consulta)));
  todas.emplace("poll_grpc", sondas(std::move(poll_grpc)));
  todas.emplace("poll_kanten", sondas(std::move(poll_kanten)));
  return todas;
}

// Where a load runs: the server alone on `servidor` processors of its own,
// the clients, the double and the database on at least `outros` more; or,
// `juntos`, all of them on the same `servidor` processors; `servidor` 0:
// wherever the machine puts them.
struct colocacao {
  int servidor = 0;
  bool juntos = false;
  int outros = 0;

  // The processors the placement needs: on fewer, the clients would wait
  // for a processor and the row would measure them, not the server.
  std::size_t processadores() const {
    return static_cast<std::size_t>(servidor) + static_cast<std::size_t>(juntos ? 0 : outros);
  }
};

// The database server's process, for its processors.
pid_t pid_do_banco() {
  static auto sessao = tovra::test::admin_connection();
  std::ifstream f(tovra::test::query_value(sessao.get(), "SELECT @@pid_file"));
  pid_t pid = 0;
  f >> pid;
  return pid;
}

// This process (the clients and the double) and the database on their
// processors of a colocacao while it lives, back on all of this process's
// own when it goes; the server's list in `servidor`.
class processadores_da_carga {
 public:
  explicit processadores_da_carga(colocacao c) : todos_(tovra::bench::processadores_permitidos()) {
    if (c.servidor <= 0) return;
    const auto n = static_cast<std::size_t>(c.servidor);
    cabe_ = todos_.size() >= c.processadores();
    if (!cabe_) return;
    const std::vector<int> do_servidor(todos_.begin(), todos_.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<int> dos_outros =
        c.juntos ? do_servidor : std::vector<int>(todos_.begin() + static_cast<std::ptrdiff_t>(n), todos_.end());
    banco_ = pid_do_banco();
    if (!tovra::bench::fixar_processadores(::getpid(), dos_outros) ||
        (banco_ > 0 && !tovra::bench::fixar_processadores(banco_, dos_outros)))
      return;
    servidor_ = tovra::bench::lista_taskset(do_servidor);
  }
  ~processadores_da_carga() {
    (void)tovra::bench::fixar_processadores(::getpid(), todos_);
    if (banco_ > 0) (void)tovra::bench::fixar_processadores(banco_, todos_);
  }
  processadores_da_carga(const processadores_da_carga&) = delete;
  processadores_da_carga& operator=(const processadores_da_carga&) = delete;

  // Whether this process's processors are enough for the colocacao.
  bool cabe() const { return cabe_; }
  // The server's processors as taskset reads them; empty when the
  // colocacao could not be made.
  const std::string& servidor() const { return servidor_; }

 private:
  std::vector<int> todos_;
  bool cabe_ = true;
  pid_t banco_ = 0;
  std::string servidor_;
};

// A load of refusals: `limite` the endpoint's bound, `clientes` SP's clients
// calling again `pausa` after each refusal, the double at 0.5 s (or drawn
// about it, `latencia_espalhada`); the targets
// of the refusals' p99 (0: reported only) and of the admitted calls' p99
// past the latency.
struct parametros_recusas {
  int limite;
  int clientes;
  colocacao onde;
  double alvo_p99_recusas_ms;
  double folga_admitidas_ms;
  // Each of the load's two windows: long enough that a document left to
  // wait the whole storm shows against the documents' target.
  milliseconds janela{4000};
  // The refused clients' pause before they call again: `pausa`, or drawn
  // for each refusal up to `pausa_max`.
  milliseconds pausa{50};
  milliseconds pausa_max{0};
  // The double's time, drawn for each exchange within this of 0.5 s; 0
  // answers every one in exactly 0.5 s.
  milliseconds latencia_espalhada{0};
};

// SP's clients past an endpoint's bound, each refused client calling again
// `pausa` later (50 ms unless the row says); beside, on the same server, the bound's clients alone, whose
// processor time per authorisation is the anchor, and four clients of AM,
// answered at once, with two of Info/ObterStatus, alone and then during the
// load: each of them calls at most every 50 ms (AM) or 20 ms (the status),
// so that what measures the load beside is not a load of its own (one after
// another, they alone kept four shared processors busy). The processor time of a refusal is what a window of the load
// took beyond its authorisations'; AM's clients and the status come in the window after it.
// The documents' view: each document from its first attempt to its
// authorisation, the attempts it took, and the age of those still waiting
// at the load's end, against what a door serving them in turn gives (the
// clients over the goodput, half again, and a second).
void recusas(benchmark::State& state, frente f, parametros_recusas p) {
  auto& duplo = mundo_pronto().sefaz();
  const int limite = p.limite;
  const int clientes = p.clientes;
  constexpr milliseconds latencia(500);
  constexpr auto janela_so = 4s;
  const auto janela = p.janela;
  constexpr int medidores = 4;
  constexpr milliseconds intervalo_am(50);
  constexpr milliseconds intervalo_status(20);
  const modelo m = f == frente::kanten ? modelo::nfce : modelo::nfe;
  for (auto _ : state) {
    const processadores_da_carga processadores(p.onde);
    // A placement this machine cannot give is no miss of the server's.
    if (!processadores.cabe()) {
      const std::string falta = "precisa de " + std::to_string(p.onde.processadores()) + " processadores";
      state.SkipWithError(falta.c_str());
      return;
    }
    if (p.onde.servidor > 0 && processadores.servidor().empty()) {
      state.SkipWithError("não foi possível fixar os processadores da colocação");
      return;
    }
    sefaz_responde_em(0ms);
    // SP's addresses are those without a prefix.
    duplo.definir_latencia({sefaz::servico::autorizacao, std::string(),
                            p.latencia_espalhada > 0ms ? sefaz::latencia::uniforme(latencia - p.latencia_espalhada,
                                                                                   latencia + p.latencia_espalhada)
                                                       : sefaz::latencia::fixa(latencia)});
    auto o = opcoes(limite);
    o.processadores = processadores.servidor();
    servidor_tovra servidor(o, programa_medido());
    if (!servidor.iniciado()) {
      state.SkipWithError("o servidor não iniciou");
      return;
    }
    std::vector<sondas::chamada> sondas_status;
    for (int i = 0; i < 2; ++i) {
      auto info = std::make_shared<tovra::grpc::service::Info::Stub>(canal_proprio(servidor.porta_grpc(), 100 + i));
      sondas_status.push_back([info](clock_type::time_point prazo) {
        return chamar_ok(*info, &tovra::grpc::service::Info::Stub::ObterStatus,
                         tovra::grpc::request::info::ObterStatus(), prazo);
      });
    }
    sondas status(std::move(sondas_status), intervalo_status);
    carga am(servidor, {f, medidores, modelo::nfe, cnpj_am, estado::am, true, 0ms, intervalo_am});
    auto inicio = clock_type::now();
    am.iniciar(inicio + 1s, inicio + 4s, 10s);
    const auto status_livre = status.rodar(inicio + 1s, inicio + 4s);
    const auto am_livre = am.juntar();

    // The bound's clients alone: every call admitted.
    double cpu_autorizacao = 0;
    resultado_carga so_limite;
    {
      carga sp(servidor, {f, limite, m, cnpj_sp, estado::sp, false, 50ms});
      inicio = clock_type::now();
      const auto contar_de = inicio + latencia + 1s;
      sp.iniciar(contar_de, contar_de + janela_so, 10s);
      std::this_thread::sleep_until(contar_de);
      const double antes = tovra::bench::cpu_s(servidor.pid());
      std::this_thread::sleep_until(contar_de + janela_so);
      const double cpu = tovra::bench::cpu_s(servidor.pid()) - antes;
      so_limite = sp.juntar();
      cpu_autorizacao = so_limite.autorizadas > 0 ? cpu / so_limite.autorizadas : 0;
    }

    // The load for two windows, AM's clients and the status in the second.
    // A call's deadline is past the windows, as a point of sale's is past
    // the moment it calls: one running out with the window would be a
    // client that gives up sooner and sooner.
    carga sp(servidor, {f, clientes, m, cnpj_sp, estado::sp, false, p.pausa, 0ms, p.pausa_max});
    inicio = clock_type::now();
    const auto contar_de = inicio + latencia + 1s;
    sp.iniciar(contar_de, contar_de + 2 * janela, 10s);
    std::this_thread::sleep_until(contar_de);
    const double antes = tovra::bench::cpu_s(servidor.pid());
    const double clientes_antes = tovra::bench::cpu_s(::getpid());
    const pid_t banco = pid_do_banco();
    const double banco_antes = banco > 0 ? tovra::bench::cpu_s(banco) : 0;
    const std::size_t log_antes = servidor.err().size();
    std::this_thread::sleep_until(contar_de + janela);
    const double cpu = tovra::bench::cpu_s(servidor.pid()) - antes;
    const double cpu_clientes = tovra::bench::cpu_s(::getpid()) - clientes_antes;
    const double cpu_banco = banco > 0 ? tovra::bench::cpu_s(banco) - banco_antes : 0;
    // Connected again: a connection left idle since the first round may
    // have been closed by its server.
    carga am_carregada(servidor, {f, medidores, modelo::nfe, cnpj_am, estado::am, true, 0ms, intervalo_am});
    const auto segunda = clock_type::now();
    am_carregada.iniciar(segunda, contar_de + 2 * janela, 10s);
    const auto status_carregado = status.rodar(segunda, contar_de + 2 * janela);
    const auto am_carregado = am_carregada.juntar();
    const std::string log = servidor.err().substr(log_antes);
    sp.parar();
    servidor.matar();
    const auto r = sp.juntar();
    sefaz_responde_em(0ms);

    // The load is steady: half its calls came in the first window.
    const double cpu_recusa =
        r.recusadas > 0 ? std::max(0.0, cpu - cpu_autorizacao * r.autorizadas / 2) / (r.recusadas / 2) : 0;
    const double ideal = limite / segundos(latencia);
    const double por_segundo = r.autorizadas / segundos(2 * janela);
    const double p99_livre = percentil(am_livre.latencias_ms, 0.99);
    const double p99_carregado = percentil(am_carregado.latencias_ms, 0.99);
    state.counters["clientes"] = clientes;
    state.counters["limite_endpoint"] = limite;
    state.counters["processadores_servidor"] = p.onde.servidor;
    state.counters["processadores_colocacao"] = static_cast<double>(p.onde.processadores());
    state.counters["por_segundo"] = por_segundo;
    state.counters["ideal_por_segundo"] = ideal;
    state.counters["razao_ideal"] = por_segundo / ideal;
    state.counters["alvo_min_razao_ideal"] = 0.9;
    state.counters["recusadas_por_segundo"] = r.recusadas / segundos(2 * janela);
    state.counters["p50_recusas_ms"] = percentil(r.latencias_recusa_ms, 0.5);
    state.counters["p99_recusas_ms"] = percentil(r.latencias_recusa_ms, 0.99);
    if (p.alvo_p99_recusas_ms > 0) state.counters["alvo_max_p99_recusas_ms"] = p.alvo_p99_recusas_ms;
    state.counters["cpu_autorizacao_ms"] = cpu_autorizacao * 1000;
    state.counters["cpu_recusa_ms"] = cpu_recusa * 1000;
    state.counters["razao_cpu_recusa_autorizacao"] = cpu_autorizacao > 0 ? cpu_recusa / cpu_autorizacao : 0;
    state.counters["alvo_max_razao_cpu_recusa_autorizacao"] = 0.1;
    state.counters["nucleos_servidor"] = cpu / segundos(janela);
    // The clients and the double, which the refusals' times include.
    state.counters["nucleos_clientes"] = cpu_clientes / segundos(janela);
    state.counters["nucleos_banco"] = cpu_banco / segundos(janela);
    state.counters["p99_admitidas_so_ms"] = percentil(so_limite.latencias_ms, 0.99);
    state.counters["p50_admitidas_ms"] = percentil(r.latencias_ms, 0.5);
    state.counters["p99_admitidas_ms"] = percentil(r.latencias_ms, 0.99);
    state.counters["alvo_max_p99_admitidas_ms"] = static_cast<double>(latencia.count()) + p.folga_admitidas_ms;
    state.counters["sem_resposta"] = r.sem_resposta;
    state.counters["p99_outro_estado_livre_ms"] = p99_livre;
    state.counters["p99_outro_estado_ms"] = p99_carregado;
    state.counters["alvo_max_p99_outro_estado_ms"] = 1.5 * p99_livre + 50;
    state.counters["razao_p99_outro_estado_livre"] = p99_livre > 0 ? p99_carregado / p99_livre : 0;
    state.counters["outro_estado_recusadas"] = am_carregado.recusadas + am_carregado.censuradas;
    state.counters["alvo_max_outro_estado_recusadas"] = 0;
    state.counters["p99_status_livre_ms"] = percentil(status_livre.latencias_ms, 0.99);
    state.counters["p99_status_ms"] = percentil(status_carregado.latencias_ms, 0.99);
    state.counters["alvo_max_p99_status_ms"] = 50;
    state.counters["falhas_status"] = status_carregado.falhas + status_livre.falhas;
    state.counters["alvo_max_falhas_status"] = 0;
    state.counters["bytes_avisos_por_recusa"] = r.recusadas > 0 ? bytes_de_avisos(log) / r.recusadas : 0;
    state.counters["alvo_max_bytes_avisos_por_recusa"] = 1;
    // The documents' view: a fair door answers each in about the clients
    // over the goodput.
    // A client away between its attempts may lose its own time away.
    const double pausa_maior_s = segundos(std::max(p.pausa, p.pausa_max));
    const double alvo_documento_s = por_segundo > 0 ? 1.5 * clientes / por_segundo + pausa_maior_s + 1 : 0;
    state.counters["pausa_apos_recusa_ms"] = static_cast<double>(p.pausa.count());
    state.counters["pausa_apos_recusa_max_ms"] = static_cast<double>(std::max(p.pausa, p.pausa_max).count());
    state.counters["sefaz_espalhamento_ms"] = static_cast<double>(p.latencia_espalhada.count());
    state.counters["p50_documento_s"] = percentil(r.esperas_documento_s, 0.5);
    state.counters["p99_documento_s"] = percentil(r.esperas_documento_s, 0.99);
    state.counters["max_documento_s"] = percentil(r.esperas_documento_s, 1);
    state.counters["alvo_max_p99_documento_s"] = alvo_documento_s;
    state.counters["p50_tentativas_documento"] = percentil(r.tentativas_documento, 0.5);
    state.counters["p99_tentativas_documento"] = percentil(r.tentativas_documento, 0.99);
    state.counters["esperando_no_fim"] = static_cast<double>(r.idades_esperando_s.size());
    state.counters["p50_idade_esperando_s"] = percentil(r.idades_esperando_s, 0.5);
    state.counters["max_idade_esperando_s"] = percentil(r.idades_esperando_s, 1);
    state.counters["alvo_max_max_idade_esperando_s"] = alvo_documento_s;
    state.counters["carga_maquina"] = carga_da_maquina();
  }
}

// Every endpoint of the server's states silent and full (SP and AM, NF-e and
// NFC-e: four endpoints, each with its bound's clients and 16 more, which
// the exchanges' share of the calls cuts at nine tenths of them), with the
// server's bounds (TOVRA_BENCH_CHAMADAS, TOVRA_BENCH_LIMITE_ENDPOINT): the
// calls that make no exchange, each beside its own p99 on the same server
// before.
void sem_envio(benchmark::State& state) {
  auto& duplo = mundo_pronto().sefaz();
  const int por_endpoint = limite_endpoint() + 16;
  const int parte_dos_envios = chamadas_em_andamento() - chamadas_em_andamento() / 10;
  for (auto _ : state) {
    sefaz_responde_em(0ms);
    servidor_tovra servidor(opcoes(), programa_medido());
    if (!servidor.iniciado()) {
      state.SkipWithError("o servidor não iniciou");
      return;
    }
    // The stored document the consultations ask for.
    const std::uint32_t numero = proximo_numero();
    {
      cliente c(frente::grpc, servidor, 0);
      if (!c.conectar() ||
          c.autorizar(modelo::nfe, numero, cnpj_sp, estado::sp, clock_type::now() + 30s) != desfecho::autorizada) {
        state.SkipWithError("o documento a consultar não foi autorizado");
        return;
      }
    }
    auto todas = sondas_sem_envio(servidor, tovra::test::pedidos::chave_de(modelo::nfe, numero, cnpj_sp));
    auto inicio = clock_type::now();
    std::map<std::string, sondas::resultado> livres;
    {
      std::vector<std::thread> threads;
      std::mutex mutex;
      for (auto& [nome_sonda, s] : todas)
        threads.emplace_back([&, &nome_sonda = nome_sonda, &s = s] {
          auto r = s.rodar(inicio + 500ms, inicio + 3500ms);
          std::lock_guard<std::mutex> lock(mutex);
          livres[nome_sonda] = std::move(r);
        });
      for (auto& t : threads) t.join();
    }

    duplo.definir_latencia({sefaz::servico::autorizacao, {}, sefaz::latencia::silencio()});
    std::vector<std::unique_ptr<carga>> cheios;
    for (const estado uf : {estado::sp, estado::am})
      for (const modelo m : {modelo::nfe, modelo::nfce}) {
        cheios.push_back(std::make_unique<carga>(
            servidor,
            carga::parametros{frente::grpc, por_endpoint, m, uf == estado::sp ? cnpj_sp : cnpj_am, uf, false, 50ms}));
        cheios.back()->iniciar(clock_type::now(), clock_type::now() + 3600s);
      }
    const auto ate = clock_type::now() + 20s;
    while (duplo.em_espera() < parte_dos_envios && clock_type::now() < ate) std::this_thread::sleep_for(20ms);
    const int retidas = duplo.em_espera();
    inicio = clock_type::now();
    std::map<std::string, sondas::resultado> cheias;
    {
      std::vector<std::thread> threads;
      std::mutex mutex;
      for (auto& [nome_sonda, s] : todas)
        threads.emplace_back([&, &nome_sonda = nome_sonda, &s = s] {
          auto r = s.rodar(inicio, inicio + 5s);
          std::lock_guard<std::mutex> lock(mutex);
          cheias[nome_sonda] = std::move(r);
        });
      for (auto& t : threads) t.join();
    }
    const int retidas_depois = duplo.em_espera();
    for (auto& c : cheios) c->parar();
    servidor.matar();
    duplo.falar();
    double recusadas = 0;
    for (auto& c : cheios) recusadas += c->juntar().recusadas;
    sefaz_responde_em(0ms);

    for (const auto& [nome_sonda, livre] : livres) {
      const auto& cheia = cheias[nome_sonda];
      const double p99_livre = percentil(livre.latencias_ms, 0.99);
      const double p99 = percentil(cheia.latencias_ms, 0.99);
      state.counters["p99_" + nome_sonda + "_livre_ms"] = p99_livre;
      state.counters["p99_" + nome_sonda + "_ms"] = p99;
      state.counters["alvo_max_p99_" + nome_sonda + "_ms"] = 1.5 * p99_livre + 50;
      state.counters["razao_p99_" + nome_sonda + "_livre"] = p99_livre > 0 ? p99 / p99_livre : 0;
      state.counters["falhas_" + nome_sonda] = cheia.falhas + livre.falhas;
      state.counters["alvo_max_falhas_" + nome_sonda] = 0;
      state.counters["chamadas_" + nome_sonda] = static_cast<double>(cheia.latencias_ms.size());
    }
    state.counters["envios_retidos"] = std::min(retidas, retidas_depois);
    state.counters["alvo_min_envios_retidos"] = parte_dos_envios;
    state.counters["clientes_cheios"] = 4 * por_endpoint;
    state.counters["recusadas_cheios"] = recusadas;
    state.counters["carga_maquina"] = carga_da_maquina();
  }
}

void registrar() {
  for (frente f : {frente::grpc, frente::kanten})
    benchmark::RegisterBenchmark((std::string("vazao_") + nome(f)).c_str(), vazao, f)
        ->Arg(0)
        ->Arg(100)
        ->Arg(500)
        ->Arg(2000)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  for (bool silencioso : {false, true})
    for (frente f : {frente::grpc, frente::legado, frente::kanten})
      benchmark::RegisterBenchmark(
          (std::string("isolamento_") + nome(f) + (silencioso ? "/am_silencioso" : "/am_6s")).c_str(), isolamento, f,
          silencioso)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
  // Ten times an endpoint's bound (TOVRA_BENCH_LIMITE_RECUSAS, 25: the
  // ratios of the defaults' 250 and 2,500 clients at a tenth of the load on
  // the machine), where the machine puts the server; then a thousand
  // clients against a bound of 100, the server on two and on four
  // processors of its own, and everything on the same four.
  //
  // Beside a server of its own, the thousand clients, the double and the
  // database take what the server's refusals give them work for: about
  // 0.2 ms of a processor a refusal, 3.4 processors at the 16,800 refusals a
  // second of four processors unpaced (the database 0.35 more), 1.4 at the
  // 2,000 of the gRPC front ends paced on two, and 2.5 to 3 for kanten's
  // 16,000 unpaced on two. They get half as many again, so that another
  // state's and the status's clients find a processor when they call.
  const int limite = variavel_inteira("TOVRA_BENCH_LIMITE_RECUSAS", 25);
  struct rodada {
    const char* sufixo;
    parametros_recusas p;
    // The processors the clients need beside the server's, by front end
    // (gRPC, legacy, kanten).
    int outros[3];
  };
  const rodada rodadas[] = {
      {"", {limite, 10 * limite, {}, 20, 100}, {0, 0, 0}},
      {"/mil_servidor_em_2", {100, 1000, {2, false}, 0, 150, 7500ms}, {3, 3, 5}},
      {"/mil_servidor_em_4", {100, 1000, {4, false}, 50, 150, 7500ms}, {6, 6, 6}},
      {"/mil_todos_nos_mesmos_4", {100, 1000, {4, true}, 0, 150, 7500ms}, {0, 0, 0}},
      // Tills whose software calls again later after a refusal: 200 ms, a
      // second, three, or anywhere from half a second to three.
      {"/mil_servidor_em_2/apos_200ms", {100, 1000, {2, false}, 0, 150, 7500ms, 200ms}, {3, 3, 5}},
      {"/mil_servidor_em_2/apos_1s", {100, 1000, {2, false}, 0, 150, 7500ms, 1000ms}, {3, 3, 5}},
      {"/mil_servidor_em_2/apos_3s", {100, 1000, {2, false}, 0, 150, 7500ms, 3000ms}, {3, 3, 5}},
      {"/mil_servidor_em_2/apos_0_5_a_3s", {100, 1000, {2, false}, 0, 150, 7500ms, 500ms, 3000ms}, {3, 3, 5}},
      {"/mil_servidor_em_4/apos_200ms", {100, 1000, {4, false}, 0, 150, 7500ms, 200ms}, {6, 6, 6}},
      {"/mil_servidor_em_4/apos_1s", {100, 1000, {4, false}, 0, 150, 7500ms, 1000ms}, {6, 6, 6}},
      {"/mil_servidor_em_4/apos_3s", {100, 1000, {4, false}, 0, 150, 7500ms, 3000ms}, {6, 6, 6}},
      {"/mil_servidor_em_4/apos_0_5_a_3s", {100, 1000, {4, false}, 0, 150, 7500ms, 500ms, 3000ms}, {6, 6, 6}},
      // The same, the double taking anywhere from 0.4 to 0.6 s, as the
      // authority's answers vary: with every exchange taking exactly 0.5 s,
      // a full endpoint's places free in waves half a second apart, which a
      // client back at a random moment meets only by chance.
      {"/mil_servidor_em_2/apos_0_5_a_3s/sefaz_0_4_a_0_6s",
       {100, 1000, {2, false}, 0, 150, 7500ms, 500ms, 3000ms, 100ms},
       {3, 3, 5}},
      {"/mil_servidor_em_4/apos_0_5_a_3s/sefaz_0_4_a_0_6s",
       {100, 1000, {4, false}, 0, 150, 7500ms, 500ms, 3000ms, 100ms},
       {6, 6, 6}},
  };
  for (const auto& r : rodadas)
    for (frente f : {frente::grpc, frente::legado, frente::kanten}) {
      auto p = r.p;
      p.onde.outros = r.outros[static_cast<int>(f)];
      benchmark::RegisterBenchmark((std::string("recusas_") + nome(f) + r.sufixo).c_str(), recusas, f, p)
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::RegisterBenchmark("sem_envio/todos_os_endpoints_silenciosos", sem_envio)
      ->Iterations(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // The clients' gRPC locks are Abseil's: without its check of their order,
  // which takes one lock of the whole process at every lock, a thousand
  // clients do not queue on each other (the server turns it off as well).
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  registrar();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
