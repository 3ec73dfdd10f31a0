#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "support/grpc_client.h"
#include "support/mariadb.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"
#include "velk/configuration/util.h"

// The real server's database sessions under more calls than its limits
// allow sessions: the limits of database.json hold whatever the load, a
// call waiting on the tax authority holds none, sessions killed meanwhile
// cost nothing to those calls, and a call that finds no session free before
// its client stops waiting ends without reaching the authority.
namespace tovra::test::cancelamento {
namespace {

namespace gdata = tovra::grpc::data;
namespace resp = tovra::grpc::response::doce;
namespace msg = TOVRA::Grpc::Message;
using velk::erp::v10::erfb::modelo;
using situacao = repository::entity::documento_eletronico::situacao;
using namespace std::chrono_literals;

// A database user of its own for the server, allowed `maximo` sessions at
// once by the database itself, so that a session past the server's limits
// is refused and counted apart from the test's own.
class usuario_limitado {
 public:
  usuario_limitado(const mundo& m, int maximo) : nome_("tovra_pool_" + std::to_string(::getpid())) {
    auto admin = admin_connection();
    execute(admin.get(), "DROP USER IF EXISTS '" + nome_ + "'@'%'");
    execute(admin.get(), "CREATE USER '" + nome_ + "'@'%' IDENTIFIED BY '" + senha_ + "' WITH MAX_USER_CONNECTIONS " +
                             std::to_string(maximo));
    for (const auto* b : {&m.base_principal(), &m.base_xml()})
      execute(admin.get(), "GRANT ALL PRIVILEGES ON `" + b->name() + "`.* TO '" + nome_ + "'@'%'");
  }
  ~usuario_limitado() {
    auto admin = admin_connection();
    execute(admin.get(), "DROP USER IF EXISTS '" + nome_ + "'@'%'");
  }

  // A "main_database"/"xml_database" member for the database, as this user,
  // with its limit of sessions.
  std::string entrada(const fresh_database& banco, int limite) const {
    const auto& s = banco.settings();
    return R"({"host": ")" + s.host + R"(", "port": )" + std::to_string(s.port) + R"(, "name": ")" + banco.name() +
           R"(", "user": ")" + nome_ + R"(", "password": ")" + velk::configuration::v5::util::encode(senha_) +
           R"(", "opt_max_conexoes": )" + std::to_string(limite) + "}";
  }

  // The user's sessions the database server counts now (in a state like
  // `estado`, when given).
  int sessoes(MYSQL* admin, const std::string& estado = "%") const {
    return std::stoi(query_value(admin, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '" + nome_ +
                                            "' AND COALESCE(STATE, '') LIKE '" + estado + "'"));
  }

  // Ends every session of the user on the server's side.
  int matar_sessoes(MYSQL* admin) const {
    int mortas = 0;
    for (;;) {
      const std::string id =
          query_value(admin, "SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '" + nome_ + "' LIMIT 1");
      if (id.empty()) return mortas;
      try {
        execute(admin, "KILL " + id);
        ++mortas;
      } catch (const std::exception&) {
        // Ended by itself meanwhile.
      }
    }
  }

 private:
  std::string nome_;
  std::string senha_ = "pool-senha-1";
};

// Runs `fim` when the scope ends, whichever way: a failed assertion must not
// leave a thread of the test waiting for ever.
template <class F>
struct ao_sair {
  F fim;
  ~ao_sair() { fim(); }
};
template <class F>
ao_sair(F) -> ao_sair<F>;

// Numbers no earlier run of this program used, so that a repeated test
// authorises documents of its own: `n` of them.
std::uint32_t numeros_novos(std::uint32_t n) {
  static std::uint32_t proximo = 7500;
  const std::uint32_t primeiro = proximo;
  proximo += n;
  return primeiro;
}

void gravar_database_json(const std::string& principal, const std::string& xml) {
  const auto arquivo = diretorio_configuracao() / "database.json";
  std::filesystem::remove(arquivo);
  write_file(arquivo, R"({"version": 1, "kind": "database", "main_database": )" + principal + R"(, "xml_database": )" +
                          xml + "}");
}

// Seven authorisations at once through both gRPC APIs (four threads each)
// against two sessions of each database, all held by the double with their
// answers built, while a listing of voided ranges holds a session in a
// statement that waits on a locked table; then every session of the server
// is killed. The database never counts more of the server's sessions than
// its limits (a fifth would be refused); the listing, whose statement the
// kill cut off, fails; each authorisation, which held no session meanwhile,
// stores and answers its outcome.
TEST(conexoes_e2e, sessoes_mortas_enquanto_as_chamadas_esperam_a_sefaz_so_falham_quem_as_usava) {
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  const usuario_limitado usuario(m, 4);
  gravar_database_json(usuario.entrada(m.base_principal(), 2), usuario.entrada(m.base_xml(), 2));
  sistema::servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();

  // The current API's fourth thread serves the listing.
  constexpr int atuais = 3;
  constexpr int autorizacoes = atuais + 4;
  const std::uint32_t primeiro = numeros_novos(autorizacoes);
  auto portao = std::make_shared<sefaz::portao>();
  std::vector<std::string> chaves;
  for (int i = 0; i < autorizacoes; ++i) {
    const std::uint32_t numero = primeiro + static_cast<std::uint32_t>(i);
    chaves.push_back(chave(modelo::nfe, numero).to_string());
    sefaz::cenario c;
    c.retencao = portao;
    sistema::regra(m.sefaz(), sefaz::servico::autorizacao, chaves.back(), c);
  }

  auto admin = admin_connection();
  std::atomic<bool> parar{false};
  auto pico = std::async(std::launch::async, [&] {
    auto propria = admin_connection();
    int maior = 0;
    while (!parar.load()) {
      maior = std::max(maior, usuario.sessoes(propria.get()));
      std::this_thread::sleep_for(5ms);
    }
    return maior;
  });
  const ao_sair parar_amostras{[&] { parar = true; }};

  auto trava = m.base_principal().connect();
  execute(trava.get(), "LOCK TABLES inutilizacao WRITE");
  auto listagem = std::async(std::launch::async, [&] {
    tovra::grpc::request::inutilizacao::ConsultarNumeracaoInutilizadaFiltros r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_modelo(gdata::MODELO_NFE);
    tovra::grpc::response::inutilizacao::ConsultarNumeracaoInutilizadaFiltros out;
    return sistema::chamar(servidor.porta_grpc(),
                           &tovra::grpc::service::Inutilizacao::Stub::ConsultarNumeracaoInutilizadaFiltros, r, out,
                           90s);
  });
  const ao_sair destravar{[&] { execute(trava.get(), "UNLOCK TABLES"); }};
  EXPECT_TRUE(sistema::esperar([&] { return usuario.sessoes(admin.get(), "Waiting for table%") == 1; }))
      << servidor.err();

  struct resultado {
    bool ok = false;
    std::string protocolo, texto;
  };
  std::vector<std::future<resultado>> chamadas;
  for (int i = 0; i < autorizacoes; ++i) {
    const std::uint32_t numero = primeiro + static_cast<std::uint32_t>(i);
    chamadas.push_back(std::async(std::launch::async, [&, i, numero] {
      resultado r;
      if (i < atuais) {
        resp::AutorizarXml a;
        const auto st = sistema::chamar(servidor.porta_grpc(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                                        pedidos::pedido_autorizar(modelo::nfe, numero), a, 90s);
        r.ok = st.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO;
        r.protocolo = a.protocolo();
        r.texto = st.error_message();
      } else {
        msg::RespostaAutorizacao a;
        const auto st = sistema::chamar(servidor.porta_legado(), &TOVRA::Grpc::Service::NFe::Stub::Autorizar,
                                        pedidos::pedido_autorizar_legado(modelo::nfe, numero), a, 90s);
        r.ok = st.ok() && !a.has_erro() && a.situacao_documento() == TOVRA::Grpc::Data::AUTORIZADO;
        r.protocolo = std::to_string(a.numero_protocolo_autorizacao());
        r.texto = st.error_message() + a.erro().DebugString();
      }
      return r;
    }));
  }

  // Every authorisation waits at the double, its document authorised
  // there, and holds no session; those the server keeps die now.
  const bool retidas = portao->esperar_retidas(autorizacoes, 60s);
  EXPECT_TRUE(retidas) << portao->retidas() << servidor.err();
  usuario.matar_sessoes(admin.get());
  const auto st_listagem = listagem.get();
  EXPECT_FALSE(st_listagem.ok());
  destravar.fim();
  portao->abrir();

  for (int i = 0; i < autorizacoes; ++i) {
    SCOPED_TRACE(chaves[i]);
    const auto r = chamadas[i].get();
    EXPECT_TRUE(r.ok) << r.texto << servidor.err();
    const auto protocolo = m.sefaz().protocolo_autorizacao(chaves[i]);
    ASSERT_TRUE(protocolo.has_value());
    EXPECT_EQ(r.protocolo, *protocolo);
    const auto linha = m.ler(chave(modelo::nfe, primeiro + static_cast<std::uint32_t>(i)));
    EXPECT_EQ(linha.get_situacao(), situacao::autorizado);
    ASSERT_TRUE(linha.get_protocolo_autorizacao().has_value());
    EXPECT_EQ(std::to_string(*linha.get_protocolo_autorizacao()), *protocolo);
  }
  parar = true;
  EXPECT_LE(pico.get(), 4);
  EXPECT_EQ(servidor.err().find("max_user_connections"), std::string::npos) << servidor.err();

  const auto fim = servidor.parar();
  EXPECT_EQ(fim.exit_code, 0) << fim.err;
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

// One session of each database, the main one held by an authorisation
// whose statement waits on a table the test locked: a second one through
// the current API finds no session before its client's deadline, and one
// through the legacy API, whose client sets no deadline, none within the
// NF-e time-out. Both end unsent, nothing of them stored, the legacy client
// told of the database failure; once the table is free the first is
// authorised.
TEST(conexoes_e2e, chamada_sem_conexao_livre_no_prazo_termina_sem_ir_a_sefaz) {
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  // The database's own limit stays out of the way: only the server's holds.
  const usuario_limitado usuario(m, 20);
  gravar_database_json(usuario.entrada(m.base_principal(), 1), usuario.entrada(m.base_xml(), 1));
  sistema::opcoes_servidor opcoes;
  opcoes.timeout_nfe_ms = 3000;
  sistema::servidor_tovra servidor(opcoes);
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();

  const std::uint32_t numero = numeros_novos(3);
  const std::string primeira = chave(modelo::nfe, numero).to_string();
  const std::string atual = chave(modelo::nfe, numero + 1).to_string();
  const std::string legada = chave(modelo::nfe, numero + 2).to_string();
  auto trava = m.base_principal().connect();
  execute(trava.get(), "LOCK TABLES documento_eletronico WRITE");
  auto admin = admin_connection();

  auto retida = std::async(std::launch::async, [&] {
    resp::AutorizarXml a;
    const auto st = sistema::chamar(servidor.porta_grpc(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                                    pedidos::pedido_autorizar(modelo::nfe, numero), a, 90s);
    return std::make_pair(st, a);
  });
  const ao_sair destravar{[&] { execute(trava.get(), "UNLOCK TABLES"); }};
  // Its statement waits on the lock, its session with it.
  ASSERT_TRUE(sistema::esperar([&] { return usuario.sessoes(admin.get(), "Waiting for table%") == 1; }))
      << servidor.err();

  const auto inicio = std::chrono::steady_clock::now();
  resp::AutorizarXml a;
  const auto st = sistema::chamar(servidor.porta_grpc(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                                  pedidos::pedido_autorizar(modelo::nfe, numero + 1), a, 1500ms);
  // The server's wait ends at the client's deadline too: on busy processors
  // its answer may reach the client before the client's own timer fires.
  const bool no_prazo_do_servidor = st.error_code() == ::grpc::StatusCode::CANCELLED &&
                                    st.error_message() == "Falha ao conectar-se ao banco de dados" &&
                                    std::chrono::steady_clock::now() - inicio >= 1400ms;
  EXPECT_TRUE(st.error_code() == ::grpc::StatusCode::DEADLINE_EXCEEDED || no_prazo_do_servidor)
      << st.error_code() << ": " << st.error_message();
  // The server gave up at the client's deadline too, not at its own bound.
  const std::string texto = "Nenhuma conexão com o banco de dados ficou livre dentro do prazo";
  const auto vezes = [&] {
    const std::string log = servidor.err();
    int n = 0;
    for (auto p = log.find(texto); p != std::string::npos; p = log.find(texto, p + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(sistema::esperar([&] { return vezes() >= 1; }, 2500ms)) << servidor.err();
  msg::RespostaAutorizacao legado;
  const auto st_legado = sistema::chamar(servidor.porta_legado(), &TOVRA::Grpc::Service::NFe::Stub::Autorizar,
                                         pedidos::pedido_autorizar_legado(modelo::nfe, numero + 2), legado, 0ms);
  const auto levou = std::chrono::steady_clock::now() - inicio;
  ASSERT_TRUE(st_legado.ok()) << st_legado.error_message();
  ASSERT_TRUE(legado.has_erro()) << legado.DebugString();
  const auto& argumentos = legado.erro().argumentos();
  EXPECT_EQ(argumentos.count("tovra_error_message") ? argumentos.at("tovra_error_message") : "",
            "Falha ao conectar-se ao banco de dados")
      << legado.erro().DebugString();
  // The database layer's own text stays in the log, as every SQL detail does.
  EXPECT_EQ(argumentos.count("tovra_sql_message"), 0u) << legado.erro().DebugString();
  EXPECT_LT(levou, 20s);
  // The server says why, for each call.
  EXPECT_TRUE(sistema::esperar([&] { return vezes() >= 2; })) << servidor.err();

  destravar.fim();
  const auto [st_retida, autorizada] = retida.get();
  ASSERT_TRUE(st_retida.ok()) << st_retida.error_message() << servidor.err();
  EXPECT_EQ(autorizada.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {primeira}), 1u);
  // Some time for a call that went on regardless to reach the double.
  std::this_thread::sleep_for(1s);
  for (const auto& k : {atual, legada}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 0u);
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '%1'")
                              .arg(QString::fromStdString(k)))
                  .toInt(),
              0);
  }

  const auto fim = servidor.parar();
  EXPECT_EQ(fim.exit_code, 0) << fim.err;
}

}  // namespace
}  // namespace tovra::test::cancelamento
