#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cliente_e2e.h"
#include "kanten/processo/mundo.h"
#include "mundo.h"
#include "nfe_exemplo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "support/grpc_client.h"
#include "support/kanten_client.h"
#include "support/paths.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/print_service.grpc.pb.h"
#include "velk/xml/document.h"

// The real server while its database goes away and comes back: this program
// runs a MariaDB of its own (stopping the shared one would fail the tests
// running beside it), started before the world is built.
namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;

std::filesystem::path& diretorio_banco() {
  static std::filesystem::path d;
  return d;
}

process_result dev_db(const std::string& comando) {
  process_options o;
  o.env = {{"TOVRA_DB_DIR", diretorio_banco().string()}};
  o.timeout = 120s;
  return run_process((source_dir() / "scripts/dev-db").string(), {comando}, o);
}

req::AutorizarXml pedido_autorizar(std::uint32_t numero) { return pedidos::pedido_autorizar(modelo::nfe, numero); }

// Requests arriving while the database is stopped and started again each
// end, in bounded time, with OK or a clear error; afterwards the same server
// authorises again without a restart.
TEST(banco_e2e, mariadb_parado_e_retomado_enquanto_chegam_pedidos) {
  mundo& m = mundo::obter();
  m.gravar_arquivos_programa();
  const std::string autorizado = chave(modelo::nfe, 7301).to_string();
  sistema::servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  const auto porta = servidor.porta_grpc();
  {
    resp::AutorizarXml a;
    auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta));
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx, 30000ms);
    const auto status = stub.AutorizarXml(&ctx, pedido_autorizar(7301), &a);
    ASSERT_TRUE(status.ok()) << status.error_message();
    ASSERT_EQ(a.situacao(), gdata::SITUACAO_AUTORIZADO);
  }

  std::atomic<bool> parar{false};
  struct contagem {
    int ok = 0, erro = 0, sem_texto = 0, prazo = 0;
    std::set<std::string> textos;
  };
  auto consultas = std::async(std::launch::async, [&] {
    contagem c;
    auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta));
    while (!parar.load()) {
      req::ConsultarDocumentoEletronico r;
      r.set_cnpj("11222333000181");
      r.set_chave(autorizado);
      resp::ConsultarDocumentoEletronico out;
      ::grpc::ClientContext ctx;
      tovra::test::grpc::prazo(ctx, 20000ms);
      const auto status = stub.ConsultarDocumentoEletronico(&ctx, r, &out);
      if (status.ok()) {
        ++c.ok;
      } else if (status.error_code() == ::grpc::StatusCode::DEADLINE_EXCEEDED) {
        ++c.prazo;
      } else {
        ++c.erro;
        if (status.error_message().empty()) ++c.sem_texto;
        c.textos.insert(status.error_message());
      }
      std::this_thread::sleep_for(20ms);
    }
    return c;
  });
  std::this_thread::sleep_for(300ms);
  const auto parado = dev_db("stop");
  ASSERT_TRUE(parado.succeeded()) << parado.err;
  std::this_thread::sleep_for(1500ms);
  const auto iniciado = dev_db("start");
  ASSERT_TRUE(iniciado.succeeded()) << iniciado.err;

  // Served again by the same process: a new document is authorised.
  bool de_novo = false;
  std::string ultimo;
  const auto fim = std::chrono::steady_clock::now() + 60s;
  while (!de_novo && std::chrono::steady_clock::now() < fim) {
    resp::AutorizarXml a;
    auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta));
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx, 30000ms);
    const auto status = stub.AutorizarXml(&ctx, pedido_autorizar(7302), &a);
    de_novo = status.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO;
    ultimo = status.error_message();
    if (!de_novo) std::this_thread::sleep_for(500ms);
  }
  parar.store(true);
  const contagem c = consultas.get();
  EXPECT_TRUE(de_novo) << ultimo << "\n" << servidor.err();
  EXPECT_TRUE(servidor.rodando());
  EXPECT_GT(c.ok, 0);
  EXPECT_GT(c.erro, 0) << "no request met the stopped database";
  EXPECT_EQ(c.sem_texto, 0);
  // The query by key answers every failure, the outage too, with its own text.
  EXPECT_EQ(c.textos, (std::set<std::string>{"Falha ao consultar documento eletrônico"}));
  EXPECT_EQ(c.prazo, 0);
  EXPECT_TRUE(m.sefaz().protocolo_autorizacao(chave(modelo::nfe, 7302).to_string()).has_value());
  const auto r = servidor.parar();
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// The database stopped while the double holds the answers of an
// authorisation and of a cancellation (of another document) it has already
// made, and started again within the calls' SEFAZ time-out: the server
// saves each answer once the database is back, and answers and stores one
// document authorised and the other cancelled, with the double's protocols.
TEST(banco_e2e, resposta_da_receita_gravada_quando_o_banco_volta) {
  mundo& m = mundo::obter();
  m.gravar_arquivos_programa();
  m.sefaz().limpar_regras();
  const std::string autorizar = chave(modelo::nfe, 7311).to_string();
  const std::string cancelar = chave(modelo::nfe, 7312).to_string();
  sistema::servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  const auto porta = servidor.porta_grpc();
  auto stub = tovra::grpc::service::DOCe::Stub(tovra::test::grpc::canal(porta));
  {
    resp::AutorizarXml a;
    const auto status =
        tovra::test::grpc::chamar(stub, &tovra::grpc::service::DOCe::Stub::AutorizarXml, pedido_autorizar(7312), a);
    ASSERT_TRUE(status.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO) << status.error_message();
  }
  auto reter = [&](sefaz::servico servico, const std::string& k) {
    sefaz::regra r;
    r.servico = servico;
    r.chave = k;
    r.acao.t = sefaz::cenario::tipo::atraso;
    r.acao.atraso = 4s;
    r.vezes = 1;
    m.sefaz().adicionar_regra(r);
  };
  reter(sefaz::servico::autorizacao, autorizar);
  reter(sefaz::servico::evento, cancelar);

  auto autorizacao = std::async(std::launch::async, [&] {
    resp::AutorizarXml a;
    const auto status =
        tovra::test::grpc::chamar(stub, &tovra::grpc::service::DOCe::Stub::AutorizarXml, pedido_autorizar(7311), a);
    return std::make_pair(status, a.situacao() == gdata::SITUACAO_AUTORIZADO);
  });
  auto cancelamento = std::async(std::launch::async, [&] {
    resp::Cancelar x;
    const auto status = tovra::test::grpc::chamar(stub, &tovra::grpc::service::DOCe::Stub::Cancelar,
                                                  pedidos::pedido_cancelar(cancelar), x);
    return std::make_pair(status, x.codigo_resposta() == 135u);
  });
  // Both requests at the double, their answers held: the database goes away
  // and comes back after the answers went out.
  const auto limite = std::chrono::steady_clock::now() + 30s;
  while ((sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {autorizar}) == 0 ||
          sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {cancelar, "110111"}) == 0) &&
         std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(20ms);
  const auto recebidas = std::chrono::steady_clock::now();
  const auto parado = dev_db("stop");
  EXPECT_TRUE(parado.succeeded()) << parado.err;
  std::this_thread::sleep_until(recebidas + 5s);
  const auto iniciado = dev_db("start");
  EXPECT_TRUE(iniciado.succeeded()) << iniciado.err;

  const auto a = autorizacao.get();
  EXPECT_TRUE(a.first.ok()) << a.first.error_message() << "\n" << servidor.err();
  EXPECT_TRUE(a.second);
  const auto protocolo = m.sefaz().protocolo_autorizacao(autorizar);
  ASSERT_TRUE(protocolo.has_value());
  // Read on, so that both calls are looked at whatever the first shows.
  auto texto = [](const auto& protocolo) { return protocolo ? std::to_string(*protocolo) : std::string(); };
  {
    const auto linha = m.ler(chave(modelo::nfe, 7311));
    EXPECT_EQ(linha.get_situacao(), repository::entity::documento_eletronico::situacao::autorizado);
    EXPECT_EQ(texto(linha.get_protocolo_autorizacao()), *protocolo);
  }
  const auto c = cancelamento.get();
  EXPECT_TRUE(c.first.ok()) << c.first.error_message() << "\n" << servidor.err();
  EXPECT_TRUE(c.second);
  ASSERT_TRUE(m.sefaz().cancelada(cancelar));
  const auto linha = m.ler(chave(modelo::nfe, 7312));
  EXPECT_EQ(linha.get_situacao(), repository::entity::documento_eletronico::situacao::cancelado);
  EXPECT_EQ(texto(linha.get_protocolo_cancelamento()), m.sefaz().protocolo_evento(cancelar, "110111").value_or(""));
  EXPECT_TRUE(servidor.rodando());
  const auto r = servidor.parar();
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Lines of `log` that hold every one of `trechos`.
std::vector<std::string> linhas_com(const std::string& log, std::initializer_list<std::string_view> trechos) {
  std::vector<std::string> out;
  std::size_t inicio = 0;
  while (inicio < log.size()) {
    const std::size_t fim = std::min(log.find('\n', inicio), log.size());
    const std::string_view linha(log.data() + inicio, fim - inicio);
    bool todos = true;
    for (const auto t : trechos) todos = todos && linha.find(t) != std::string_view::npos;
    if (todos) out.emplace_back(linha);
    inicio = fim + 1;
  }
  return out;
}

const std::string falha_do_banco = "Falha ao conectar-se ao banco de dados";

// A print-service client of the current API polling for the world's company.
class cliente_print_service {
 public:
  cliente_print_service(std::uint16_t porta, const std::string& id) : stub_(tovra::test::grpc::canal(porta)) {
    poll_.add_lista_cnpj(mundo::obter().cnpj.to_string());
    poll_.set_printer_requisitar_email(true);
    poll_.set_printer_requisitar_impressao(true);
    poll_.set_unique_id(id);
  }
  ::grpc::Status consultar() {
    tovra::grpc::response::printservice::ConectarPrintService r;
    return tovra::test::grpc::chamar(stub_, &tovra::grpc::service::PrintService::Stub::ConectarPrintService, poll_, r);
  }
  tovra::grpc::service::PrintService::Stub& stub() { return stub_; }

 private:
  tovra::grpc::request::printservice::ConectarPrintService poll_;
  tovra::grpc::service::PrintService::Stub stub_;
};

// The server's lines of failed polls.
std::vector<std::string> linhas_sem_banco(const sistema::servidor_tovra& servidor) {
  return linhas_com(servidor.err(), {"[error]", "tovra.servico.conectarprintservice"});
}

// The polls a line of failed polls counts.
int chamadas_com_falha(const std::string& linha) {
  const auto conta = linha.find(" chamadas_com_falha=\"");
  return conta == std::string::npos ? -1 : std::stoi(linha.substr(conta + 21));
}

// The database stopped under print-service clients that poll without a
// pause: every poll, through the current API and kanten, is answered the
// database's failure, as the company listing is, and the server writes the
// poll's failure line once, then at most once per 10 s with the polls that
// failed since the line before.
TEST(banco_e2e, print_service_sem_banco_responde_a_falha_do_banco_e_a_conta_a_cada_10_s) {
  namespace ps = tovra::grpc::service;
  namespace psreq = tovra::grpc::request::printservice;
  namespace psresp = tovra::grpc::response::printservice;
  namespace nk = tovra::network::kanten;
  mundo& m = mundo::obter();
  m.gravar_arquivos_programa();
  sistema::servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  cliente_print_service cliente(servidor.porta_grpc(), "ps-sem-banco");
  const auto consultar_grpc = [&] { return cliente.consultar(); };
  ASSERT_TRUE(consultar_grpc().ok());

  const auto parado = dev_db("stop");
  ASSERT_TRUE(parado.succeeded()) << parado.err;
  struct de_volta {
    ~de_volta() { (void)dev_db("start"); }
  } banco_de_volta;

  const auto st = consultar_grpc();
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), falha_do_banco);
  {
    psreq::RecuperarEmpresas pedido;
    pedido.add_cpnjs(m.cnpj.to_string());
    psresp::RecuperarEmpresas r;
    const auto empresas =
        tovra::test::grpc::chamar(cliente.stub(), &ps::PrintService::Stub::RecuperarEmpresas, pedido, r);
    EXPECT_EQ(empresas.error_code(), ::grpc::StatusCode::CANCELLED);
    EXPECT_EQ(empresas.error_message(), falha_do_banco);
  }
  nk::request::conectar_print_service pedido_kanten;
  pedido_kanten.lista_cnpj = {m.cnpj};
  pedido_kanten.unique_id = "ps-sem-banco";
  // The polls made since the first one, and those answered the database's
  // failure. The error list, and the status answer of the versions before it.
  int feitas = 0, falhas = 0;
  for (const auto versao : {kanten::versao_mais_nova, kanten::versao_sem_lista}) {
    SCOPED_TRACE(versao);
    auto c = kanten_client::conectar(servidor.porta_kanten());
    ASSERT_TRUE(c && c->handshake(versao));
    const auto r = kanten::trocar(*c, nk::message(pedido_kanten), versao);
    ++feitas;
    ++falhas;
    if (versao == kanten::versao_mais_nova)
      kanten::esperar_lista(r, falha_do_banco, {{falha_do_banco, {}}});
    else
      kanten::esperar_status(r, 48, 2, falha_do_banco);
  }

  // Pollers that do not pause, one on each front end, for a little over
  // 10 s: the second line comes at the end of the first 10 s.
  const auto linhas = [&] { return linhas_sem_banco(servidor); };
  auto c = kanten_client::conectar(servidor.porta_kanten());
  ASSERT_TRUE(c && c->handshake(kanten::versao_mais_nova));
  const auto fim = std::chrono::steady_clock::now() + 15s;
  while (linhas().size() < 2 && std::chrono::steady_clock::now() < fim) {
    for (int i = 0; i < 20; ++i) {
      falhas += consultar_grpc().error_message() == falha_do_banco;
      const auto r = kanten::trocar(*c, nk::message(pedido_kanten), kanten::versao_mais_nova);
      falhas += r && r->como<84>() && r->como<84>()->texto == falha_do_banco;
      feitas += 2;
      std::this_thread::sleep_for(5ms);
    }
  }
  EXPECT_EQ(falhas, feitas);
  const auto escritas = linhas();
  ASSERT_EQ(escritas.size(), 2u) << servidor.err();
  for (const auto& l : escritas) {
    EXPECT_NE(l.find("Falha ao conectar com o banco de dados"), std::string::npos) << l;
    EXPECT_NE(l.find("sql_driver_code="), std::string::npos) << l;
  }
  // The first failed poll's line, then the count of the failures since.
  EXPECT_EQ(chamadas_com_falha(escritas[0]), 1) << escritas[0];
  const int contadas = chamadas_com_falha(escritas[1]);
  EXPECT_GT(contadas, 100) << escritas[1];
  EXPECT_LE(contadas, feitas) << escritas[1];
}

// Bursts of failed polls and then none, with the database stopped: each
// 10 s window's count is written within moments of the window's end with no
// poll after it, the last window before the database came back included,
// and the orderly stop writes the count of the window still open.
TEST(banco_e2e, print_service_sem_banco_escreve_a_conta_de_cada_janela_ao_fim_dela) {
  using relogio = std::chrono::steady_clock;
  mundo& m = mundo::obter();
  m.gravar_arquivos_programa();
  sistema::servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  cliente_print_service cliente(servidor.porta_grpc(), "ps-janelas");
  ASSERT_TRUE(cliente.consultar().ok());
  struct de_volta {
    ~de_volta() { (void)dev_db("start"); }
  } banco_de_volta;
  // Polls without a pause for `duracao`, each answered the database's failure.
  const auto rajada = [&](relogio::duration duracao) {
    int feitas = 0;
    const auto fim = relogio::now() + duracao;
    while (relogio::now() < fim) {
      EXPECT_EQ(cliente.consultar().error_message(), falha_do_banco);
      ++feitas;
    }
    return feitas;
  };
  // When the server has written `n` lines; nothing past `limite`.
  const auto linha_escrita = [&](std::size_t n, relogio::duration limite) -> std::optional<relogio::time_point> {
    const auto fim = relogio::now() + limite;
    while (linhas_sem_banco(servidor).size() < n && relogio::now() < fim) std::this_thread::sleep_for(20ms);
    if (linhas_sem_banco(servidor).size() < n) return std::nullopt;
    return relogio::now();
  };

  ASSERT_TRUE(dev_db("stop").succeeded());
  const auto inicio = relogio::now();
  const int primeira = rajada(1s);
  ASSERT_GT(primeira, 10);
  // The burst's first poll writes its line; the rest of the window's count
  // comes at its end, though no poll follows.
  const auto segunda_linha = linha_escrita(2, 20s);
  ASSERT_TRUE(segunda_linha) << servidor.err();
  EXPECT_GE(*segunda_linha - inicio, 10s);
  EXPECT_LE(*segunda_linha - inicio, 13s);
  auto linhas = linhas_sem_banco(servidor);
  ASSERT_EQ(linhas.size(), 2u) << servidor.err();
  EXPECT_EQ(chamadas_com_falha(linhas[0]), 1) << linhas[0];
  EXPECT_EQ(chamadas_com_falha(linhas[1]), primeira - 1) << linhas[1];

  // A burst in the window the second line began, then the database back:
  // that window's count comes at its end, with no failure after it.
  const int segunda = rajada(1s);
  ASSERT_TRUE(dev_db("start").succeeded());
  int depois = 0;
  while (!cliente.consultar().ok() && relogio::now() - *segunda_linha < 9s) ++depois;
  ASSERT_TRUE(cliente.consultar().ok()) << servidor.err();
  const auto terceira_linha = linha_escrita(3, 20s);
  ASSERT_TRUE(terceira_linha) << servidor.err();
  EXPECT_GE(*terceira_linha - *segunda_linha, 9s);
  EXPECT_LE(*terceira_linha - *segunda_linha, 13s);
  linhas = linhas_sem_banco(servidor);
  ASSERT_EQ(linhas.size(), 3u) << servidor.err();
  EXPECT_EQ(chamadas_com_falha(linhas[2]), segunda + depois) << linhas[2];

  // The database away again and a burst: the orderly stop writes what was
  // counted since the lines before.
  ASSERT_TRUE(dev_db("stop").succeeded());
  const int terceira = rajada(1s);
  const auto antes = linhas_sem_banco(servidor).size();
  const auto r = servidor.parar();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  linhas = linhas_com(r.err, {"[error]", "tovra.servico.conectarprintservice"});
  ASSERT_GT(linhas.size(), antes) << r.err;
  ASSERT_GE(linhas.size(), 4u) << r.err;
  int contadas = 0;
  for (std::size_t i = 3; i < linhas.size(); ++i) contadas += chamadas_com_falha(linhas[i]);
  EXPECT_EQ(contadas, terceira) << r.err;
  const auto ate_logo = r.err.find("Até logo...");
  EXPECT_LT(r.err.rfind(linhas.back()), ate_logo);
}

// The main database stopped for a pass of tovra-canc and started again: the
// daemon logs the pass it could not make, lives on, and a later pass
// cancels the request queued once the database was back.
TEST(banco_e2e, tovra_canc_espera_o_banco_voltar) {
  mundo& m = mundo::obter();
  m.gravar_arquivos_programa();
  m.sefaz().limpar_regras();
  m.autorizar(modelo::nfe, 7321);
  const std::string k = chave(modelo::nfe, 7321).to_string();
  process_options o;
  o.unset = {"TOVRA_DAEMON_TYPE"};
  o.env = {{"TOVRA_CANC_ESPERA_MS", "300"}};
  background_process canc((binary_dir() / "src/app/tovra-canc").string(), {}, o);
  auto esperar = [&](const std::function<bool()>& condicao, std::chrono::seconds limite) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (!condicao() && canc.running() && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(20ms);
    return condicao();
  };
  ASSERT_TRUE(
      esperar([&] { return canc.err_so_far().find("TovraCanc iniciado com sucesso") != std::string::npos; }, 20s))
      << canc.err_so_far();

  const auto parado = dev_db("stop");
  ASSERT_TRUE(parado.succeeded()) << parado.err;
  const bool falhou = esperar(
      [&] {
        const auto err = canc.err_so_far();
        return err.find("Falha ao conectar com o banco de dados") != std::string::npos ||
               err.find("Falha ao selecionar pedidos pendentes do banco de dados") != std::string::npos;
      },
      10s);
  std::this_thread::sleep_for(700ms);
  const auto iniciado = dev_db("start");
  ASSERT_TRUE(iniciado.succeeded()) << iniciado.err;
  EXPECT_TRUE(falhou) << canc.err_so_far();
  ASSERT_TRUE(canc.running()) << canc.err_so_far();

  m.executar("INSERT INTO pedido_cancelamento (cnpj, chave, justificativa) VALUES ('" + m.cnpj.to_string() + "', '" +
             k + "', 'Cancelamento por erro de digitacao')");
  const auto pendente = [&] {
    return m.consultar(QStringLiteral("SELECT data_resposta IS NULL FROM pedido_cancelamento WHERE chave = '%1'")
                           .arg(QString::fromStdString(k)))
               .toInt() == 1;
  };
  EXPECT_TRUE(esperar([&] { return !pendente(); }, 30s)) << canc.err_so_far();
  EXPECT_TRUE(canc.running());
  EXPECT_TRUE(m.sefaz().cancelada(k));
  EXPECT_EQ(m.ler(chave(modelo::nfe, 7321)).get_situacao(),
            repository::entity::documento_eletronico::situacao::cancelado);
  ASSERT_TRUE(canc.send_signal(SIGTERM));
  const auto r = canc.wait(20s);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Até logo..."), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tovra::test::cancelamento

// The program's own MariaDB, its settings in the environment the test
// support reads, before any test builds the world.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (the build's discovery) needs no database.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Stopped only after the world, built during the tests and destroyed
  // before this, has dropped its databases.
  struct banco_proprio {
    tovra::test::temp_dir raiz{"tovra-banco-e2e"};
    banco_proprio() {
      // What the destructor uses is made first, so it is destroyed after it.
      (void)tovra::test::source_dir();
      tovra::test::cancelamento::diretorio_banco() = raiz / "mariadb";
    }
    ~banco_proprio() { (void)tovra::test::cancelamento::dev_db("stop"); }
  };
  static banco_proprio banco;
  const auto iniciado = tovra::test::cancelamento::dev_db("start");
  if (!iniciado.succeeded()) {
    std::fprintf(stderr, "dev-db start failed: %s\n", iniciado.err.c_str());
    return 1;
  }
  const auto env = tovra::test::cancelamento::dev_db("env");
  tovra::test::sistema::exportar_variaveis(env.out);
  return RUN_ALL_TESTS();
}
