#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cliente_e2e.h"
#include "pedidos.h"
#include "support/descritores.h"
#include "support/kanten_client.h"
#include "support/paths.h"
#include "support/porta.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/cancelamento.grpc.pb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

// scripts/run as a newcomer meets it, in a clone of its own: a temporary
// folder holding the repository's scripts and nothing beside it (no
// ../shared), its programs taken from this build tree (TOVRA_RUN_BUILD_DIR),
// its private MariaDB in the clone. It never serves without its SEFAZ double
// and says why, nor on a port its server could not listen on; a second run,
// started at once after a first stopped with clients connected, cancels
// what the first authorised, directly and through tovra-canc's queue; two
// demos of one user at once, each registering the demonstration company
// with its own double's authority, keep each its own trust.
namespace {

namespace fs = std::filesystem;
namespace gdata = tovra::grpc::data;
using DOCe = tovra::grpc::service::DOCe::Stub;
using tovra::test::process_options;
using tovra::test::temp_dir;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;

const char* const servindo = "run: tovra is serving on 127.0.0.1";

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::size_t ocorrencias(const std::string& texto, const std::string& parte) {
  std::size_t n = 0;
  for (auto i = texto.find(parte); i != std::string::npos; i = texto.find(parte, i + 1)) ++n;
  return n;
}

// Why these tests cannot run here, empty when they can.
std::string impedimento() {
  if (!fs::is_regular_file(tovra::test::schemas_dir() / "nfe_v4.00.xsd"))
    return "the official NF-e schema package is not in " + tovra::test::schemas_dir().string();
  const bool mariadbd = ::access("/usr/sbin/mariadbd", X_OK) == 0 || ::access("/usr/bin/mariadbd", X_OK) == 0;
  if (!mariadbd) return "mariadbd (mariadb-server) is not installed; scripts/dev-db cannot start a database";
  return {};
}

// A fresh clone: the scripts scripts/run uses, nothing else.
class clone {
 public:
  clone() : dir_("tovra-run") {
    fs::create_directories(raiz() / "scripts");
    for (const char* s : {"run", "dev-db", "install-deps", "debian-packages.txt"})
      fs::copy_file(tovra::test::source_dir() / "scripts" / s, raiz() / "scripts" / s);
  }
  fs::path raiz() const { return dir_ / "clone"; }
  fs::path run() const { return raiz() / "build/run"; }
  std::string script() const { return (raiz() / "scripts/run").string(); }

  // Its environment: none of the caller's database, directories or demo
  // settings, this build's programs, the schema package unless `schemas`
  // says where (empty: the default, ../shared/schemas).
  process_options opcoes(const std::vector<std::pair<std::string, std::string>>& extra = {}) const {
    process_options o;
    o.unset = {"TOVRA_DB_DIR",           "TOVRA_TEST_DB_HOST",   "TOVRA_TEST_DB_PORT",  "TOVRA_TEST_DB_USER",
               "TOVRA_TEST_DB_PASSWORD", "TOVRA_TEST_DB_SOCKET", "TOVRA_CONFIG_DIR",    "TOVRA_DATA_DIR",
               "TOVRA_SHARE_DIR",        "TOVRA_SCHEMAS_DIR",    "TOVRA_RUN_FRESH",     "TOVRA_SEFAZ_CLIENT_CA",
               "TOVRA_CANC_ESPERA_MS",   "TOVRA_GRPC_PORT",      "TOVRA_OLD_GRPC_PORT", "TOVRA_KANTEN_PORT"};
    o.env = {{"TOVRA_RUN_BUILD_DIR", tovra::test::binary_dir().string()}};
    o.env.insert(o.env.end(), extra.begin(), extra.end());
    o.timeout = 60s;
    return o;
  }

 private:
  temp_dir dir_;
};

// Three free ports for the front ends, apart from each other.
struct portas {
  std::uint16_t grpc, legado, kanten;
  portas() {
    std::set<std::uint16_t> vistas;
    auto uma = [&] {
      for (;;) {
        const auto p = tovra::test::porta_livre();
        if (vistas.insert(p).second) return p;
      }
    };
    grpc = uma();
    legado = uma();
    kanten = uma();
  }
};

// A TCP socket of 127.0.0.1, closed with its scope.
class soquete {
 public:
  soquete() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  explicit soquete(int fd) : fd_(fd) {}
  ~soquete() { fechar(); }
  soquete(const soquete&) = delete;
  soquete& operator=(const soquete&) = delete;

  // Bound to the port (0: one the kernel chooses), SO_REUSEADDR only when
  // asked.
  bool ligar(std::uint16_t porta, bool reuseaddr) {
    const int um = 1;
    if (reuseaddr && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um) != 0) return false;
    const auto a = endereco(porta);
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  }
  bool escutar() { return ::listen(fd_, 4) == 0; }
  bool conectar(std::uint16_t porta) {
    const auto a = endereco(porta);
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  }
  // The connection this listener accepts next, in place of what `outro` held.
  void aceitar(soquete& outro) {
    outro.fechar();
    outro.fd_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  std::uint16_t porta() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }
  void fechar() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  static sockaddr_in endereco(std::uint16_t porta) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  int fd_;
};

// scripts/run of the clone in the background until it says it serves; the
// end stops it as Ctrl-C does and waits for it, so that none of the programs
// it started in sessions of their own outlives the test.
class demo {
 public:
  demo(const clone& c, const portas& p) : portas_(p) {
    auto o = c.opcoes({{"TOVRA_SCHEMAS_DIR", tovra::test::schemas_dir().parent_path().string()},
                       {"TOVRA_GRPC_PORT", std::to_string(p.grpc)},
                       {"TOVRA_OLD_GRPC_PORT", std::to_string(p.legado)},
                       {"TOVRA_KANTEN_PORT", std::to_string(p.kanten)}});
    processo_ = std::make_unique<tovra::test::background_process>(c.script(), std::vector<std::string>{}, o);
    const auto fim = std::chrono::steady_clock::now() + 240s;
    while (processo_->err_so_far().find(servindo) == std::string::npos && processo_->running() &&
           std::chrono::steady_clock::now() < fim)
      std::this_thread::sleep_for(100ms);
    serve_ = processo_->err_so_far().find(servindo) != std::string::npos;
  }
  ~demo() { parar(); }
  demo(const demo&) = delete;
  demo& operator=(const demo&) = delete;

  bool serve() const { return serve_; }
  std::uint16_t porta() const { return portas_.grpc; }
  std::string err() const { return processo_->err_so_far(); }

  tovra::test::process_result parar() {
    if (!fim_) {
      processo_->send_signal(SIGTERM);
      fim_ = processo_->wait(120s);
    }
    return *fim_;
  }

 private:
  portas portas_;
  std::unique_ptr<tovra::test::background_process> processo_;
  bool serve_ = false;
  std::optional<tovra::test::process_result> fim_;
};

// A demo of a clone of its own on ports of its own. The ports are free when
// chosen, but scripts/run binds them seconds later, after its database and
// its double started, and another test of the suite may have bound one
// meanwhile (their databases and servers pick from the same range): a run
// refused for that alone is made again, in a new clone on new ports.
struct demo_propria {
  std::unique_ptr<clone> arvore;
  portas p;
  std::unique_ptr<demo> d;
};

demo_propria iniciar_demo_propria() {
  for (int tentativa = 1;; ++tentativa) {
    demo_propria n;
    n.arvore = std::make_unique<clone>();
    n.d = std::make_unique<demo>(*n.arvore, n.p);
    if (n.d->serve() || tentativa == 3 || n.d->err().find("could not listen on port") == std::string::npos) return n;
  }
}

tovra::grpc::response::doce::AutorizarXml autorizar(const demo& d, std::uint32_t numero) {
  tovra::grpc::response::doce::AutorizarXml r;
  const auto st = tovra::test::sistema::chamar(d.porta(), &DOCe::AutorizarXml,
                                               tovra::test::pedidos::pedido_autorizar(modelo::nfe, numero), r, 60s);
  EXPECT_TRUE(st.ok()) << st.error_message() << d.err();
  return r;
}

tovra::grpc::response::doce::ConsultarDocumentoEletronico consultar(const demo& d, const std::string& chave) {
  tovra::grpc::request::doce::ConsultarDocumentoEletronico pedido;
  pedido.set_cnpj(tovra::test::pedidos::cnpj_mundo);
  pedido.set_chave(chave);
  tovra::grpc::response::doce::ConsultarDocumentoEletronico r;
  const auto st = tovra::test::sistema::chamar(d.porta(), &DOCe::ConsultarDocumentoEletronico, pedido, r);
  EXPECT_TRUE(st.ok()) << st.error_message();
  return r;
}

// Without its double scripts/run serves nothing: no schema package (the
// default place, beside the clone, is empty) or a double that cannot start
// on the one given. One line says why, before a database or a server
// starts; what an older run left pointing at the real authority is gone and
// its client certificate is never offered.
TEST(scripts_run_e2e, sem_o_duplo_nao_serve_e_diz_por_que) {
  if (const auto motivo = impedimento(); !motivo.empty()) GTEST_SKIP() << motivo;
  struct caso {
    const char* nome;
    bool esquemas_quebrados;
    const char* esperado;
  };
  const caso casos[] = {
      {"no schema package", false, "run: cannot serve without the SEFAZ double"},
      {"a double that cannot start", true, "run: the SEFAZ double did not start: tovra-sefaz-double: "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    clone arvore;
    fs::create_directories(arvore.run() / "etc");
    fs::create_directories(arvore.run() / "sefaz");
    tovra::test::write_file(arvore.run() / "etc/web_server.json",
                            R"({"version": 1, "kind": "tovra_web_server", "web_servers": [{"nome": "SP", "modelo": 55,)"
                            R"( "versao": "4.00", "servicos": {"autorizacao": {"homologacao": {"endpoint": )"
                            R"("https://homologacao.nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx"}}}}]})");
    tovra::test::write_file(arvore.run() / "sefaz/cliente.p12", "an earlier run's certificate");
    std::vector<std::pair<std::string, std::string>> extra;
    fs::path pasta = arvore.raiz().parent_path() / "shared/schemas/nfe-PL_010_V1.30";
    if (c.esquemas_quebrados) {
      fs::create_directories(arvore.raiz().parent_path() / "quebrados/nfe-PL_010_V1.30");
      tovra::test::write_file(arvore.raiz().parent_path() / "quebrados/nfe-PL_010_V1.30/nfe_v4.00.xsd", "");
      extra.emplace_back("TOVRA_SCHEMAS_DIR", (arvore.raiz().parent_path() / "quebrados").string());
    }
    // Ports of its own: another demo on this machine may hold the default ones.
    const portas p;
    extra.emplace_back("TOVRA_GRPC_PORT", std::to_string(p.grpc));
    extra.emplace_back("TOVRA_OLD_GRPC_PORT", std::to_string(p.legado));
    extra.emplace_back("TOVRA_KANTEN_PORT", std::to_string(p.kanten));
    const auto r = tovra::test::run_process(arvore.script(), {}, arvore.opcoes(extra));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(ocorrencias(r.err, "\n"), 1u) << r.err;
    EXPECT_EQ(r.err.rfind(c.esperado, 0), 0u) << r.err;
    if (!c.esquemas_quebrados) {
      EXPECT_NE(r.err.find(pasta.string()), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.err.find("cliente.p12"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(arvore.run() / "etc/web_server.json"));
    EXPECT_FALSE(fs::exists(arvore.raiz() / "build/mariadb")) << "a database was started";
    EXPECT_FALSE(fs::exists(arvore.run() / "log/tovra.log")) << "the server was started";
  }
}

// A port its server could not listen on stops scripts/run before anything
// starts, with one line naming the variable, the sockets on the port and a
// free port to take instead: a listener's, an outgoing connection's local end
// made without SO_REUSEADDR, and what is left of such a connection in
// TIME-WAIT.
TEST(scripts_run_e2e, porta_em_que_o_servidor_nao_escutaria_e_recusada) {
  if (const auto motivo = impedimento(); !motivo.empty()) GTEST_SKIP() << motivo;
  enum class ocupante { ouvinte, conexao, resto_time_wait };
  struct caso {
    const char* nome;
    ocupante quem;
    const char* variavel;
    const char* estado;
  };
  const caso casos[] = {
      {"a listener", ocupante::ouvinte, "TOVRA_GRPC_PORT", "LISTEN"},
      {"an outgoing connection", ocupante::conexao, "TOVRA_OLD_GRPC_PORT", "ESTAB"},
      {"an outgoing connection in TIME-WAIT", ocupante::resto_time_wait, "TOVRA_KANTEN_PORT", "TIME-WAIT"},
  };
  clone arvore;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const portas p;
    const std::string variavel = c.variavel;
    const std::uint16_t tomada = variavel == "TOVRA_GRPC_PORT"       ? p.grpc
                                 : variavel == "TOVRA_OLD_GRPC_PORT" ? p.legado
                                                                     : p.kanten;
    soquete ouvinte, cliente, aceito(-1);
    if (c.quem == ocupante::ouvinte) {
      ASSERT_TRUE(ouvinte.ligar(tomada, true) && ouvinte.escutar());
    } else {
      ASSERT_TRUE(ouvinte.ligar(0, true) && ouvinte.escutar());
      ASSERT_TRUE(cliente.ligar(tomada, false));
      ASSERT_TRUE(cliente.conectar(ouvinte.porta()));
      ouvinte.aceitar(aceito);
    }
    if (c.quem == ocupante::resto_time_wait) {
      cliente.fechar();
      aceito.fechar();
      ASSERT_TRUE(
          tovra::test::sistema::esperar([&] { return tovra::test::soquetes_na_porta(tomada).time_wait > 0; }, 5s));
    }
    const auto r = tovra::test::run_process(
        arvore.script(), {},
        arvore.opcoes({{"TOVRA_SCHEMAS_DIR", tovra::test::schemas_dir().parent_path().string()},
                       {"TOVRA_GRPC_PORT", std::to_string(p.grpc)},
                       {"TOVRA_OLD_GRPC_PORT", std::to_string(p.legado)},
                       {"TOVRA_KANTEN_PORT", std::to_string(p.kanten)}}));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(ocorrencias(r.err, "\n"), 1u) << r.err;
    const std::string porta = std::to_string(tomada);
    EXPECT_EQ(r.err.rfind("run: port " + porta + " (" + variavel + ") is in use (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(std::string(c.estado) + " 127.0.0.1:" + porta + " "), std::string::npos) << r.err;
    std::smatch outra;
    ASSERT_TRUE(std::regex_search(
        r.err, outra,
        std::regex("\\); choose another, e\\.g\\. " + variavel + "=([0-9]+) scripts/run; nothing was started\n$")))
        << r.err;
    EXPECT_NE(outra[1].str(), porta);
    EXPECT_FALSE(fs::exists(arvore.raiz() / "build/mariadb")) << "a database was started";
    EXPECT_FALSE(fs::exists(arvore.run() / "log/tovra.log")) << "the server was started";
  }
}

// The double keeps what it authorised: the second run cancels one of the
// first run's documents at once and another through tovra-canc's queue
// within seconds, every protocol new. The demo's own road writes no warning
// or error line, and the logs of both runs are there.
TEST(scripts_run_e2e, segunda_execucao_cancela_o_que_a_primeira_autorizou) {
  if (const auto motivo = impedimento(); !motivo.empty()) GTEST_SKIP() << motivo;
  auto inicio = iniciar_demo_propria();
  const clone& arvore = *inicio.arvore;
  const portas p = inicio.p;
  std::vector<std::string> protocolos, chaves;
  {
    demo& primeira = *inicio.d;
    ASSERT_TRUE(primeira.serve()) << primeira.err();
    EXPECT_NE(primeira.err().find("registered now"), std::string::npos) << primeira.err();
    EXPECT_NE(primeira.err().find("started afresh, no earlier state"), std::string::npos) << primeira.err();
    for (std::uint32_t numero : {8101u, 8102u}) {
      const auto a = autorizar(primeira, numero);
      ASSERT_EQ(a.codigo_resposta(), 100u) << a.ShortDebugString() << primeira.err();
      protocolos.push_back(a.protocolo());
      chaves.push_back(a.chave());
    }
    // Tills keep their connections open, gRPC clients their channels: the
    // server's ends of them, closed by its stop, stay on its ports in
    // TIME-WAIT once the clients close theirs, and the second run starts at
    // once beside them.
    std::vector<tovra::test::kanten_client> caixas;
    std::vector<std::shared_ptr<::grpc::Channel>> canais;
    for (int i = 0; i < 4; ++i) {
      auto caixa = tovra::test::kanten_client::conectar(p.kanten);
      ASSERT_TRUE(caixa.has_value());
      ASSERT_TRUE(caixa->handshake());
      caixas.push_back(std::move(*caixa));
      canais.push_back(tovra::test::grpc::canal(p.grpc));
    }
    const auto fim = primeira.parar();
    EXPECT_EQ(fim.exit_code, 0) << fim.err;
    caixas.clear();
    canais.clear();
    EXPECT_TRUE(
        tovra::test::sistema::esperar([&] { return tovra::test::soquetes_na_porta(p.kanten).time_wait >= 4; }, 5s))
        << "the stop left no TIME-WAIT remain on the kanten port";
  }
  inicio.d.reset();

  demo segunda(arvore, p);
  ASSERT_TRUE(segunda.serve()) << segunda.err();
  EXPECT_NE(segunda.err().find("kept from earlier runs (2 documents)"), std::string::npos) << segunda.err();
  EXPECT_NE(segunda.err().find("registered by an earlier run"), std::string::npos) << segunda.err();
  EXPECT_NE(segunda.err().find("tovra-canc sends them every 5 s"), std::string::npos) << segunda.err();

  tovra::grpc::response::doce::Cancelar x;
  auto st = tovra::test::sistema::chamar(segunda.porta(), &DOCe::Cancelar,
                                         tovra::test::pedidos::pedido_cancelar(chaves[0]), x, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message() << segunda.err();
  EXPECT_EQ(x.codigo_resposta(), 135u) << x.ShortDebugString();
  protocolos.push_back(x.protocolo());
  EXPECT_EQ(consultar(segunda, chaves[0]).documento().situacao(), gdata::SITUACAO_CANCELADO);

  tovra::grpc::request::cancelamento::PedidoCancelamento pedido;
  pedido.set_cnpj(tovra::test::pedidos::cnpj_mundo);
  pedido.set_chave(chaves[1]);
  pedido.set_justificativa("Cancelamento por erro de digitacao");
  tovra::grpc::response::cancelamento::PedidoCancelamento fila;
  st = tovra::test::sistema::chamar(segunda.porta(), &tovra::grpc::service::Cancelamento::Stub::PedidoCancelamento,
                                    pedido, fila, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message();
  ASSERT_TRUE(tovra::test::sistema::esperar(
      [&] { return consultar(segunda, chaves[1]).documento().situacao() == gdata::SITUACAO_CANCELADO; }, 30s))
      << ler(arvore.run() / "log/tovra-canc.log");
  protocolos.push_back(consultar(segunda, chaves[1]).documento().protocolo_cancelamento());
  const auto fim = segunda.parar();
  EXPECT_EQ(fim.exit_code, 0) << fim.err;

  EXPECT_EQ(std::set<std::string>(protocolos.begin(), protocolos.end()).size(), 4u);
  // The summary names every log the run writes.
  std::size_t logs = 0;
  for (const auto& f : fs::directory_iterator(arvore.run() / "log")) {
    ++logs;
    EXPECT_NE(fim.err.find(f.path().filename().string()), std::string::npos) << f.path() << " in\n" << fim.err;
  }
  EXPECT_EQ(logs, 6u);
  const std::string servidor = ler(arvore.run() / "log/tovra.log");
  EXPECT_EQ(ocorrencias(servidor, "TOVRA iniciado com sucesso"), 2u);
  for (const char* log : {"tovra.log", "tovra-canc.log", "tovra-rejeicoes.log", "sefaz-double.log"}) {
    const std::string texto = ler(arvore.run() / "log" / log);
    for (const char* nivel : {"[warning]", "[error]", "[critical]"})
      EXPECT_EQ(texto.find(nivel), std::string::npos) << log << ":\n" << texto;
  }
}

// Two demos of one user at once, in two clones, each registering the same
// CNPJ with a certificate of its own double's authority: every authorisation
// of each reaches its own double, the later registration changing nothing of
// the earlier one's trust.
TEST(scripts_run_e2e, duas_demos_do_mesmo_usuario_mantem_cada_uma_sua_confianca) {
  if (const auto motivo = impedimento(); !motivo.empty()) GTEST_SKIP() << motivo;
  auto demo_a = iniciar_demo_propria();
  const clone& arvore_a = *demo_a.arvore;
  demo& a = *demo_a.d;
  ASSERT_TRUE(a.serve()) << a.err();
  EXPECT_EQ(autorizar(a, 8201).codigo_resposta(), 100u) << a.err();
  auto demo_b = iniciar_demo_propria();
  const clone& arvore_b = *demo_b.arvore;
  demo& b = *demo_b.d;
  ASSERT_TRUE(b.serve()) << b.err();
  EXPECT_NE(ler(arvore_a.run() / "sefaz/ca.pem"), ler(arvore_b.run() / "sefaz/ca.pem"));
  EXPECT_EQ(autorizar(b, 8201).codigo_resposta(), 100u) << b.err();
  EXPECT_EQ(autorizar(a, 8202).codigo_resposta(), 100u) << ler(arvore_a.run() / "log/tovra.log");
  EXPECT_EQ(autorizar(b, 8202).codigo_resposta(), 100u) << ler(arvore_b.run() / "log/tovra.log");
  EXPECT_EQ(a.parar().exit_code, 0);
  EXPECT_EQ(b.parar().exit_code, 0);
}

// The same two runs by a normal user: the unprivileged user `nobody` with a
// normal user's PATH and a temporary folder of its own, this program run
// again as that user.
TEST(scripts_run_e2e, usuario_comum_cancela_na_segunda_execucao) {
  if (const auto motivo = impedimento(); !motivo.empty()) GTEST_SKIP() << motivo;
  if (::geteuid() != 0) GTEST_SKIP() << "running scripts/run as another, unprivileged user needs root";
  std::string setpriv;
  for (const char* p : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (::access(p, X_OK) == 0) setpriv = p;
  if (setpriv.empty()) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  const std::string programa = fs::read_symlink("/proc/self/exe").string();
  std::string modelo = "/tmp/tovra-run-comum-XXXXXX";
  ASSERT_NE(::mkdtemp(modelo.data()), nullptr);
  const fs::path pasta = modelo;
  struct remocao {
    fs::path p;
    ~remocao() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } remover{pasta};
  ASSERT_EQ(::chown(pasta.c_str(), 65534, 65534), 0);
  auto como_usuario = [&](std::vector<std::string> comando) {
    std::vector<std::string> args = {"-i",
                                     "PATH=/usr/local/bin:/usr/bin:/bin",
                                     "HOME=" + pasta.string(),
                                     "LANG=C.UTF-8",
                                     "TMPDIR=" + pasta.string(),
                                     "TOVRA_SCHEMAS_DIR=" + tovra::test::schemas_dir().parent_path().string(),
                                     setpriv,
                                     "--reuid=65534",
                                     "--regid=65534",
                                     "--clear-groups",
                                     "--"};
    args.insert(args.end(), comando.begin(), comando.end());
    process_options o;
    o.timeout = 300s;
    return tovra::test::run_process("/usr/bin/env", args, o);
  };
  if (!como_usuario({"/usr/bin/test", "-x", programa}).succeeded() ||
      !como_usuario({"/usr/bin/test", "-r", (tovra::test::schemas_dir() / "nfe_v4.00.xsd").string()}).succeeded())
    GTEST_SKIP() << "the build tree or the schema package is closed to the unprivileged user";
  const auto r =
      como_usuario({programa, "--gtest_filter=scripts_run_e2e.segunda_execucao_cancela_o_que_a_primeira_autorizou"});
  EXPECT_TRUE(r.succeeded()) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

}  // namespace
