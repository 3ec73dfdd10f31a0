#include <gtest/gtest.h>

#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bases_teste.h"
#include "configuration/database_type.h"
#include "db/updater.h"
#include "repository/entity/detail/lote_pendente.h"
#include "repository/entity/email.h"
#include "repository/entity/impressao.h"
#include "sql/test_url.h"
#include "support/mariadb.h"
#include "support/proxy_banco.h"
#include "velk/core/converter_result_category.h"
#include "velk/log/capturing.h"
#include "velk/log/log.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::result::stack;
using chave_acesso = velk::erp::v10::erfb::chave_acesso;
namespace vlog = velk::log::v6;

using test::chave_valida;

class Filas : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.open(test::sql_url(fresh), s));
    db::updater::criar(db, tovra::configuration::database_type::data, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    auto admin = fresh.connect();
    test::execute(admin.get(), "INSERT INTO grupo (codigo, nome) VALUES (1, 'g')");
    test::execute(admin.get(),
                  "INSERT INTO empresa (cnpj, razao_social, idgrupo, uf, email) VALUES ('11222333000181', 'e', 1, "
                  "'SP', ''), ('11444777000161', 'f', 1, 'SP', '')");
  }

  email novo_email(int n, email::tipo_documento t = email::tipo_documento::autorizacao, std::uint64_t empresa = 1) {
    email e;
    e.set_idempresa(empresa);
    e.set_chave(chave_valida(n));
    e.set_destinatario("a@b.com; c@d.com");
    e.set_cc("");
    e.set_cco("o'brien@x\\y");
    e.set_anexodanfe(true);
    e.set_prioridade(10);
    e.set_tipo_documento(t);
    return e;
  }

  impressao novo_job(int n, velk::core::v6::optional<QString> impressora = {},
                     impressao::tipo_documento t = impressao::tipo_documento::autorizacao) {
    impressao i;
    i.set_idempresa(1);
    i.set_chave(QString::fromStdString(chave_valida(n).to_string()));
    i.set_prioridade(10);
    i.set_impressora(std::move(impressora));
    i.set_tipo_documento(t);
    i.set_copias(2);
    return i;
  }

  // Three pending e-mails and three pending print jobs.
  void enfileirar_tres() {
    for (int n = 0; n < 3; ++n) {
      ASSERT_TRUE(novo_email(n).salvar(db, s));
      ASSERT_TRUE(novo_job(n).salvar(db, s));
    }
  }

  // A session through a relay that can cut a COMMIT off once its answer
  // left the server.
  struct sessao_cortavel {
    explicit sessao_cortavel(const test::fresh_database& base) : proxy(base.host(), base.port()) {}
    test::proxy_banco proxy;
    TOVRA::Sql::Database db;
  };
  std::unique_ptr<sessao_cortavel> abrir_cortavel() {
    auto c = std::make_unique<sessao_cortavel>(fresh);
    QUrl url = test::sql_url(fresh);
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(c->proxy.porta());
    EXPECT_TRUE(c->db.open(url, s)) << s.get_message();
    return c;
  }

  // A claim of the company's pending rows of each queue; how many it got.
  static std::size_t reivindicar_emails(TOVRA::Sql::Database& d, stack& p) {
    return email::listar_pendentes(d, email::situacao::pendente, 1, true, p).size();
  }
  static std::size_t reivindicar_jobs(TOVRA::Sql::Database& d, stack& p) {
    return impressao::listar_pendentes(d, impressao::situacao::pendente, 1, {}, true, p).size();
  }

  unsigned contar(const char* sql) {
    auto r = db.exec(QString::fromUtf8(sql), s);
    EXPECT_TRUE(r.next(s));
    return r.row().value(std::size_t{0}).toUInt();
  }

  test::fresh_database fresh{"tovra_filas"};
  TOVRA::Sql::Database db;
  stack s;
};

TEST_F(Filas, EmailRoundTripWithStoredCodes) {
  struct caso {
    email::tipo_documento tipo;
    unsigned codigo;
    bool anexo;
    unsigned codigo_anexo;
  };
  const caso casos[] = {{email::tipo_documento::autorizacao, 1, true, 1},
                        {email::tipo_documento::carta_correcao, 2, false, 2},
                        {email::tipo_documento::fsda, 3, true, 1},
                        {email::tipo_documento::nfce, 4, false, 2}};
  email e = novo_email(1);
  ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
  const auto id = e.get_id();
  for (const auto& c : casos) {
    e.set_tipo_documento(c.tipo);
    e.set_anexodanfe(c.anexo);
    e.set_chave(chave_valida(2));
    ASSERT_TRUE(e.salvar(db, s)) << s.get_message();
    EXPECT_EQ(contar("SELECT tipo_documento FROM email"), c.codigo);
    EXPECT_EQ(contar("SELECT anexodanfe FROM email"), c.codigo_anexo);
    auto lido = email::obter_por_chave(db, chave_valida(2), s);
    ASSERT_TRUE(lido.has_value()) << s.get_message();
    EXPECT_EQ(lido->get_id(), id);
    EXPECT_EQ(lido->get_tipo_documento(), c.tipo);
    EXPECT_EQ(lido->get_anexodanfe(), c.anexo);
    EXPECT_EQ(lido->get_destinatario(), "a@b.com; c@d.com");
    EXPECT_EQ(lido->get_cc(), "");
    EXPECT_EQ(lido->get_cco(), "o'brien@x\\y");
    EXPECT_EQ(lido->get_prioridade(), 10u);
    EXPECT_FALSE(lido->get_enviado());
  }
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email"), 1u);
  auto admin = fresh.connect();
  test::execute(admin.get(), "UPDATE email SET anexodanfe = 0");
  EXPECT_TRUE(email::obter_por_chave(db, chave_valida(2), s)->get_anexodanfe());
  EXPECT_FALSE(email::obter_por_chave(db, chave_valida(1), s).has_value());
  EXPECT_FALSE(s.failed());
  for (const char* codigo : {"0", "5"}) {
    test::execute(admin.get(), std::string("UPDATE email SET tipo_documento = ") + codigo);
    EXPECT_FALSE(email::obter_por_chave(db, chave_valida(2), s).has_value());
    EXPECT_EQ(s.get_value(), 12);
    s.reset();
  }
}

TEST_F(Filas, EmailQueueHandsOutTenAndMarksThem) {
  for (int n = 0; n < 12; ++n) ASSERT_TRUE(novo_email(n).salvar(db, s));
  ASSERT_TRUE(novo_email(20, email::tipo_documento::fsda).salvar(db, s));
  ASSERT_TRUE(novo_email(21, email::tipo_documento::autorizacao, 2).salvar(db, s));
  // A row whose key does not parse is skipped with a log line and stays pending.
  auto admin = fresh.connect();
  test::execute(admin.get(),
                "INSERT INTO email (idempresa, chave, anexodanfe, prioridade, enviado, tipo_documento) VALUES (1, "
                "'x', 1, 1, 0, 1)");
  stack log_stack;
  vlog::set_backend(vlog::backend::capturing, true, log_stack);
  vlog::capturing::clear();

  std::set<std::uint64_t> vistos;
  std::vector<std::size_t> tamanhos;
  for (int chamada = 0; chamada < 3; ++chamada) {
    auto lote = email::listar_pendentes(db, email::situacao::pendente, 1, false, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    tamanhos.push_back(lote.size());
    for (const auto& e : lote) {
      EXPECT_NE(e.get_id(), 0u);
      EXPECT_FALSE(e.get_enviado());
      EXPECT_EQ(e.get_idempresa(), 1u);
      EXPECT_NE(e.get_tipo_documento(), email::tipo_documento::fsda);
      EXPECT_TRUE(vistos.insert(e.get_id()).second);
    }
  }
  EXPECT_EQ(vistos.size(), 12u);
  EXPECT_EQ(tamanhos[0] + tamanhos[1], 12u);
  EXPECT_EQ(tamanhos[2], 0u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 1"), 12u);
  EXPECT_FALSE(vlog::capturing::get_records().empty());
  vlog::set_backend(vlog::backend::capturing, false, log_stack);

  auto fsda = email::listar_pendentes(db, email::situacao::pendente, 1, true, s);
  ASSERT_EQ(fsda.size(), 1u);
  EXPECT_EQ(fsda[0].get_tipo_documento(), email::tipo_documento::fsda);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 2u);  // the other company's and the bad row
  EXPECT_EQ(email::listar_pendentes(db, email::situacao::enviado, 1, true, s).size(), 10u);
}

// A record whose key was never set has no key text: nothing is written or
// looked up, and the converter's failure is on the stack.
TEST_F(Filas, EmailWithoutKeyIsRefusedByItsConverter) {
  email sem_chave = novo_email(1);
  sem_chave.set_chave(chave_acesso{});
  EXPECT_FALSE(sem_chave.salvar(db, s));
  EXPECT_EQ(sem_chave.get_id(), 0u);
  EXPECT_EQ(&s.get_category(), &velk::core::v6::converter_result_category::instance());
  EXPECT_EQ(s.get_value(), 2);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email"), 0u);

  email guardado = novo_email(2);
  ASSERT_TRUE(guardado.salvar(db, s)) << s.get_message();
  guardado.set_chave(chave_acesso{});
  s.reset();
  EXPECT_FALSE(guardado.salvar(db, s));
  EXPECT_EQ(s.get_value(), 2);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE chave = ''"), 0u);

  s.reset();
  EXPECT_FALSE(email::obter_por_chave(db, chave_acesso{}, s).has_value());
  EXPECT_EQ(&s.get_category(), &velk::core::v6::converter_result_category::instance());
  EXPECT_EQ(s.get_value(), 2);
}

TEST_F(Filas, PrintJobRoundTripAndLookupByKind) {
  impressao i = novo_job(1, QStringLiteral("HP \"Sala\" 2"), impressao::tipo_documento::fsda);
  ASSERT_TRUE(i.salvar(db, s)) << s.get_message();
  EXPECT_EQ(contar("SELECT tipo_documento FROM impressao"), 3u);
  auto lido = impressao::obter_por_chave(db, i.get_chave(), impressao::tipo_documento::fsda, s);
  ASSERT_TRUE(lido.has_value()) << s.get_message();
  EXPECT_EQ(lido->get_id(), i.get_id());
  EXPECT_EQ(lido->get_idempresa(), 1u);
  EXPECT_EQ(lido->get_chave(), i.get_chave());
  EXPECT_EQ(lido->get_prioridade(), 10u);
  EXPECT_EQ(lido->get_enviou(), 0u);
  EXPECT_EQ(lido->get_impressora().value(), QStringLiteral("HP \"Sala\" 2"));
  EXPECT_EQ(lido->get_tipo_documento(), impressao::tipo_documento::fsda);
  EXPECT_EQ(lido->get_copias(), 2u);
  EXPECT_FALSE(impressao::obter_por_chave(db, i.get_chave(), impressao::tipo_documento::autorizacao, s).has_value());
  EXPECT_FALSE(s.failed());
  // A key given as text is bound: a quote in it is no SQL.
  EXPECT_FALSE(
      impressao::obter_por_chave(db, QStringLiteral("' OR '1'='1"), impressao::tipo_documento::fsda, s).has_value());
  EXPECT_FALSE(s.failed());

  // An update keeps the stored key; no printer is NULL.
  lido->set_chave(QStringLiteral("99999999999999999999999999999999999999999999"));
  lido->set_impressora(velk::core::v6::nullopt);
  lido->set_enviou(1);
  ASSERT_TRUE(lido->salvar(db, s));
  auto depois = impressao::obter_por_chave(db, i.get_chave(), impressao::tipo_documento::fsda, s);
  ASSERT_TRUE(depois.has_value());
  EXPECT_FALSE(depois->get_impressora().has_value());
  EXPECT_EQ(depois->get_enviou(), 1u);
  // A second job of the same key and kind is refused by the unique index.
  impressao dupla = novo_job(1, {}, impressao::tipo_documento::fsda);
  EXPECT_FALSE(dupla.salvar(db, s));
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(dupla.get_id(), 0u);
}

TEST_F(Filas, PrintQueueFiltersPrintersBoundAsParameters) {
  const QString aspas = QStringLiteral("Impressora d'O \"Brien\"");
  const QString barra = QStringLiteral("\\\\srv\\fila");
  int n = 0;
  for (int k = 0; k < 11; ++k) ASSERT_TRUE(novo_job(n++).salvar(db, s));  // no printer
  ASSERT_TRUE(novo_job(n++, QString::fromLatin1("")).salvar(db, s));
  ASSERT_TRUE(novo_job(n++, aspas).salvar(db, s));
  ASSERT_TRUE(novo_job(n++, barra).salvar(db, s));
  ASSERT_TRUE(novo_job(n++, QStringLiteral("outra")).salvar(db, s));
  ASSERT_TRUE(novo_job(n++, {}, impressao::tipo_documento::fsda).salvar(db, s));

  auto primeiro = impressao::listar_pendentes(db, impressao::situacao::pendente, 1, {}, false, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(primeiro.size(), 10u);
  auto segundo = impressao::listar_pendentes(db, impressao::situacao::pendente, 1, {}, false, s);
  EXPECT_EQ(segundo.size(), 2u);  // the last unnamed job and the empty name
  EXPECT_TRUE(impressao::listar_pendentes(db, impressao::situacao::pendente, 1, {}, false, s).empty());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 1"), 12u);

  auto nomeadas = impressao::listar_pendentes(db, impressao::situacao::pendente, 1,
                                              {aspas, barra, QStringLiteral("x' OR '1")}, false, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  std::vector<QString> nomes;
  for (const auto& i : nomeadas) nomes.push_back(i.get_impressora().value());
  std::sort(nomes.begin(), nomes.end());
  EXPECT_EQ(nomes, (std::vector<QString>{aspas, barra}));
  auto fsda = impressao::listar_pendentes(db, impressao::situacao::pendente, 1, {}, true, s);
  ASSERT_EQ(fsda.size(), 1u);
  EXPECT_EQ(fsda[0].get_tipo_documento(), impressao::tipo_documento::fsda);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0"), 1u);  // "outra"
}

// Unreadable rows ahead of the readable ones (a key that does not parse, a
// kind the record does not know) neither fill the batch nor leave the queue:
// the readable rows behind them are handed out, the others stay pending.
TEST_F(Filas, UnreadableRowsDoNotBlockEitherQueue) {
  auto admin = fresh.connect();
  for (int k = 0; k < 12; ++k) {
    test::execute(admin.get(),
                  "INSERT INTO email (idempresa, chave, anexodanfe, prioridade, enviado, tipo_documento) VALUES (1, "
                  "'x', 1, 1, 0, 1)");
    test::execute(admin.get(),
                  "INSERT INTO impressao (idempresa, chave, prioridade, enviou, tipo_documento, copias) VALUES (1, "
                  "'" +
                      chave_valida(k).to_string() + "', 1, 0, 9, 1)");
  }
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(novo_email(n).salvar(db, s));
    ASSERT_TRUE(novo_job(n).salvar(db, s));
  }
  stack log_stack;
  vlog::set_backend(vlog::backend::capturing, true, log_stack);

  const auto emails = email::listar_pendentes(db, email::situacao::pendente, 1, true, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  const auto jobs = impressao::listar_pendentes(db, impressao::situacao::pendente, 1, {}, true, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  vlog::set_backend(vlog::backend::capturing, false, log_stack);

  EXPECT_EQ(emails.size(), 3u);
  EXPECT_EQ(jobs.size(), 3u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 12u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 0"), 12u);
  EXPECT_TRUE(email::listar_pendentes(db, email::situacao::pendente, 1, true, s).empty());
  EXPECT_TRUE(impressao::listar_pendentes(db, impressao::situacao::pendente, 1, {}, true, s).empty());
  EXPECT_FALSE(s.failed()) << s.get_message();
}

// Rows another transaction holds are stepped over, not waited for: a
// claim while 10 of 15 rows are locked elsewhere gets the other 5 at once.
// Released rows are pending again and handed out by the next claim.
TEST_F(Filas, ClaimSkipsLockedRowsAndReleaseGivesThemBack) {
  for (int n = 0; n < 15; ++n) {
    ASSERT_TRUE(novo_email(n).salvar(db, s));
    ASSERT_TRUE(novo_job(n).salvar(db, s));
  }
  auto outra = fresh.connect();
  test::execute(outra.get(), "START TRANSACTION");
  test::execute(outra.get(), "SELECT id FROM email ORDER BY id LIMIT 10 FOR UPDATE");
  // A claim that waited would fail after 2 s instead of passing late.
  db.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 2"), s);
  test::execute(outra.get(), "SELECT id FROM impressao ORDER BY id DESC LIMIT 10 FOR UPDATE");
  const auto emails = email::listar_pendentes(db, email::situacao::pendente, 1, true, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  const auto jobs = impressao::listar_pendentes(db, impressao::situacao::pendente, 1, {}, true, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  test::execute(outra.get(), "COMMIT");
  ASSERT_EQ(emails.size(), 5u);
  ASSERT_EQ(jobs.size(), 5u);
  EXPECT_EQ(emails.front().get_chave(), chave_valida(10));
  EXPECT_EQ(jobs.back().get_chave(), QString::fromStdString(chave_valida(4).to_string()));

  std::vector<std::uint64_t> ids_emails, ids_jobs;
  for (const auto& e : emails) ids_emails.push_back(e.get_id());
  for (const auto& j : jobs) ids_jobs.push_back(j.get_id());
  ids_emails.pop_back();
  ASSERT_TRUE(email::liberar(db, ids_emails, s)) << s.get_message();
  ASSERT_TRUE(impressao::liberar(db, ids_jobs, s)) << s.get_message();
  ASSERT_TRUE(email::liberar(db, {}, s));
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 1"), 1u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao WHERE enviou = 1"), 0u);
  EXPECT_EQ(email::listar_pendentes(db, email::situacao::pendente, 1, true, s).size(), 10u);
  EXPECT_EQ(email::listar_pendentes(db, email::situacao::pendente, 1, true, s).size(), 4u);
  EXPECT_EQ(contar("SELECT COUNT(*) FROM email WHERE enviado = 0"), 0u);
}

// One queue as the claims' tests fill it by SQL: an inserted row's values
// (company, key, sent flag, document type, claim stamp and the claim's
// token, both SQL expressions) and a claim of the company's rows by the
// claim `token`, unconfirmed, with the FSDA ones only when asked for.
struct fila_sql {
  const char* tabela;
  const char* marca;
  std::string (*linha)(int empresa, const std::string& chave, int marca, int tipo, const std::string& carimbo,
                       const std::string& token);
  std::vector<std::uint64_t> (*reivindicar)(TOVRA::Sql::Database&, const QString& token, stack&);
};

template <class Registro>
std::vector<std::uint64_t> ids_de(const std::vector<Registro>& lista) {
  std::vector<std::uint64_t> ids;
  for (const auto& r : lista) ids.push_back(r.get_id());
  return ids;
}

const fila_sql filas_sql[] = {
    {"email", "enviado",
     [](int empresa, const std::string& chave, int marca, int tipo, const std::string& carimbo,
        const std::string& token) {
       return "INSERT INTO email (idempresa, chave, destinatario, cc, cco, anexodanfe, prioridade, enviado, "
              "tipo_documento, data_reivindicacao, token_reivindicacao) SELECT " +
              std::to_string(empresa) + ", " + chave + ", 'a@b', '', '', 1, 10, " + std::to_string(marca) + ", " +
              std::to_string(tipo) + ", " + carimbo + ", " + token;
     },
     [](TOVRA::Sql::Database& d, const QString& token, stack& p) {
       std::vector<std::uint64_t> incertos;
       return ids_de(email::listar_pendentes(d, email::situacao::pendente, 1, false, token, incertos, p));
     }},
    {"impressao", "enviou",
     [](int empresa, const std::string& chave, int marca, int tipo, const std::string& carimbo,
        const std::string& token) {
       return "INSERT INTO impressao (idempresa, chave, prioridade, enviou, impressora, tipo_documento, copias, "
              "data_reivindicacao, token_reivindicacao) SELECT " +
              std::to_string(empresa) + ", " + chave + ", 10, " + std::to_string(marca) + ", NULL, " +
              std::to_string(tipo) + ", 1, " + carimbo + ", " + token;
     },
     [](TOVRA::Sql::Database& d, const QString& token, stack& p) {
       std::vector<std::uint64_t> incertos;
       return ids_de(impressao::listar_pendentes(d, impressao::situacao::pendente, 1, {}, false, token, incertos, p));
     }},
};

// A history of 5,000 rows of the queue handed out long ago (keys that do
// not parse: no claim may read them).
void historia_entregue(MYSQL* admin, const fila_sql& f) {
  test::execute(admin, f.linha(1, "LPAD(seq, 44, '0')", 1, 1, "NULL", "NULL") + " FROM seq_1_to_5000");
  test::execute(admin, std::string("ANALYZE TABLE ") + f.tabela);
}

// A poll reads its queue through the indexes of its two reads, also while
// a long transaction (a backup's dump) keeps the entries of the claims'
// updates from being purged: misled by them, the optimizer would take the
// primary key for the id order and read every row the company ever queued,
// in the poll's unlocked read and in its FOR UPDATE twin. It hands out what
// it did before: the company's pending rows and those of a lapsed claim, in
// id order, without the FSDA ones when not asked for them, not those of a
// claim still valid.
TEST_F(Filas, APollReadsItsPendingRowsThroughTheirIndexWhateverTheOptimizerEstimates) {
  auto admin = fresh.connect();
  const auto chave = [](int n) { return "'" + chave_valida(n).to_string() + "'"; };
  for (const auto& c : filas_sql) {
    SCOPED_TRACE(c.tabela);
    const std::string tabela = c.tabela;
    historia_entregue(admin.get(), c);
    auto leitura = fresh.connect();
    test::execute(leitura.get(), "START TRANSACTION WITH CONSISTENT SNAPSHOT");
    test::execute(leitura.get(), "SELECT COUNT(*) FROM " + tabela);
    // Rows claimed and settled while the read view stays open.
    for (int lote = 0; lote < 3; ++lote) {
      test::execute(admin.get(), c.linha(1, "LPAD(seq + " + std::to_string(10000 + lote * 100) + ", 44, '0')", 0, 1,
                                         "NULL", "NULL") +
                                     " FROM seq_1_to_100");
      test::execute(admin.get(), "UPDATE " + tabela + " SET " + c.marca +
                                     " = 1, data_reivindicacao = UTC_TIMESTAMP(3), token_reivindicacao = 'fluxo' "
                                     "WHERE " +
                                     c.marca + " = 0");
      test::execute(admin.get(), "UPDATE " + tabela +
                                     " SET data_reivindicacao = NULL, token_reivindicacao = NULL WHERE "
                                     "token_reivindicacao = 'fluxo'");
    }
    const auto inserir = [&](const std::string& sql) {
      test::execute(admin.get(), sql);
      return std::stoull(test::query_value(admin.get(), "SELECT LAST_INSERT_ID()"));
    };
    const std::string agora = "UTC_TIMESTAMP(3)", ha_um_dia = "UTC_TIMESTAMP(3) - INTERVAL 1 DAY";
    std::vector<std::uint64_t> esperados;
    esperados.push_back(inserir(c.linha(1, chave(1), 0, 1, "NULL", "NULL")));        // pending
    inserir(c.linha(1, chave(2), 1, 1, agora, "'outra'"));                           // claimed
    esperados.push_back(inserir(c.linha(1, chave(3), 1, 1, ha_um_dia, "'outra'")));  // of a lapsed claim
    inserir(c.linha(1, chave(4), 0, 3, "NULL", "NULL"));                             // FSDA
    inserir(c.linha(2, chave(5), 0, 1, "NULL", "NULL"));                             // of the other company
    esperados.push_back(inserir(c.linha(1, chave(6), 0, 1, "NULL", "NULL")));        // pending
    // Left to itself the optimizer leaves the pending rows' index.
    auto plano = db.exec(QStringLiteral("EXPLAIN SELECT id FROM %1 WHERE idempresa = 1 AND %2 = 0 AND id > 0 ORDER BY "
                                        "id LIMIT 10")
                             .arg(QString::fromStdString(tabela), QLatin1String(c.marca)),
                         s);
    ASSERT_TRUE(plano.next(s)) << s.get_message();
    ASSERT_NE(plano.row().value(QStringLiteral("key")).toString().toStdString(),
              "idx_" + tabela + "_idempresa_" + c.marca + "_id");

    const QString token = detail::token_reivindicacao();
    const auto antes = test::linhas_lidas(db);
    const auto ids = c.reivindicar(db, token, s);
    const auto depois = test::linhas_lidas(db);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(ids, esperados);
    EXPECT_LT(depois - antes, 100u);
    test::execute(leitura.get(), "COMMIT");
  }
}

// A claim of ten reads about ten rows of the queue however many are
// pending: a backlog of 3,000 costs it what one of 100 does (a shop whose
// print service was off for a day would otherwise pay the square of its
// backlog to hand it out).
TEST_F(Filas, AClaimReadsAboutTenRowsWhateverTheBacklog) {
  auto admin = fresh.connect();
  std::string chaves;
  for (int n = 1; n <= 3000; ++n)
    chaves += (n == 1 ? "" : ", ") + ("(" + std::to_string(n) + ", '" + chave_valida(n).to_string() + "')");
  test::execute(admin.get(), "CREATE TABLE chaves (seq INT PRIMARY KEY, chave CHAR(44) NOT NULL)");
  test::execute(admin.get(), "INSERT INTO chaves VALUES " + chaves);
  for (const auto& c : filas_sql) {
    SCOPED_TRACE(c.tabela);
    historia_entregue(admin.get(), c);
    const auto pendentes = [&](int de, int ate) {
      test::execute(admin.get(), c.linha(1, "k.chave", 0, 1, "NULL", "NULL") + " FROM chaves k WHERE k.seq BETWEEN " +
                                     std::to_string(de) + " AND " + std::to_string(ate) + " ORDER BY k.seq");
    };
    const auto lidas_na_reivindicacao = [&] {
      const auto antes = test::linhas_lidas(db);
      const auto ids = c.reivindicar(db, detail::token_reivindicacao(), s);
      const auto depois = test::linhas_lidas(db);
      EXPECT_FALSE(s.failed()) << s.get_message();
      EXPECT_EQ(ids.size(), 10u);
      return depois - antes;
    };
    pendentes(1, 100);
    const auto com_100 = lidas_na_reivindicacao();
    pendentes(101, 3000);
    test::execute(admin.get(), std::string("ANALYZE TABLE ") + c.tabela);
    const auto com_3000 = lidas_na_reivindicacao();
    EXPECT_LT(com_100, 100u);
    EXPECT_LE(com_3000, com_100 + 5) << "with 100 pending: " << com_100;
  }
}

// The rows of lapsed claims go before the pending ones, the oldest claim
// first, read through the claims' stamps: a history handed out for good has
// none, so those rows alone are read. The claim's own lapsed rows wait for
// another claim; a row that cannot be read is stepped over, left as it is,
// and the readable ones behind it take the places; a claim still valid and
// the other company's rows are never taken.
TEST_F(Filas, TheRowsOfLapsedClaimsGoFirstOldestClaimFirst) {
  auto admin = fresh.connect();
  const auto chave = [](int n) { return "'" + chave_valida(n).to_string() + "'"; };
  const auto ha = [](int segundos) {
    return "UTC_TIMESTAMP(3) - INTERVAL 1 DAY - INTERVAL " + std::to_string(segundos) + " SECOND";
  };
  for (const auto& c : filas_sql) {
    SCOPED_TRACE(c.tabela);
    const std::string tabela = c.tabela;
    historia_entregue(admin.get(), c);
    const auto inserir = [&](const std::string& sql) {
      test::execute(admin.get(), sql);
      return std::stoull(test::query_value(admin.get(), "SELECT LAST_INSERT_ID()"));
    };
    const QString token = detail::token_reivindicacao();
    const std::string deste = "'" + token.toStdString() + "'";
    std::set<std::uint64_t> pendentes;
    for (int n = 0; n < 15; ++n) pendentes.insert(inserir(c.linha(1, chave(n), 0, 1, "NULL", "NULL")));
    // Eleven of a lapsed claim, each stamped a second before the next; an
    // unreadable one older than them all.
    std::vector<std::uint64_t> vencidas;
    for (int n = 0; n < 11; ++n) vencidas.push_back(inserir(c.linha(1, chave(20 + n), 1, 1, ha(n), "'outra'")));
    const auto ilegivel = inserir(c.linha(1, chave(40), 1, 9, ha(100), "'outra'"));
    const auto propria = inserir(c.linha(1, chave(41), 1, 1, ha(200), deste));
    inserir(c.linha(1, chave(42), 1, 1, "UTC_TIMESTAMP(3)", "'valida'"));
    inserir(c.linha(2, chave(43), 1, 1, ha(300), "'outra'"));

    stack log_stack;
    vlog::set_backend(vlog::backend::capturing, true, log_stack);
    const auto antes = test::linhas_lidas(db);
    const auto primeira = c.reivindicar(db, token, s);
    const auto depois = test::linhas_lidas(db);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(primeira, std::vector<std::uint64_t>(vencidas.begin() + 1, vencidas.end()));
    EXPECT_LT(depois - antes, 100u);

    const auto segunda = c.reivindicar(db, token, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    // In id order: the pending rows were queued before the lapsed ones.
    ASSERT_EQ(segunda.size(), 10u);
    EXPECT_EQ(segunda.back(), vencidas.front());
    for (auto it = segunda.begin(); it + 1 != segunda.end(); ++it) EXPECT_EQ(pendentes.count(*it), 1u) << *it;

    const auto outra = c.reivindicar(db, detail::token_reivindicacao(), s);
    vlog::set_backend(vlog::backend::capturing, false, log_stack);
    ASSERT_FALSE(s.failed()) << s.get_message();
    ASSERT_EQ(outra.size(), 7u);
    EXPECT_EQ(outra.back(), propria);
    EXPECT_EQ(contar(("SELECT COUNT(*) FROM " + tabela + " WHERE " + c.marca + " = 0").c_str()), 0u);
    EXPECT_EQ(test::query_value(admin.get(), "SELECT CONCAT(" + std::string(c.marca) + ", token_reivindicacao) FROM " +
                                                 tabela + " WHERE id = " + std::to_string(ilegivel)),
              "1outra");
    EXPECT_TRUE(c.reivindicar(db, detail::token_reivindicacao(), s).empty());
  }
}

// Once committed, a claim reads back which of its rows it still holds and
// hands out those alone: the read waits for a transaction that holds one
// of them, and a row that transaction gave another claim's token is left
// to that claim; rows of other claims are never counted.
TEST_F(Filas, AClaimReadsBackOnlyTheRowsItStillHoldsWaitingForAHolder) {
  auto admin = fresh.connect();
  const auto chave = [](int n) { return "'" + chave_valida(n).to_string() + "'"; };
  for (const auto& c : filas_sql) {
    SCOPED_TRACE(c.tabela);
    const std::string tabela = c.tabela;
    const QString token = detail::token_reivindicacao();
    const std::string deste = "'" + token.toStdString() + "'";
    std::vector<std::uint64_t> ids;
    QStringList textos;
    for (int n = 0; n < 4; ++n) {
      test::execute(admin.get(), c.linha(1, chave(n), 1, 1, "UTC_TIMESTAMP(3)", n == 3 ? "'outra'" : deste));
      ids.push_back(std::stoull(test::query_value(admin.get(), "SELECT LAST_INSERT_ID()")));
      textos << QString::number(ids.back());
    }
    auto outra = fresh.connect();
    test::execute(outra.get(), "START TRANSACTION");
    test::execute(outra.get(),
                  "UPDATE " + tabela + " SET token_reivindicacao = 'tomada' WHERE id = " + std::to_string(ids[1]));
    auto lidas = std::async(std::launch::async, [&] {
      stack p;
      auto r = detail::reivindicadas(db, c.tabela, textos, token, p);
      EXPECT_FALSE(p.failed()) << p.get_message();
      return r;
    });
    EXPECT_EQ(lidas.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    test::execute(outra.get(), "COMMIT");
    EXPECT_EQ(lidas.get(), (std::vector<std::uint64_t>{ids[0], ids[2]}));
  }
}

// Rows a live claim holds are that claim's to settle: a listing of the sent
// rows neither lists nor stamps them and a release of sent rows leaves them
// claimed, so that the claim's give-back still makes them pending (taken
// over, they would stay sent, handed out to no one). Rows sent for good are
// listed and released.
TEST_F(Filas, RowsALiveClaimHoldsAreLeftToItsSettling) {
  struct operacoes {
    std::size_t (*enviados)(TOVRA::Sql::Database&, stack&);
    bool (*liberar)(TOVRA::Sql::Database&, const std::vector<std::uint64_t>&, stack&);
    bool (*devolver)(TOVRA::Sql::Database&, const std::vector<std::uint64_t>&, const QString&, stack&);
  };
  // In the order of filas_sql.
  const operacoes por_fila[] = {
      {[](TOVRA::Sql::Database& d, stack& p) {
         return email::listar_pendentes(d, email::situacao::enviado, 1, true, p).size();
       },
       email::liberar, email::devolver},
      {[](TOVRA::Sql::Database& d, stack& p) {
         return impressao::listar_pendentes(d, impressao::situacao::enviada, 1, {}, true, p).size();
       },
       impressao::liberar, impressao::devolver},
  };
  auto admin = fresh.connect();
  const auto chave = [](int n) { return "'" + chave_valida(n).to_string() + "'"; };
  for (std::size_t i = 0; i < std::size(filas_sql); ++i) {
    const auto& c = filas_sql[i];
    const auto& o = por_fila[i];
    SCOPED_TRACE(c.tabela);
    const std::string tabela = c.tabela;
    const QString token = detail::token_reivindicacao();
    std::vector<std::uint64_t> retidas, enviadas;
    for (int n = 0; n < 4; ++n) {
      test::execute(admin.get(), n < 2 ? c.linha(1, chave(n), 1, 1, "UTC_TIMESTAMP(3)", "'" + token.toStdString() + "'")
                                       : c.linha(1, chave(n), 1, 1, "NULL", "NULL"));
      (n < 2 ? retidas : enviadas).push_back(std::stoull(test::query_value(admin.get(), "SELECT LAST_INSERT_ID()")));
    }
    const auto com_token = [&] {
      return contar(
          ("SELECT COUNT(*) FROM " + tabela + " WHERE token_reivindicacao = '" + token.toStdString() + "'").c_str());
    };
    const auto pendentes = [&] {
      return contar(("SELECT COUNT(*) FROM " + tabela + " WHERE " + c.marca + " = 0").c_str());
    };
    EXPECT_EQ(o.enviados(db, s), 2u);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(com_token(), 2u);
    std::vector<std::uint64_t> todas = retidas;
    todas.insert(todas.end(), enviadas.begin(), enviadas.end());
    ASSERT_TRUE(o.liberar(db, todas, s)) << s.get_message();
    EXPECT_EQ(pendentes(), 2u);
    EXPECT_EQ(com_token(), 2u);
    ASSERT_TRUE(o.devolver(db, retidas, token, s)) << s.get_message();
    EXPECT_EQ(pendentes(), 4u);
    EXPECT_EQ(com_token(), 0u);
  }
}

// A claim that starts inside the queue reads on to the end and then from
// the start up to where it began: a full batch whatever the start, rows
// another transaction holds stepped over, the batch in id order. Rotated
// claims of two servers still hand every row out once.
TEST_F(Filas, ClaimFromAStartInsideTheQueueWrapsAroundInIdOrder) {
  for (int n = 0; n < 15; ++n) ASSERT_TRUE(novo_job(n).salvar(db, s));
  auto outra = fresh.connect();
  test::execute(outra.get(), "START TRANSACTION");
  test::execute(outra.get(), "SELECT id FROM impressao WHERE id IN (2, 13) FOR UPDATE");
  const auto consultar = [&](const QString& condicao, stack& p) {
    return db.exec(QStringLiteral("SELECT id, idempresa, chave, prioridade, enviou, impressora, tipo_documento, "
                                  "copias FROM impressao WHERE enviou = 0") +
                       condicao,
                   p);
  };
  struct caso {
    std::uint64_t inicio;
    std::vector<std::uint64_t> ids;
  };
  const caso casos[] = {
      {0, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {1, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {9, {1, 3, 4, 5, 9, 10, 11, 12, 14, 15}},
      {15, {1, 3, 4, 5, 6, 7, 8, 9, 10, 15}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.inicio);
    db.exec(QStringLiteral("START TRANSACTION"), s);
    QStringList ids;
    const auto lote = detail::ler_lote_pendente<impressao>(10, consultar, ids, s, c.inicio);
    ASSERT_FALSE(s.failed()) << s.get_message();
    std::vector<std::uint64_t> lidos;
    for (const auto& j : lote) lidos.push_back(j.get_id());
    EXPECT_EQ(lidos, c.ids);
    EXPECT_EQ(ids.size(), static_cast<int>(lidos.size()));
    db.exec(QStringLiteral("ROLLBACK"), s);
  }
  test::execute(outra.get(), "COMMIT");

  // Claims through the real entry, until the queue is empty: each row once.
  std::set<std::uint64_t> vistos;
  for (int chamada = 0; chamada < 4; ++chamada) {
    for (const auto& j : impressao::listar_pendentes(db, impressao::situacao::pendente, 1, {}, false, s)) {
      EXPECT_TRUE(vistos.insert(j.get_id()).second) << j.get_id();
    }
    ASSERT_FALSE(s.failed()) << s.get_message();
  }
  EXPECT_EQ(vistos.size(), 15u);
}

// Two records read from one row, each changed and saved by its own
// operation: the later save writes only what it set and leaves the earlier
// one's change in place, instead of writing back the image it read. A
// request that found no job of its key and kind, while another request
// inserted one meanwhile, re-queues that job with the fields it set (as the
// second of two requests in sequence does) and keeps what it did not set;
// another failure of the insert is the caller's.
TEST_F(Filas, SavesWriteOnlyWhatTheirOperationSet) {
  ASSERT_TRUE(novo_job(1).salvar(db, s));
  const QString chave = QString::fromStdString(chave_valida(1).to_string());
  auto primeiro = impressao::obter_por_chave(db, chave, impressao::tipo_documento::autorizacao, s);
  auto segundo = impressao::obter_por_chave(db, chave, impressao::tipo_documento::autorizacao, s);
  ASSERT_TRUE(primeiro && segundo) << s.get_message();
  primeiro->set_impressora(QStringLiteral("Caixa 1"));
  ASSERT_TRUE(primeiro->salvar(db, s)) << s.get_message();
  segundo->set_enviou(0);
  segundo->set_copias(5);
  ASSERT_TRUE(segundo->salvar(db, s)) << s.get_message();
  auto lido = impressao::obter_por_chave(db, chave, impressao::tipo_documento::autorizacao, s);
  ASSERT_TRUE(lido.has_value());
  EXPECT_EQ(lido->get_impressora().value_or(QString()), QStringLiteral("Caixa 1"));
  EXPECT_EQ(lido->get_copias(), 5u);
  // Nothing set, nothing written: the row keeps what others stored since.
  auto admin = fresh.connect();
  test::execute(admin.get(), "UPDATE impressao SET prioridade = 3");
  ASSERT_TRUE(lido->salvar(db, s));
  EXPECT_EQ(contar("SELECT prioridade FROM impressao"), 3u);

  ASSERT_TRUE(novo_email(1).salvar(db, s));
  auto email_a = email::obter_por_chave(db, chave_valida(1), s);
  auto email_b = email::obter_por_chave(db, chave_valida(1), s);
  ASSERT_TRUE(email_a && email_b) << s.get_message();
  email_a->set_destinatario("outro@exemplo.com.br");
  ASSERT_TRUE(email_a->salvar(db, s)) << s.get_message();
  test::execute(admin.get(), "UPDATE email SET enviado = 1");
  email_b->set_enviado(false);
  ASSERT_TRUE(email_b->salvar(db, s)) << s.get_message();
  auto email_lido = email::obter_por_chave(db, chave_valida(1), s);
  ASSERT_TRUE(email_lido.has_value());
  EXPECT_EQ(email_lido->get_destinatario(), "outro@exemplo.com.br");
  EXPECT_FALSE(email_lido->get_enviado());

  impressao vencedor = novo_job(2, QStringLiteral("Caixa 2"));
  vencedor.set_enviou(1);
  ASSERT_TRUE(vencedor.salvar(db, s));
  impressao perdedor;
  perdedor.set_idempresa(1);
  perdedor.set_chave(QString::fromStdString(chave_valida(2).to_string()));
  perdedor.set_enviou(0);
  perdedor.set_prioridade(9);
  perdedor.set_tipo_documento(impressao::tipo_documento::autorizacao);
  perdedor.set_copias(4);
  ASSERT_TRUE(perdedor.enfileirar(db, s)) << s.get_message();
  EXPECT_EQ(perdedor.get_id(), vencedor.get_id());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao"), 2u);
  auto reenfileirado = impressao::obter_por_chave(db, perdedor.get_chave(), impressao::tipo_documento::autorizacao, s);
  ASSERT_TRUE(reenfileirado.has_value());
  EXPECT_EQ(reenfileirado->get_enviou(), 0u);
  EXPECT_EQ(reenfileirado->get_prioridade(), 9u);
  EXPECT_EQ(reenfileirado->get_copias(), 4u);
  EXPECT_EQ(reenfileirado->get_impressora().value_or(QString()), QStringLiteral("Caixa 2"));

  impressao sem_empresa = novo_job(3);
  sem_empresa.set_idempresa(99);
  EXPECT_FALSE(sem_empresa.enfileirar(db, s));
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM impressao"), 2u);
}

// A claim whose COMMIT reached the server while its answer was lost (the
// session cut between the two): the claim fails, and its rows, which no
// reply carried, stay out of the queue while that claim could still be
// answered and are handed out, once, when it is older than its validity.
// Rows a settled claim handed out never come back, however old.
TEST_F(Filas, AClaimWhoseCommitWasCutOffIsHandedOutLater) {
  enfileirar_tres();
  auto corte = abrir_cortavel();
  auto& proxy = corte->proxy;
  auto& cortada = corte->db;
  struct caso {
    const char* fila;
    std::size_t (*reivindicar)(TOVRA::Sql::Database&, stack&);
    const char* enviados;
    const char* envelhecer;
  };
  const caso casos[] = {
      {"email", reivindicar_emails, "SELECT COUNT(*) FROM email WHERE enviado = 1",
       "UPDATE email SET data_reivindicacao = data_reivindicacao - INTERVAL 11 MINUTE"},
      {"impressao", reivindicar_jobs, "SELECT COUNT(*) FROM impressao WHERE enviou = 1",
       "UPDATE impressao SET data_reivindicacao = data_reivindicacao - INTERVAL 11 MINUTE"},
  };
  auto admin = fresh.connect();
  int cortes = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fila);
    proxy.cortar_no_proximo_commit();
    stack perdida;
    EXPECT_EQ(c.reivindicar(cortada, perdida), 0u);
    ASSERT_TRUE(perdida.failed());
    EXPECT_EQ(proxy.commits_cortados(), ++cortes);
    // The COMMIT took effect: the rows are claimed by a claim nobody got.
    EXPECT_EQ(contar(c.enviados), 3u);
    EXPECT_EQ(c.reivindicar(db, s), 0u);
    ASSERT_FALSE(s.failed()) << s.get_message();
    test::execute(admin.get(), c.envelhecer);
    EXPECT_EQ(c.reivindicar(db, s), 3u);
    ASSERT_FALSE(s.failed()) << s.get_message();
    test::execute(admin.get(), c.envelhecer);
    EXPECT_EQ(c.reivindicar(db, s), 0u);
    EXPECT_EQ(contar(c.enviados), 3u);
  }
  // The cut session is gone; the next claim on that handle opens a new one.
  EXPECT_EQ(email::listar_pendentes(cortada, email::situacao::pendente, 1, true, s).size(), 0u);
  EXPECT_FALSE(s.failed()) << s.get_message();
}

// Two claims of the same rows, each cut off at its COMMIT, the second
// taking them over once the first is old: the first claimant's settling,
// should it come now, leaves the second's claim in place even with both
// stamped in the same millisecond (forced equal here), and the second's
// settles them. Each claim carries a token of its own.
TEST_F(Filas, ASettlingLeavesTheClaimThatTookTheRowsOver) {
  enfileirar_tres();
  auto corte = abrir_cortavel();
  auto& proxy = corte->proxy;
  auto& cortada = corte->db;
  struct caso {
    const char* fila;
    const char* marca;
    std::size_t (*reivindicar)(TOVRA::Sql::Database&, stack&);
  };
  const caso casos[] = {{"email", "enviado", reivindicar_emails}, {"impressao", "enviou", reivindicar_jobs}};
  auto admin = fresh.connect();
  // The one claim the rows hold: its stamp and its token.
  struct reivindicacao {
    QString carimbo;
    QString token;
  };
  const auto ler = [&](const QString& tabela) {
    auto r = db.exec(QStringLiteral("SELECT COUNT(DISTINCT data_reivindicacao), COUNT(DISTINCT token_reivindicacao), "
                                    "DATE_FORMAT(MIN(data_reivindicacao), '%Y-%m-%d %H:%i:%s.%f'), "
                                    "MIN(token_reivindicacao) FROM %1")
                         .arg(tabela),
                     s);
    reivindicacao lida;
    if (!r.next(s)) {
      ADD_FAILURE() << "no row";
      return lida;
    }
    EXPECT_EQ(r.row().value(std::size_t{0}).toInt(), 1);
    EXPECT_EQ(r.row().value(std::size_t{1}).toInt(), 1);
    lida.carimbo = r.row().value(std::size_t{2}).toString();
    lida.token = r.row().value(std::size_t{3}).toString();
    return lida;
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fila);
    const QString tabela = QString::fromUtf8(c.fila);
    const auto cortar = [&] {
      proxy.cortar_no_proximo_commit();
      stack perdida;
      EXPECT_EQ(c.reivindicar(cortada, perdida), 0u);
      EXPECT_TRUE(perdida.failed());
    };
    cortar();
    const auto primeira = ler(tabela);
    EXPECT_EQ(primeira.token.size(), 32);
    QStringList ids;
    {
      auto r = db.exec(QStringLiteral("SELECT id FROM %1").arg(tabela), s);
      while (r.next(s)) ids << r.row().value(std::size_t{0}).toString();
    }
    ASSERT_EQ(ids.size(), 3);
    test::execute(admin.get(), "UPDATE " + tabela.toStdString() +
                                   " SET data_reivindicacao = data_reivindicacao - INTERVAL 11 MINUTE");
    cortar();
    const auto segunda = ler(tabela);
    EXPECT_EQ(segunda.token.size(), 32);
    EXPECT_NE(segunda.token, primeira.token);
    test::execute(admin.get(), "UPDATE " + tabela.toStdString() + " SET data_reivindicacao = '" +
                                   primeira.carimbo.toStdString() + "'");

    ASSERT_TRUE(detail::assentar_lote(db, c.fila, ids, primeira.token, s)) << s.get_message();
    const auto depois = ler(tabela);
    EXPECT_EQ(depois.carimbo, primeira.carimbo);
    EXPECT_EQ(depois.token, segunda.token);
    EXPECT_EQ(c.reivindicar(db, s), 0u);
    ASSERT_TRUE(detail::assentar_lote(db, c.fila, ids, segunda.token, s)) << s.get_message();
    EXPECT_EQ(contar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE data_reivindicacao IS NULL AND token_reivindicacao "
                                    "IS NULL AND %2 = 1")
                         .arg(tabela, QLatin1String(c.marca))
                         .toUtf8()
                         .constData()),
              3u);
    EXPECT_EQ(c.reivindicar(db, s), 0u);
    ASSERT_FALSE(s.failed()) << s.get_message();
  }
}

}  // namespace
}  // namespace tovra::repository::entity
