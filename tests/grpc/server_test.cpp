#include <gtest/gtest.h>

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <google/protobuf/descriptor.h>

#include "app/chamada/contexto.h"
#include "app/chamada/processadores.h"
#include "app/chamada/trabalhadores.h"
#include "grpc/call_data.h"
#include "grpc/nao_implementado.h"
#include "app/chamada/envios.h"
#include "grpc/respostas_adiadas.h"
#include "grpc/old_grpc/service_manager.h"
#include "grpc/server.h"
#include "grpc/service/service_manager.h"
#include "support/grpc_client.h"
#include "tovra/grpc/service/backup.grpc.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/info.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"
#include "tovra/old-grpc/service/Configuracao.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

namespace {

namespace app_grpc = tovra::app::grpc;
namespace svc = tovra::grpc::service;
using endpoint = tovra::configuration::type::service::endpoint;
using namespace std::chrono_literals;
using tovra::test::grpc::canal;
using tovra::test::grpc::prazo;

// A method of the Info service that takes `atraso` to answer and counts its
// call objects, so that the call object's life can be watched from outside.
// While `segurar` is set it also waits for as long as its client does, and
// it notes whether the call context said the client waited when its work
// began and when it ended.
std::atomic<int> vivos{0};
std::atomic<int> em_processo{0};
std::atomic<int> maximo_em_processo{0};
std::atomic<int> atraso_ms{0};
std::atomic<bool> segurar{false};
std::atomic<bool> aguardava_no_inicio{false};
std::atomic<bool> aguardava_no_fim{false};
// At or above zero the door refuses every call, its answer held that many
// milliseconds, as the refusals' pace holds it while the processors are
// saturated.
std::atomic<int> ritmo_da_porta_ms{-1};
// While set, the door takes a place at `ponto_fila` for the document its
// client names in the metadata "documento", refusing it, held ten minutes,
// when there is none; the work notes the documents admitted in order and
// keeps its place until the test has let that many go.
std::atomic<bool> porta_com_fila{false};
const tovra::app::chamada::ponto_envio ponto_fila = std::string("https://fila:443");
std::mutex mutex_admitidos;
std::vector<std::string> admitidos;
std::atomic<int> liberados{0};

class versao_lenta final
    : public app_grpc::unary_call_data<svc::Info::AsyncService, tovra::grpc::request::info::ObterVersaoTovra,
                                       tovra::grpc::response::info::ObterVersaoTovra> {
 public:
  versao_lenta(svc::Info::AsyncService* s, ::grpc::ServerCompletionQueue* q) : unary_call_data(s, q) { ++vivos; }
  ~versao_lenta() override { --vivos; }

 private:
  void request() override { service_->RequestObterVersaoTovra(&ctx_, &request_, &responder_, cq_, cq_, this); }
  void spawn() override { app_grpc::criar<versao_lenta>(service_, cq_); }
  porta admitir() override {
    if (porta_com_fila.load()) {
      namespace ch = tovra::app::chamada;
      const auto& meta = ctx_.client_metadata();
      const auto it = meta.find("documento");
      if (it != meta.end()) nome_documento_.assign(it->second.data(), it->second.size());
      auto v = ch::envios_chamadas().tomar(ponto_fila, "https://fila:443", ch::documento_de(nome_documento_, 0));
      if (!v) {
        recusar_na_porta(600000ms);
        return porta::respondida;
      }
      vaga_.emplace(std::move(*v));
      return porta::seguir;
    }
    const int ritmo = ritmo_da_porta_ms.load();
    if (ritmo < 0) return porta::seguir;
    recusar_na_porta(std::chrono::milliseconds(ritmo));
    return porta::respondida;
  }
  void responder_recusa() override {
    finish_error(::grpc::Status(::grpc::StatusCode::RESOURCE_EXHAUSTED, "recusada na porta"));
  }
  void process() override {
    if (vaga_) {
      std::size_t vez = 0;
      {
        std::lock_guard<std::mutex> trava(mutex_admitidos);
        admitidos.push_back(nome_documento_);
        vez = admitidos.size();
      }
      while (static_cast<std::size_t>(liberados.load()) < vez) tovra::app::chamada::pausar(5ms);
      vaga_.reset();
    }
    aguardava_no_inicio = tovra::app::chamada::cliente_aguardando();
    const int agora = ++em_processo;
    int anterior = maximo_em_processo.load();
    while (agora > anterior && !maximo_em_processo.compare_exchange_weak(anterior, agora)) {
    }
    // It waits as a call waits on the tax authority: outside the processors.
    tovra::app::chamada::pausar(std::chrono::milliseconds(atraso_ms.load()));
    while (segurar.load() && tovra::app::chamada::cliente_aguardando()) tovra::app::chamada::pausar(5ms);
    aguardava_no_fim = tovra::app::chamada::cliente_aguardando();
    --em_processo;
    response_.set_versao_tovra("teste");
    finish(::grpc::Status::OK);
  }

  std::string nome_documento_;
  std::optional<tovra::app::chamada::envios_por_endpoint::vaga> vaga_;
};

// A streaming method that writes `situacoes` messages ("0", "1", ...) and
// ends with OK, or with INTERNAL when the CNPJ field says "falha"; its call
// objects are counted too.
std::atomic<int> fluxos_vivos{0};

class fluxo_teste final
    : public app_grpc::server_stream_call_data<svc::Xml::AsyncService, tovra::grpc::request::xml::DownloadXml,
                                               tovra::grpc::response::xml::DownloadXml> {
 public:
  fluxo_teste(svc::Xml::AsyncService* s, ::grpc::ServerCompletionQueue* q) : server_stream_call_data(s, q) {
    ++fluxos_vivos;
  }
  ~fluxo_teste() override { --fluxos_vivos; }

 private:
  void request() override { service_->RequestDownloadXml(&ctx_, &request_, &writer_, cq_, cq_, this); }
  void spawn() override { app_grpc::criar<fluxo_teste>(service_, cq_); }
  void process() override {
    if (request_.cnpj() == "recusa") return finish(::grpc::Status(::grpc::StatusCode::INVALID_ARGUMENT, "recusa"));
    send_next();
  }
  bool next(tovra::grpc::response::xml::DownloadXml& m, ::grpc::Status& status) override {
    if (enviadas_ < request_.situacoes()) {
      m.set_xml(std::to_string(enviadas_++));
      return true;
    }
    status = request_.cnpj() == "falha" ? ::grpc::Status(::grpc::StatusCode::INTERNAL, "Erro ao ler arquivo")
                                        : ::grpc::Status::OK;
    return false;
  }

  std::uint32_t enviadas_ = 0;
};

class gestor_teste final : public app_grpc::service_manager_interface {
 public:
  explicit gestor_teste(bool com_fluxo = true) : com_fluxo_(com_fluxo) {}
  void register_services(::grpc::ServerBuilder& b) override {
    b.RegisterService(&info_);
    b.RegisterService(&xml_);
  }
  void start(::grpc::ServerCompletionQueue* fila) override {
    app_grpc::criar<versao_lenta>(&info_, fila);
    app_grpc::iniciar_nao_implementados(info_, svc::Info::service_full_name(), {"ObterVersaoTovra"}, fila);
    if (com_fluxo_) app_grpc::criar<fluxo_teste>(&xml_, fila);
    app_grpc::iniciar_nao_implementados(xml_, svc::Xml::service_full_name(), {com_fluxo_ ? "DownloadXml" : "-"}, fila);
  }

 private:
  bool com_fluxo_;
  svc::Info::AsyncService info_;
  svc::Xml::AsyncService xml_;
};

struct servidor_teste {
  explicit servidor_teste(std::uint32_t threads = 4, bool com_fluxo = true)
      : s(endpoint{0, threads, "127.0.0.1"}, std::make_unique<gestor_teste>(com_fluxo)) {
    auto p = s.start();
    EXPECT_TRUE(p.has_value());
    porta = p.has_value() ? p.value() : 0;
  }
  app_grpc::server s;
  std::uint16_t porta = 0;
};

struct fluxo_recebido {
  std::vector<std::string> mensagens;
  ::grpc::Status status;
};

fluxo_recebido receber_fluxo(svc::Xml::Stub& stub, const std::string& modo, std::uint32_t mensagens) {
  ::grpc::ClientContext ctx;
  prazo(ctx);
  tovra::grpc::request::xml::DownloadXml req;
  req.set_cnpj(modo);
  req.set_situacoes(mensagens);
  fluxo_recebido r;
  auto leitor = stub.DownloadXml(&ctx, req);
  tovra::grpc::response::xml::DownloadXml m;
  while (leitor->Read(&m)) r.mensagens.push_back(m.xml());
  r.status = leitor->Finish();
  return r;
}

::grpc::Status obter_versao(svc::Info::Stub& stub, std::chrono::milliseconds limite = 30000ms) {
  ::grpc::ClientContext ctx;
  prazo(ctx, limite);
  tovra::grpc::request::info::ObterVersaoTovra req;
  tovra::grpc::response::info::ObterVersaoTovra resp;
  auto status = stub.ObterVersaoTovra(&ctx, req, &resp);
  if (status.ok()) {
    EXPECT_EQ(resp.versao_tovra(), "teste");
  }
  return status;
}

void esperar(const std::function<bool()>& condicao) {
  for (int i = 0; i < 500 && !condicao(); ++i) std::this_thread::sleep_for(10ms);
}

class grpc_server : public testing::Test {
 protected:
  void SetUp() override {
    atraso_ms = 0;
    maximo_em_processo = 0;
    segurar = false;
    ritmo_da_porta_ms = -1;
  }
  void TearDown() override {
    EXPECT_EQ(vivos.load(), 0) << "call objects left after the server ended";
    EXPECT_EQ(fluxos_vivos.load(), 0) << "stream call objects left after the server ended";
  }
};

TEST_F(grpc_server, stop_without_start_and_repeated_stop) {
  {
    app_grpc::server nunca(endpoint{0, 2}, std::make_unique<gestor_teste>());
    nunca.stop();
    nunca.stop();
  }
  servidor_teste t;
  t.s.stop();
  t.s.stop();
}

TEST_F(grpc_server, consecutive_calls_leave_only_the_waiting_objects) {
  servidor_teste t;
  ASSERT_NE(t.porta, 0);
  svc::Info::Stub stub(canal(t.porta));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(obter_versao(stub).ok());
  // Each answer's object is freed once its Finish event comes back.
  esperar([] { return vivos.load() == app_grpc::server::objetos_por_metodo; });
  EXPECT_EQ(vivos.load(), app_grpc::server::objetos_por_metodo);
  t.s.stop();
  EXPECT_EQ(vivos.load(), 0);
}

// The polling threads only hand the calls over to the shared workers: more
// calls than polling threads are processed at once.
TEST_F(grpc_server, calls_run_in_parallel_beyond_the_polling_threads) {
  servidor_teste t(3);
  atraso_ms = 300;
  auto c = canal(t.porta);
  std::vector<std::thread> clientes;
  std::atomic<int> ok{0};
  for (int i = 0; i < 6; ++i)
    clientes.emplace_back([&] {
      svc::Info::Stub stub(c);
      if (obter_versao(stub).ok()) ++ok;
    });
  for (auto& th : clientes) th.join();
  EXPECT_EQ(ok.load(), 6);
  EXPECT_EQ(maximo_em_processo.load(), 6);
}

// Past the workers' bound a call is answered at once, unary or streaming,
// while the calls in flight go on; nothing is queued.
TEST_F(grpc_server, calls_past_the_bound_of_calls_in_flight_are_refused_at_once) {
  auto& trabalhadores = tovra::app::chamada::trabalhadores_chamadas();
  const auto anterior = trabalhadores.maximo();
  trabalhadores.definir_maximo(2);
  {
    servidor_teste t(4);
    segurar = true;
    auto c = canal(t.porta);
    std::vector<std::thread> clientes;
    std::atomic<int> ok{0};
    for (int i = 0; i < 2; ++i)
      clientes.emplace_back([&] {
        svc::Info::Stub stub(c);
        if (obter_versao(stub).ok()) ++ok;
      });
    esperar([] { return em_processo.load() == 2; });
    ASSERT_EQ(em_processo.load(), 2);
    svc::Info::Stub stub(c);
    const auto recusada = obter_versao(stub);
    EXPECT_EQ(recusada.error_code(), ::grpc::StatusCode::RESOURCE_EXHAUSTED);
    EXPECT_EQ(recusada.error_message(),
              "O servidor atingiu o limite de chamadas em andamento; tente novamente em instantes");
    svc::Xml::Stub fluxo(c);
    const auto r = receber_fluxo(fluxo, "", 3);
    EXPECT_TRUE(r.mensagens.empty());
    EXPECT_EQ(r.status.error_code(), ::grpc::StatusCode::RESOURCE_EXHAUSTED);
    // The two still held when the others were answered.
    EXPECT_EQ(em_processo.load(), 2);
    EXPECT_EQ(ok.load(), 0);
    segurar = false;
    for (auto& th : clientes) th.join();
    EXPECT_EQ(ok.load(), 2);
    EXPECT_TRUE(obter_versao(stub).ok());
  }
  trabalhadores.definir_maximo(anterior);
}

// The door's refusal held for its pace: answered after it, or after a
// quarter of the time its client has left when that is sooner, never at its
// deadline; many held at once are all answered, and a stop answers those
// still held at once. No call object is left (checked on tear-down).
TEST_F(grpc_server, door_refusals_held_for_their_pace) {
  using relogio = std::chrono::steady_clock;
  struct caso {
    int ritmo_ms;
    std::chrono::milliseconds prazo;
    std::chrono::milliseconds minimo;
  };
  const caso casos[] = {{0, 30000ms, 0ms}, {300, 30000ms, 300ms}, {600000, 2000ms, 400ms}};
  servidor_teste t(4);
  auto c = canal(t.porta);
  svc::Info::Stub stub(c);
  for (const auto& k : casos) {
    SCOPED_TRACE(k.ritmo_ms);
    ritmo_da_porta_ms = k.ritmo_ms;
    const auto inicio = relogio::now();
    const auto s = obter_versao(stub, k.prazo);
    EXPECT_EQ(s.error_code(), ::grpc::StatusCode::RESOURCE_EXHAUSTED);
    EXPECT_EQ(s.error_message(), "recusada na porta");
    EXPECT_GE(relogio::now() - inicio, k.minimo);
  }

  // 100 clients refused again and again, each answer held 20 to 40 ms.
  ritmo_da_porta_ms = 30;
  std::atomic<int> recusadas{0};
  std::vector<std::thread> clientes;
  for (int i = 0; i < 100; ++i)
    clientes.emplace_back([&] {
      svc::Info::Stub s(c);
      for (int j = 0; j < 10; ++j)
        if (obter_versao(s).error_code() == ::grpc::StatusCode::RESOURCE_EXHAUSTED) ++recusadas;
    });
  for (auto& th : clientes) th.join();
  EXPECT_EQ(recusadas.load(), 1000);

  // Held for ten minutes (a quarter of their 60 s deadlines: 15 s), and the
  // stop answers them.
  ritmo_da_porta_ms = 600000;
  clientes.clear();
  std::atomic<int> respondidas{0};
  for (int i = 0; i < 20; ++i)
    clientes.emplace_back([&] {
      svc::Info::Stub s(c);
      if (obter_versao(s, 60000ms).error_code() == ::grpc::StatusCode::RESOURCE_EXHAUSTED) ++respondidas;
    });
  esperar([] { return app_grpc::respostas_adiadas::do_processo().pendentes() == 20; });
  ASSERT_EQ(app_grpc::respostas_adiadas::do_processo().pendentes(), 20u);
  const auto parada = relogio::now();
  t.s.stop();
  EXPECT_LT(relogio::now() - parada, 10s);
  for (auto& th : clientes) th.join();
  EXPECT_EQ(respondidas.load(), 20);
}

// Refusals held for the pace become admissions in the order their documents
// were first refused: each place that frees at the full endpoint wakes the
// held refusal of the document that waited longest, which goes through the
// door again and takes it, long before its pace is over; a document refused
// after them (a client that sent its next one at once) waits its turn
// behind them.
TEST_F(grpc_server, held_refusals_admitted_in_the_order_their_documents_waited) {
  using relogio = std::chrono::steady_clock;
  namespace ch = tovra::app::chamada;
  auto& envios = ch::envios_chamadas();
  const auto maximo = envios.maximo();
  envios.definir_maximo(1);
  {
    std::lock_guard<std::mutex> trava(mutex_admitidos);
    admitidos.clear();
  }
  liberados = 0;
  porta_com_fila = true;
  servidor_teste t(4);
  auto c = canal(t.porta);
  auto& adiadas = app_grpc::respostas_adiadas::do_processo();
  std::optional<ch::envios_por_endpoint::vaga> ocupada = envios.tomar(ponto_fila, "", ch::documento_de("h", 0));
  ASSERT_TRUE(ocupada);
  std::vector<std::thread> clientes;
  std::atomic<int> autorizadas{0};
  const auto pedir = [&](const char* doc) {
    clientes.emplace_back([&, doc] {
      svc::Info::Stub s(c);
      ::grpc::ClientContext ctx;
      prazo(ctx, 60000ms);
      ctx.AddMetadata("documento", doc);
      tovra::grpc::request::info::ObterVersaoTovra req;
      tovra::grpc::response::info::ObterVersaoTovra resp;
      if (s.ObterVersaoTovra(&ctx, req, &resp).ok()) ++autorizadas;
    });
  };
  const auto inicio = relogio::now();
  std::size_t held = 0;
  for (const char* doc : {"a", "b", "c"}) {
    pedir(doc);
    ++held;
    esperar([&] { return adiadas.pendentes() == held; });
    ASSERT_EQ(adiadas.pendentes(), held) << doc;
  }
  // Each row: what the place that frees goes to, and the document that
  // arrives then.
  struct linha {
    const char* entra;
    const char* chega;
  };
  const linha tabela[] = {{"a", "d"}, {"b", nullptr}, {"c", nullptr}, {"d", nullptr}};
  ocupada.reset();
  for (std::size_t i = 0; i < std::size(tabela); ++i) {
    SCOPED_TRACE(tabela[i].entra);
    esperar([&] {
      std::lock_guard<std::mutex> trava(mutex_admitidos);
      return admitidos.size() > i;
    });
    {
      std::lock_guard<std::mutex> trava(mutex_admitidos);
      ASSERT_EQ(admitidos.size(), i + 1);
      EXPECT_EQ(admitidos[i], tabela[i].entra);
    }
    if (tabela[i].chega != nullptr) {
      pedir(tabela[i].chega);
      esperar([&] { return adiadas.pendentes() == 3; });
      EXPECT_EQ(adiadas.pendentes(), 3u);
    }
    ++liberados;
  }
  for (auto& th : clientes) th.join();
  EXPECT_EQ(autorizadas.load(), 4);
  // Woken, not answered at their pace's end (a quarter of a minute).
  EXPECT_LT(relogio::now() - inicio, 10s);
  EXPECT_EQ(envios.aguardando(ponto_fila), 0u);
  porta_com_fila = false;
  envios.definir_maximo(maximo);
}

// The work learns from the call context that its client has gone: its
// deadline passed, or it cancelled the call.
TEST_F(grpc_server, the_work_is_told_when_its_client_no_longer_waits) {
  struct caso {
    const char* nome;
    std::chrono::milliseconds prazo;
    bool cancelar;
    bool aguarda_no_fim;
  };
  const caso casos[] = {
      {"prazo vencido", 300ms, false, false},
      {"chamada cancelada", 30000ms, true, false},
      {"cliente esperando", 30000ms, false, true},
  };
  servidor_teste t(2);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    segurar = !c.aguarda_no_fim;
    aguardava_no_inicio = false;
    aguardava_no_fim = !c.aguarda_no_fim;
    svc::Info::Stub stub(canal(t.porta));
    ::grpc::ClientContext ctx;
    prazo(ctx, c.prazo);
    std::thread cancela([&] {
      if (!c.cancelar) return;
      esperar([] { return em_processo.load() == 1; });
      ctx.TryCancel();
    });
    tovra::grpc::request::info::ObterVersaoTovra req;
    tovra::grpc::response::info::ObterVersaoTovra resp;
    const auto status = stub.ObterVersaoTovra(&ctx, req, &resp);
    cancela.join();
    // The server counts the deadline from the request's arrival, so an answer
    // written as it passes there may still reach the client in time.
    if (c.prazo > 1000ms) {
      EXPECT_EQ(status.ok(), c.aguarda_no_fim) << status.error_message();
    }
    // The work ends by itself once its client has gone.
    esperar([] { return em_processo.load() == 0; });
    segurar = false;
    esperar([] { return em_processo.load() == 0; });
    EXPECT_TRUE(aguardava_no_inicio.load());
    EXPECT_EQ(aguardava_no_fim.load(), c.aguarda_no_fim);
  }
}

TEST_F(grpc_server, stop_finishes_the_calls_in_progress) {
  servidor_teste t(4);
  atraso_ms = 500;
  auto c = canal(t.porta);
  std::vector<std::thread> clientes;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i)
    clientes.emplace_back([&] {
      svc::Info::Stub stub(c);
      if (obter_versao(stub).ok()) ++ok;
    });
  esperar([] { return em_processo.load() == 4; });
  ASSERT_EQ(em_processo.load(), 4);
  t.s.stop();
  // stop returned: every call in progress had its answer.
  EXPECT_EQ(em_processo.load(), 0);
  for (auto& th : clientes) th.join();
  EXPECT_EQ(ok.load(), 4);
}

// A unary call still running when the grace is over gets its answer
// before the stop returns; a stream whose client never reads is cancelled.
TEST_F(grpc_server, stop_answers_unary_calls_and_cancels_streams_after_the_grace) {
  servidor_teste t(4);
  atraso_ms = 4500;
  ::grpc::Status unario;
  std::thread cliente([&] {
    svc::Info::Stub stub(canal(t.porta));
    unario = obter_versao(stub);
  });
  // The stream on a connection of its own, so that its unread messages hold
  // no window the unary answer needs.
  ::grpc::ChannelArguments argumentos;
  argumentos.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  svc::Xml::Stub fluxo(::grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(t.porta),
                                                   ::grpc::InsecureChannelCredentials(), argumentos));
  ::grpc::ClientContext ctx;
  prazo(ctx, 60000ms);
  tovra::grpc::request::xml::DownloadXml req;
  req.set_situacoes(10'000'000);
  auto leitor = fluxo.DownloadXml(&ctx, req);
  tovra::grpc::response::xml::DownloadXml m;
  ASSERT_TRUE(leitor->Read(&m));
  esperar([] { return em_processo.load() == 1; });
  ASSERT_EQ(em_processo.load(), 1);

  t.s.stop();
  EXPECT_EQ(em_processo.load(), 0);
  cliente.join();
  EXPECT_TRUE(unario.ok()) << unario.error_message();
  std::uint32_t lidas = 1;
  while (leitor->Read(&m)) ++lidas;
  // Cut short: cancelled, or the connection gone before the reset arrived.
  const auto codigo = leitor->Finish().error_code();
  EXPECT_TRUE(codigo == ::grpc::StatusCode::CANCELLED || codigo == ::grpc::StatusCode::UNAVAILABLE) << codigo;
  EXPECT_LT(lidas, req.situacoes());
}

// Stops in the middle of 200 concurrent calls, unary and streams, repeated:
// the process never aborts, every client gets an end and no call object is
// left behind (checked on tear-down).
TEST_F(grpc_server, repeated_stops_under_200_concurrent_calls) {
  atraso_ms = 2;
  for (int rodada = 0; rodada < 5; ++rodada) {
    SCOPED_TRACE(rodada);
    auto t = std::make_unique<servidor_teste>(4);
    auto c = canal(t->porta);
    std::atomic<int> respondidas{0};
    std::vector<std::thread> clientes;
    for (int i = 0; i < 200; ++i)
      clientes.emplace_back([&, i] {
        for (int j = 0; j < 20; ++j) {
          if (i % 10 == 0) {
            svc::Xml::Stub stub(c);
            (void)receber_fluxo(stub, "ok", 50);
          } else {
            svc::Info::Stub stub(c);
            (void)obter_versao(stub);
          }
          ++respondidas;
        }
      });
    esperar([&] { return respondidas.load() >= 200; });
    t->s.stop();
    for (auto& th : clientes) th.join();
    EXPECT_EQ(respondidas.load(), 200 * 20);
    t.reset();
    EXPECT_EQ(vivos.load(), 0);
    EXPECT_EQ(fluxos_vivos.load(), 0);
  }
}

TEST_F(grpc_server, client_gone_before_the_answer) {
  servidor_teste t(2);
  atraso_ms = 400;
  auto c = canal(t.porta);
  svc::Info::Stub stub(c);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(obter_versao(stub, 50ms).error_code(), ::grpc::StatusCode::DEADLINE_EXCEEDED);
  {
    // A cancelled call and a closed channel, both mid-call.
    ::grpc::ClientContext ctx;
    tovra::grpc::request::info::ObterVersaoTovra req;
    tovra::grpc::response::info::ObterVersaoTovra resp;
    std::thread cancela([&] {
      std::this_thread::sleep_for(100ms);
      ctx.TryCancel();
    });
    EXPECT_EQ(stub.ObterVersaoTovra(&ctx, req, &resp).error_code(), ::grpc::StatusCode::CANCELLED);
    cancela.join();
  }
  esperar([] { return em_processo.load() == 0; });
  atraso_ms = 0;
  EXPECT_TRUE(obter_versao(stub).ok());
  esperar([] { return vivos.load() == app_grpc::server::objetos_por_metodo; });
  EXPECT_EQ(vivos.load(), app_grpc::server::objetos_por_metodo);
}

// The stream's messages arrive in order and the call ends with the status
// the endpoint gives, an error after messages included; a rejection sends
// no message; a reader that cancels mid-stream leaves the server serving.
TEST_F(grpc_server, server_stream_writes_in_order_and_ends_with_its_status) {
  servidor_teste t(3);
  svc::Xml::Stub stub(canal(t.porta));
  const struct {
    const char* modo;
    std::uint32_t mensagens;
    ::grpc::StatusCode codigo;
  } casos[] = {{"ok", 0, ::grpc::StatusCode::OK},
               {"ok", 1, ::grpc::StatusCode::OK},
               {"ok", 200, ::grpc::StatusCode::OK},
               {"falha", 3, ::grpc::StatusCode::INTERNAL},
               {"recusa", 5, ::grpc::StatusCode::INVALID_ARGUMENT}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.modo) + " " + std::to_string(c.mensagens));
    const auto r = receber_fluxo(stub, c.modo, c.mensagens);
    EXPECT_EQ(r.status.error_code(), c.codigo) << r.status.error_message();
    const std::uint32_t esperadas = c.codigo == ::grpc::StatusCode::INVALID_ARGUMENT ? 0 : c.mensagens;
    ASSERT_EQ(r.mensagens.size(), esperadas);
    for (std::uint32_t i = 0; i < esperadas; ++i) EXPECT_EQ(r.mensagens[i], std::to_string(i));
  }
  {
    ::grpc::ClientContext ctx;
    tovra::grpc::request::xml::DownloadXml req;
    req.set_situacoes(1'000'000);
    auto leitor = stub.DownloadXml(&ctx, req);
    tovra::grpc::response::xml::DownloadXml m;
    ASSERT_TRUE(leitor->Read(&m));
    EXPECT_EQ(m.xml(), "0");
    ctx.TryCancel();
    while (leitor->Read(&m)) {
    }
    EXPECT_EQ(leitor->Finish().error_code(), ::grpc::StatusCode::CANCELLED);
  }
  // The cancelled call's object is gone; only the waiting ones are left.
  esperar([] { return fluxos_vivos.load() == app_grpc::server::objetos_por_metodo; });
  EXPECT_EQ(fluxos_vivos.load(), app_grpc::server::objetos_por_metodo);
  const auto r = receber_fluxo(stub, "ok", 3);
  EXPECT_TRUE(r.status.ok());
  EXPECT_EQ(r.mensagens.size(), 3u);
  // Calls of the service's other methods go to their own objects.
  auto bruto = tovra::test::grpc::chamar_bruto(canal(t.porta), "/tovra.grpc.service.Xml/RecuperarXml", "");
  EXPECT_EQ(bruto.status.error_code(), ::grpc::StatusCode::UNIMPLEMENTED);
}

// A streaming method without its endpoint answers at once, without message.
TEST_F(grpc_server, streaming_method_without_endpoint_answers_unimplemented) {
  servidor_teste t(2, false);
  svc::Xml::Stub stub(canal(t.porta));
  for (int i = 0; i < 2; ++i) {
    const auto r = receber_fluxo(stub, "ok", 3);
    EXPECT_EQ(r.status.error_code(), ::grpc::StatusCode::UNIMPLEMENTED);
    EXPECT_TRUE(r.mensagens.empty());
  }
}

TEST_F(grpc_server, port_in_use_fails_the_start) {
  servidor_teste t;
  app_grpc::server segundo(endpoint{t.porta, 2, "127.0.0.1"}, std::make_unique<gestor_teste>());
  auto p = segundo.start();
  ASSERT_FALSE(p.has_value());
  EXPECT_NE(p.get_error().get_message().find("127.0.0.1:" + std::to_string(t.porta)), std::string::npos);
  segundo.stop();
  // The first one still serves.
  svc::Info::Stub stub(canal(t.porta));
  EXPECT_TRUE(obter_versao(stub).ok());
}

// Every method has its endpoint; a path a server does not serve (of the other
// API, or of no API) answers UNIMPLEMENTED at once, a streaming one too.
TEST(grpc_server_api, methods_without_endpoint_answer_unimplemented) {
  app_grpc::server atual(endpoint{0, 2, "127.0.0.1"}, std::make_unique<app_grpc::service::service_manager>());
  app_grpc::server legado(endpoint{0, 2, "127.0.0.1"}, std::make_unique<tovra::app::old_grpc::service_manager>());
  auto pa = atual.start();
  auto pl = legado.start();
  ASSERT_TRUE(pa.has_value());
  ASSERT_TRUE(pl.has_value());
  ASSERT_NE(pa.value(), pl.value());
  auto ca = canal(pa.value());
  auto cl = canal(pl.value());

  const struct {
    bool legado;
    const char* metodo;
  } casos[] = {
      {false, "/tovra.grpc.service.DOCe/NaoExiste"},        {false, "/TOVRA.Grpc.Service.NFe/Autorizar"},
      {true, "/tovra.grpc.service.Empresa/Cadastrar"},      {true, "/tovra.grpc.service.Xml/DownloadXml"},
      {true, "/TOVRA.Grpc.Service.Configuracao/NaoExiste"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.metodo);
    // Twice: the successor of the first object answers the second call.
    for (int i = 0; i < 2; ++i) {
      auto r = tovra::test::grpc::chamar_bruto(k.legado ? cl : ca, k.metodo, "", 5000ms);
      EXPECT_EQ(r.status.error_code(), ::grpc::StatusCode::UNIMPLEMENTED) << r.status.error_message();
    }
  }
  // Every DOCe method has its endpoint: an empty request is answered by it.
  const auto* doce =
      google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(svc::DOCe::service_full_name());
  ASSERT_NE(doce, nullptr);
  ASSERT_EQ(doce->method_count(), 17);
  for (int i = 0; i < doce->method_count(); ++i) {
    const std::string metodo = "/tovra.grpc.service.DOCe/" + doce->method(i)->name();
    SCOPED_TRACE(metodo);
    auto r = tovra::test::grpc::chamar_bruto(ca, metodo, "", 5000ms);
    EXPECT_NE(r.status.error_code(), ::grpc::StatusCode::UNIMPLEMENTED);
    EXPECT_NE(r.status.error_code(), ::grpc::StatusCode::OK);
  }
  // Every method of the other services of the current API has its endpoint.
  for (const char* nome :
       {"Info", "Empresa", "Cancelamento", "Backup", "Inutilizacao", "PrintService", "Standby", "Xml"}) {
    const auto* servico = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(
        std::string("tovra.grpc.service.") + nome);
    ASSERT_NE(servico, nullptr) << nome;
    for (int i = 0; i < servico->method_count(); ++i) {
      const std::string metodo = "/" + servico->full_name() + "/" + servico->method(i)->name();
      SCOPED_TRACE(metodo);
      auto r = tovra::test::grpc::chamar_bruto(ca, metodo, "", 5000ms);
      EXPECT_NE(r.status.error_code(), ::grpc::StatusCode::UNIMPLEMENTED) << r.status.error_message();
    }
  }
  // The administration services that take a CNPJ answer through their
  // endpoints: an empty one is refused before any operation runs.
  for (const char* nome : {svc::Empresa::service_full_name(), svc::Cancelamento::service_full_name(),
                           svc::Inutilizacao::service_full_name()}) {
    const auto* servico = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(nome);
    ASSERT_NE(servico, nullptr);
    for (int i = 0; i < servico->method_count(); ++i) {
      const std::string metodo = std::string("/") + nome + "/" + servico->method(i)->name();
      SCOPED_TRACE(metodo);
      auto r = tovra::test::grpc::chamar_bruto(ca, metodo, "", 5000ms);
      EXPECT_EQ(r.status.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
      EXPECT_EQ(r.status.error_message(), "CNPJ inválido");
    }
  }
  // A method of another API is not served here at all.
  auto r = tovra::test::grpc::chamar_bruto(cl, "/tovra.grpc.service.DOCe/CartaCorrecao", "", 5000ms);
  EXPECT_EQ(r.status.error_code(), ::grpc::StatusCode::UNIMPLEMENTED);
  legado.stop();
  atual.stop();
}

}  // namespace
