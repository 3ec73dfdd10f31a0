#include "repository/authentication_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ambiente_certificados.h"
#include "app/status/authenticator_result_category.h"
#include "app/status/geral_result_category.h"
#include "configuration/database_type.h"
#include "db/connections.h"
#include "db/updater.h"
#include "repository/entity/certificado.h"
#include "repository/protecao_senha.h"
#include "sql/test_url.h"
#include "support/certificates.h"
#include "support/mariadb.h"
#include "support/temp_dir.h"

namespace tovra::app {
namespace {

using repository::entity::certificado;
using repository::entity::empresa;
using velk::core::v6::result::stack;
namespace certs = test::certificates;
namespace fs = std::filesystem;

const velk::erp::v10::cnpj cnpj_empresa = velk::erp::v10::cnpj::from_string("11222333000181").value();

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class AuthenticationManager : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fresh = new test::fresh_database("tovra_auth");
    TOVRA::Sql::Database db;
    stack s;
    ASSERT_TRUE(db.open(test::sql_url(*fresh), s));
    db::updater::criar(db, tovra::configuration::database_type::data, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    database::definir_url_principal(test::sql_url(*fresh));
  }
  static void TearDownTestSuite() {
    delete fresh;
    fresh = nullptr;
  }

  void SetUp() override {
    test::certificados::gravar_chave(test::certificados::chave_a);
    auto admin = fresh->connect();
    test::execute(admin.get(), "DELETE FROM certificado");
    test::execute(admin.get(), "DELETE FROM configuracao");
    test::execute(admin.get(), "DELETE FROM empresa");
    test::execute(admin.get(), "DELETE FROM grupo");
    test::execute(admin.get(), "INSERT INTO grupo (id, codigo, nome) VALUES (1, 1, 'g')");
    test::execute(admin.get(),
                  "INSERT INTO empresa (id, cnpj, razao_social, idgrupo, uf, email) VALUES "
                  "(1, '11222333000181', 'e', 1, 'SP', '')");
    test::execute(admin.get(),
                  "INSERT INTO configuracao (idempresa, modo_emissao, versao_documento, fuso_horario, ambiente) "
                  "VALUES (1, 1, 2, 0, 2)");
    TOVRA::Sql::Error erro;
    auto& db = database::obter_conexao_principal(erro);
    ASSERT_FALSE(erro.hasError());
    e.emplace(empresa::obter_por_cnpj(db, cnpj_empresa, s).value());
    std::ofstream(compartilhado / "ac-raiz.pem") << "-----BEGIN CERTIFICATE-----\nRAIZ\n-----END CERTIFICATE-----";
    std::ofstream(compartilhado / "leia-me.txt") << "not a CA";
  }
  void TearDown() override { test::certificados::remover_chave(); }

  void guardar(const certs::certificate& c, const std::string& senha = "1234") {
    TOVRA::Sql::Error erro;
    auto& db = database::obter_conexao_principal(erro);
    certificado row(*e);
    row.set_senha(senha);
    row.set_dados_pkcs12(c.pkcs12);
    ASSERT_TRUE(row.salvar(db, s)) << s.get_message();
  }

  static std::vector<std::pair<std::string, int>> itens(const stack& st) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& it : st) out.emplace_back(it.get_category().name(), it.get_value());
    return out;  // newest first
  }

  static test::fresh_database* fresh;
  test::temp_dir raiz{"tovra-auth"};
  fs::path compartilhado = raiz / "share";
  fs::path bundles = raiz / "ca";
  velk::core::v6::optional<empresa> e;
  stack s;

 public:
  AuthenticationManager() { fs::create_directory(compartilhado); }
};

test::fresh_database* AuthenticationManager::fresh = nullptr;

const std::string autenticador = "tovra-app-authenticator";
const std::string geral = "tovra-app-geral";

TEST_F(AuthenticationManager, CacheHitBundleAndEviction) {
  const auto c = certs::make({.legacy = true});
  guardar(c);
  authentication_manager m(compartilhado.string(), bundles.string());
  auto a = m.obter(*e, s);
  ASSERT_TRUE(a) << s.get_message();
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(a->get_arquivo_ca(), (bundles / "tovra-ca-11222333000181.pem").string());
  EXPECT_EQ(a->get_pkcs12().get_certificate().find_first_oid({"2.16.76.1.3.3"}), "11222333000181");

  // The chain first, then the shared CA files, each ending in a line feed.
  std::string esperado = c.ca_pem;
  if (esperado.back() != '\n') esperado += '\n';
  esperado += "-----BEGIN CERTIFICATE-----\nRAIZ\n-----END CERTIFICATE-----\n";
  EXPECT_EQ(ler(a->get_arquivo_ca()), esperado);
  struct stat info {};
  ASSERT_EQ(::stat(a->get_arquivo_ca().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, ::getuid());
  ASSERT_EQ(::stat(bundles.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // A hit is the same holder, even after the row changed.
  guardar(certs::make({.common_name = "SUBSTITUTO:11222333000181"}));
  EXPECT_EQ(m.obter(*e, s), a);
  // Replacement: remover evicts, the next call builds from the newest row.
  m.remover(*e);
  auto b = m.obter(*e, s);
  ASSERT_TRUE(b) << s.get_message();
  EXPECT_NE(b, a);
  EXPECT_NE(b->get_pkcs12().get_certificate().get_subject().find("SUBSTITUTO"), std::string::npos);
  EXPECT_EQ(a->get_arquivo_ca(), b->get_arquivo_ca());
  // Only the bundle itself is left in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(bundles), fs::directory_iterator()), 1);
}

TEST_F(AuthenticationManager, BuildFailuresLeaveTheirItems) {
  struct caso {
    const char* nome;
    certs::options opcoes;
    std::string senha;
    std::vector<std::pair<std::string, int>> pilha;  // newest first
  };
  const caso casos[] = {
      {"expired", {.not_before_seconds = -3 * 86400, .not_after_seconds = -86400}, "1234", {{autenticador, 2}}},
      {"not yet valid", {.not_before_seconds = 86400, .not_after_seconds = 3 * 86400}, "1234", {{autenticador, 2}}},
      {"other root", {.cnpj = "99888777000166"}, "1234", {{autenticador, 6}}},
      {"no holder CNPJ", {.cnpj = ""}, "1234", {{autenticador, 5}}},
      {"wrong password", {}, "4321", {{autenticador, 3}, {autenticador, 4}}},
  };
  for (const auto& c : casos) {
    SetUp();
    guardar(certs::make(c.opcoes), c.senha);
    authentication_manager m(compartilhado.string(), bundles.string());
    EXPECT_FALSE(m.obter(*e, s)) << c.nome;
    EXPECT_EQ(itens(s), c.pilha) << c.nome;
    if (c.pilha.front().second == 6) {
      ASSERT_EQ(s.get_argument_range().size(), 2u);
      EXPECT_EQ(s.get_argument_range()[0].get_value(), "11222333000181");
      EXPECT_EQ(s.get_argument_range()[1].get_value(), "99888777000166");
    }
    s.reset();
  }

  // Same root, other branch: accepted.
  SetUp();
  guardar(certs::make({.cnpj = "11222333000262", .legacy = false}));
  authentication_manager m(compartilhado.string(), bundles.string());
  EXPECT_TRUE(m.obter(*e, s)) << s.get_message();

  // No row; a container that is not PKCS#12.
  SetUp();
  authentication_manager vazio(compartilhado.string(), bundles.string());
  EXPECT_FALSE(vazio.obter(*e, s));
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{autenticador, 3}, {autenticador, 1}}));
  s.reset();
  certs::certificate lixo;
  lixo.pkcs12 = velk::core::v6::byte_array::from_string("not a container");
  guardar(lixo);
  EXPECT_FALSE(vazio.obter(*e, s));
  auto lixo_itens = itens(s);
  ASSERT_EQ(lixo_itens.size(), 3u);
  EXPECT_EQ(lixo_itens[0], (std::pair<std::string, int>{autenticador, 3}));
  EXPECT_EQ(lixo_itens[1], (std::pair<std::string, int>{geral, 1}));
}

TEST_F(AuthenticationManager, ValidityBoundsAreInside) {
  const auto c = certs::make();
  stack st;
  auto p12 = velk::cryptography::v6::pkcs12::from_byte_array(c.pkcs12, "1234", st);
  ASSERT_FALSE(st.failed());
  const auto& x = p12.get_certificate();
  const auto antes = x.get_not_before().to_milliseconds_since_epoch();
  const auto depois = x.get_not_after().to_milliseconds_since_epoch();
  using velk::core::v6::datetime;
  EXPECT_FALSE(certificado_fora_da_validade_em(x, datetime::from_milliseconds_since_epoch(antes)));
  EXPECT_FALSE(certificado_fora_da_validade_em(x, datetime::from_milliseconds_since_epoch(depois, -10800)));
  EXPECT_TRUE(certificado_fora_da_validade_em(x, datetime::from_milliseconds_since_epoch(antes - 1000)));
  EXPECT_TRUE(certificado_fora_da_validade_em(x, datetime::from_milliseconds_since_epoch(depois + 1000)));
}

TEST_F(AuthenticationManager, CachedCertificateThatExpiresIsRebuiltAndDropped) {
  guardar(certs::make({.not_after_seconds = 2}));
  authentication_manager m(compartilhado.string(), bundles.string());
  ASSERT_TRUE(m.obter(*e, s)) << s.get_message();
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  EXPECT_FALSE(m.obter(*e, s));
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{autenticador, 2}}));
}

TEST_F(AuthenticationManager, SharedDirectoryAndBundleFileFaults) {
  guardar(certs::make());
  // A "*.pem" entry that cannot be read fails every call until it is gone.
  fs::create_directory(compartilhado / "quebrado.pem");
  authentication_manager m(compartilhado.string(), bundles.string());
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(m.obter(*e, s));
    EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{geral, 1}}));
    s.reset();
  }
  fs::remove(compartilhado / "quebrado.pem");
  // A bundle directory others may enter is refused; an old bundle is replaced whole.
  fs::create_directory(bundles);
  fs::permissions(bundles, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_FALSE(m.obter(*e, s));
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{autenticador, 3}, {geral, 1}}));
  s.reset();
  fs::permissions(bundles, fs::perms::owner_all);
  const fs::path bundle = bundles / "tovra-ca-11222333000181.pem";
  std::ofstream(bundle) << std::string(10000, '@');
  fs::permissions(bundle, fs::perms::owner_all | fs::perms::others_read);
  auto a = m.obter(*e, s);
  ASSERT_TRUE(a) << s.get_message();
  EXPECT_EQ(ler(bundle).find('@'), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(bundle.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // An empty shared directory: the bundle holds the chain alone.
  fs::remove(compartilhado / "ac-raiz.pem");
  authentication_manager sem_cas(compartilhado.string(), bundles.string());
  ASSERT_TRUE(sem_cas.obter(*e, s));
  EXPECT_EQ(ler(bundle).find("RAIZ"), std::string::npos);
  EXPECT_NE(ler(bundle).find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST_F(AuthenticationManager, ClearPasswordRowIsRewrittenProtected) {
  const auto c = certs::make();
  auto admin = fresh->connect();
  std::string sql = "INSERT INTO certificado (idempresa, senha, dados_pkcs12) VALUES (1, '1234', X'";
  static const char* hex = "0123456789abcdef";
  for (auto b : c.pkcs12) {
    sql += hex[b >> 4];
    sql += hex[b & 15];
  }
  sql += "')";
  test::execute(admin.get(), sql);
  authentication_manager m(compartilhado.string(), bundles.string());
  ASSERT_TRUE(m.obter(*e, s)) << s.get_message();
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  auto r = db.exec(QStringLiteral("SELECT senha FROM certificado"), s);
  ASSERT_TRUE(r.next(s));
  EXPECT_TRUE(repository::protecao_senha::protegida(r.row().value(std::size_t{0}).toString().toStdString()));
  EXPECT_EQ(certificado::obter_por_empresa(db, *e, s)->get_senha(), "1234");
}

TEST_F(AuthenticationManager, TwoThreadsAskingForTheSameCompanyShareOneHolder) {
  guardar(certs::make());
  authentication_manager m(compartilhado.string(), bundles.string());
  std::shared_ptr<authenticator> resultados[2];
  bool falhou[2] = {true, true};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      stack local;
      resultados[i] = m.obter(*e, local);
      falhou[i] = local.failed();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(falhou[0]);
  EXPECT_FALSE(falhou[1]);
  ASSERT_TRUE(resultados[0]);
  EXPECT_EQ(resultados[0], resultados[1]);
}

}  // namespace
}  // namespace tovra::app
