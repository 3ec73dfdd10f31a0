#include "rejeicoes/sincronizador.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "configuration/database_type.h"
#include "db/updater.h"
#include "rejeicoes/conexao.h"
#include "rejeicoes/ws/configuracao.h"
#include "sql/test_url.h"
#include "support/mariadb.h"
#include "support/rest_double.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::rejeicoes_app::sincronizador {
namespace {

using repository::entity::rejeicao_nfe;
using test::rest_double;
using velk::core::v6::result::stack;

const std::string token(104, 'A');

class Sincronizador : public testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
  static void TearDownTestSuite() { curl_global_cleanup(); }

  void SetUp() override {
    TOVRA::Sql::Database db;
    ASSERT_TRUE(db.open(test::sql_url(fresh), s));
    db::updater::criar(db, configuration::database_type::data, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    definir_conexao(test::sql_url(fresh));
    admin = fresh.connect();
    test::execute(admin.get(), "INSERT INTO grupo (codigo, nome) VALUES (1, 'g')");
    test::execute(admin.get(),
                  "INSERT INTO empresa (cnpj, razao_social, idgrupo, uf, email) VALUES "
                  "('11222333000181', 'e', 1, 'SP', 'a@b')");
    ws::definir_configuracao({servico.base_url(), token});
    recomecar_selecoes();
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
    velk::log::v6::capturing::clear();
  }

  void TearDown() override {
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
    liberar_conexao();
  }

  // A stored rejection; numero keeps keys apart.
  rejeicao_nfe gravar(int numero, std::int32_t codigo = 539) {
    QString chave = QStringLiteral("352405112223330001815500100000%1001000001234").arg(numero, 3, 10, QLatin1Char('0'));
    rejeicao_nfe r(1, chave, codigo, QStringLiteral("Duplicidade de NF-e"), QDateTime::currentDateTime(),
                   velk::erp::v10::erfb::nfe::versao::v4_00, rejeicao_nfe::servico::autorizacao,
                   QStringLiteral("%1").arg(1000 + numero));
    r.set_info_app(QStringLiteral("tovra 2.13.1"));
    EXPECT_TRUE(r.salvar(*obter_conexao(), s)) << s.get_message();
    return r;
  }

  std::optional<rejeicao_nfe> ler(std::uint64_t id) {
    auto r = rejeicao_nfe::obter_por_id(*obter_conexao(), id, s);
    if (!r) return std::nullopt;
    return *r;
  }

  std::vector<std::string> metodos() {
    std::vector<std::string> out;
    for (const auto& r : servico.requests()) out.push_back(r.method);
    return out;
  }

  std::vector<std::string> mensagens(velk::log::v6::level nivel) {
    std::vector<std::string> out;
    for (const auto& r : velk::log::v6::capturing::get_records())
      if (r.log_level == nivel && r.category_name == "tovra-rejeicoes.sincronizador") out.push_back(r.message);
    return out;
  }

  rest_double::answer json(int status, std::string body) {
    rest_double::answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
  }

  static std::string registro(const std::string& id) {
    return R"({"id": ")" + id + R"(", "motivo": "m", "codigo_uf": "35", "numero": "1", "versao_layout": "4.00",
              "codigo_status": "539", "cnpj": "1", "modelo": "55", "serie": "1", "data_rejeicao": "x"})";
  }

  test::fresh_database fresh{"tovra_sinc"};
  test::mysql_ptr admin;
  rest_double servico{token};
  stack s;
};

TEST_F(Sincronizador, SendsNewRowsThenUpdatesChangedOnes) {
  rejeicao_nfe r = gravar(1);
  ASSERT_TRUE(sincronizar());
  EXPECT_EQ(metodos(), (std::vector<std::string>{"GET", "POST"}));
  auto lida = ler(r.get_id());
  ASSERT_TRUE(lida);
  EXPECT_EQ(lida->get_versao_registro_enviado().value(), 1u);
  EXPECT_EQ(mensagens(velk::log::v6::level::information), std::vector<std::string>{"1001: Rejeição sincronizada"});
  const std::string corpo = servico.requests()[1].body;
  EXPECT_NE(corpo.find("\"codigo_status\": \"539\""), std::string::npos);
  EXPECT_NE(corpo.find("\"application_info\": \"tovra 2.13.1\""), std::string::npos);

  // Nothing changed: the next pass sends nothing.
  ASSERT_TRUE(sincronizar());
  EXPECT_EQ(metodos().size(), 2u);

  // The service holds it under the row's own id.
  ASSERT_EQ(servico.records().count("1001"), 1u);

  // The server records a new rejection; the row is outdated, found by its id and PUT.
  lida->set_codigo_status(610);
  ASSERT_TRUE(lida->salvar(*obter_conexao(), s));
  ASSERT_TRUE(sincronizar());
  EXPECT_EQ(metodos(), (std::vector<std::string>{"GET", "POST", "GET", "PUT"}));
  EXPECT_EQ(ler(r.get_id())->get_versao_registro_enviado().value(), 2u);
  ASSERT_EQ(servico.records().size(), 1u);
  EXPECT_NE(servico.records().at("1001").find("\"codigo_status\":\"610\""), std::string::npos)
      << servico.records().at("1001");
}

TEST_F(Sincronizador, WithdrawsStatus104AndClearedRows) {
  rejeicao_nfe limpa = gravar(2);
  ASSERT_TRUE(sincronizar());
  ASSERT_EQ(servico.records().count("1002"), 1u);
  rejeicao_nfe aceita = gravar(1, 104);
  auto lida = ler(limpa.get_id());
  lida->set_motivo(velk::core::v6::nullopt);
  ASSERT_TRUE(lida->salvar(*obter_conexao(), s));
  ASSERT_TRUE(sincronizar());
  EXPECT_FALSE(ler(aceita.get_id()));
  EXPECT_FALSE(ler(limpa.get_id()));
  EXPECT_TRUE(servico.records().empty());
  std::vector<std::string> m = metodos();
  EXPECT_EQ(std::count(m.begin(), m.end(), "DELETE"), 1);
  EXPECT_EQ(std::count(m.begin(), m.end(), "POST"), 1);
}

TEST_F(Sincronizador, RowChangedDuringTheSendIsLeftForTheNextPass) {
  rejeicao_nfe r = gravar(1);
  servico.script(json(200, R"({"data": []})"));
  rest_double::answer post = json(201, R"({"data": []})");
  MYSQL* conn = admin.get();
  post.before = [conn] { test::execute(conn, "UPDATE rejeicao_nfe SET versao_registro = versao_registro + 1"); };
  servico.script(post);
  EXPECT_TRUE(sincronizar());
  EXPECT_FALSE(ler(r.get_id())->get_versao_registro_enviado().has_value());
  auto avisos = mensagens(velk::log::v6::level::warning);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], "1001: A rejeição está desatualizada, será feita uma nova tentativa de envio em instantes");
  bool categoria = false;
  for (const auto& rec : velk::log::v6::capturing::get_records())
    for (const auto& f : rec.fields) categoria |= f.value == "tovra-db-entity-rejeicao_nfe";
  EXPECT_TRUE(categoria);
}

TEST_F(Sincronizador, ServiceAnsweringWithTheWrongRecords) {
  gravar(1);
  servico.script(json(200, R"({"data": [)" + registro("77") + "]}"));
  ASSERT_TRUE(sincronizar());
  EXPECT_EQ(metodos(), (std::vector<std::string>{"GET", "POST"}));
  rejeicao_nfe segunda = gravar(2);
  ASSERT_TRUE(sincronizar());
  ASSERT_EQ(servico.records().count("1002"), 1u);
  auto lida = ler(segunda.get_id());
  lida->set_codigo_status(610);
  ASSERT_TRUE(lida->salvar(*obter_conexao(), s));
  servico.script(json(200, R"({"data": [)" + registro("5") + ", " + registro("1002") + ", " + registro("6") + "]}"));
  ASSERT_TRUE(sincronizar());
  EXPECT_EQ(metodos().back(), "PUT");
  EXPECT_NE(servico.records().at("1002").find("610"), std::string::npos);
  auto avisos = mensagens(velk::log::v6::level::warning);
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_EQ(avisos[0],
            "1001: A consulta por uma rejeição retornou uma rejeição diferente da consultada: '77'. Este é um BUG "
            "do webserver.");
  EXPECT_EQ(avisos[1], "1002: A consulta por uma rejeição retornou 3 rejeições. Este é um BUG do webserver.");
}

// A full selection of newer rows that the service keeps refusing does not
// keep the older rows from being sent: the passes go round the whole backlog
// and come back to the refused rows.
TEST_F(Sincronizador, RowsTheServiceRefusesDoNotHoldBackOlderOnes) {
  struct caso {
    const char* nome;
    bool ja_enviadas;  // the rows were sent once and changed since
    const char* metodo;
  };
  const caso casos[] = {{"never sent", false, "POST"}, {"changed since sent", true, "PUT"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    rest_double deste_caso(token);
    ws::definir_configuracao({deste_caso.base_url(), token});
    test::execute(admin.get(), "DELETE FROM rejeicao_nfe");
    recomecar_selecoes();
    std::vector<rejeicao_nfe> antigas;
    for (int i = 1; i <= 3; ++i) antigas.push_back(gravar(i));
    for (int i = 101; i <= 200; ++i) gravar(i);
    if (c.ja_enviadas) {
      for (int passada = 0; passada < 2; ++passada) sincronizar();
      test::execute(admin.get(), "UPDATE rejeicao_nfe SET versao_registro = versao_registro + 1");
    }
    for (int i = 101; i <= 200; ++i) deste_caso.refuse(std::to_string(1000 + i));
    test::execute(admin.get(), "UPDATE rejeicao_nfe SET data_atualizacao_registro = '2024-01-01 10:00:00'");
    test::execute(admin.get(),
                  "UPDATE rejeicao_nfe SET data_atualizacao_registro = '2024-06-01 10:00:00' WHERE webservice_id > "
                  "'1100'");
    const std::size_t antes = deste_caso.requests().size();
    for (int passada = 0; passada < 3; ++passada) sincronizar();
    for (const auto& a : antigas) {
      auto lida = ler(a.get_id());
      ASSERT_TRUE(lida);
      EXPECT_EQ(lida->get_versao_registro_enviado(), lida->get_versao_registro())
          << a.get_webservice_id().toStdString();
    }
    // Every refused row was offered in the first pass and again in the third.
    std::map<std::string, int> ofertas;
    const auto pedidos = deste_caso.requests();
    for (std::size_t i = antes; i < pedidos.size(); ++i) {
      if (pedidos[i].method != c.metodo) continue;
      const std::size_t p = pedidos[i].body.find("\"id\": \"");
      if (p != std::string::npos) ++ofertas[pedidos[i].body.substr(p + 7, 4)];
    }
    for (int i = 101; i <= 200; ++i) EXPECT_EQ(ofertas[std::to_string(1000 + i)], 2) << i;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(ofertas[std::to_string(1000 + i)], 1) << i;
  }
}

TEST_F(Sincronizador, BatchThreshold) {
  struct caso {
    int linhas;
    int falhas;
    bool bom;
  };
  const caso casos[] = {{10, 3, true}, {10, 4, false}, {1, 1, false}, {3, 1, false}, {0, 0, true}};
  int base = 0;
  for (const auto& c : casos) {
    for (int i = 0; i < c.linhas; ++i) gravar(++base);
    auto linhas = rejeicao_nfe::listar_para_envio(*obter_conexao(), rejeicao_nfe::situacao_envio::nao_enviada, 100, s);
    ASSERT_EQ(linhas.size(), static_cast<std::size_t>(c.linhas));
    for (int i = 0; i < c.falhas; ++i) servico.script(json(500, "{}"));
    EXPECT_EQ(sincronizar_lote(linhas), c.bom) << c.linhas << " rows, " << c.falhas << " failed";
    test::execute(admin.get(), "DELETE FROM rejeicao_nfe");
  }
}

TEST_F(Sincronizador, AFailedSelectionEndsThePassBeforeSending) {
  gravar(1);
  test::execute(admin.get(), "ALTER TABLE rejeicao_nfe DROP COLUMN info_app");
  EXPECT_FALSE(sincronizar());
  EXPECT_TRUE(servico.requests().empty());
  EXPECT_EQ(mensagens(velk::log::v6::level::error),
            std::vector<std::string>{"Falha ao obter as rejeições não enviadas"});
}

// One stored row the exporter cannot read is logged and stays where it is;
// the rows around it are sent in the same pass, and in every later one.
TEST_F(Sincronizador, AnUnreadableRowIsSkippedAndTheOthersAreSent) {
  gravar(1);
  rejeicao_nfe ilegivel = gravar(2);
  gravar(3);
  test::execute(admin.get(),
                "UPDATE rejeicao_nfe SET versao_layout = 7 WHERE id = " + std::to_string(ilegivel.get_id()));
  for (int passada = 0; passada < 2; ++passada) {
    SCOPED_TRACE(passada);
    velk::log::v6::capturing::clear();
    EXPECT_TRUE(sincronizar());
    std::size_t invalidos = 0;
    for (const auto& r : velk::log::v6::capturing::get_records()) {
      invalidos += r.message == "Valor inválido lido do banco de dados" ? 1 : 0;
    }
    EXPECT_EQ(invalidos, 1u);
    EXPECT_TRUE(mensagens(velk::log::v6::level::error).empty());
  }
  EXPECT_EQ(metodos(), (std::vector<std::string>{"GET", "POST", "GET", "POST"}));
  std::vector<std::string> enviados;
  for (const auto& r : servico.requests()) {
    if (r.method != "POST") continue;
    for (const char* id : {"1001", "1002", "1003"}) {
      if (r.body.find(std::string("\"id\": \"") + id + "\"") != std::string::npos) enviados.push_back(id);
    }
  }
  std::sort(enviados.begin(), enviados.end());
  EXPECT_EQ(enviados, (std::vector<std::string>{"1001", "1003"}));
  EXPECT_FALSE(rejeicao_nfe::obter_por_id(*obter_conexao(), ilegivel.get_id(), s).has_value());
  EXPECT_TRUE(s.failed());
  s.reset();
  test::execute(admin.get(),
                "UPDATE rejeicao_nfe SET versao_layout = 2 WHERE id = " + std::to_string(ilegivel.get_id()));
  EXPECT_TRUE(sincronizar());
  EXPECT_EQ(metodos().size(), 6u);
}

TEST(ConverterRejeicao, KeyDateStatusAndLayout) {
  rejeicao_nfe r(1, QStringLiteral("123"), -5, QStringLiteral("m"),
                 QDateTime::fromString(QStringLiteral("2024-05-03T14:07:09-03:00"), Qt::ISODate),
                 velk::erp::v10::erfb::nfe::versao::v3_10, rejeicao_nfe::servico::autorizacao, QStringLiteral("9"));
  stack s;
  EXPECT_EQ(converter_rejeicao(r, s), ws::data::rejeicao{});
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(s.get_value(), 7);
  EXPECT_EQ(s.get_argument_range()[0].get_value(), "123");

  rejeicao_nfe ok(1, QStringLiteral("35240511222333000181550010000001231000001234"), -5, QStringLiteral("m"),
                  QDateTime::fromString(QStringLiteral("2024-05-03T14:07:09-03:00"), Qt::ISODate),
                  velk::erp::v10::erfb::nfe::versao::v3_10, rejeicao_nfe::servico::autorizacao, QStringLiteral("9"));
  stack t;
  ws::data::rejeicao rec = converter_rejeicao(ok, t);
  EXPECT_FALSE(t.failed());
  EXPECT_EQ(rec.codigo_status, "-5");
  EXPECT_EQ(rec.versao_layout, "3.10");
  EXPECT_EQ(rec.id, "9");
  EXPECT_FALSE(rec.application_info.has_value());
  QDateTime back = QDateTime::fromString(QString::fromStdString(rec.data_rejeicao), Qt::ISODate);
  EXPECT_EQ(back.toMSecsSinceEpoch(),
            QDateTime::fromString(QStringLiteral("2024-05-03T14:07:09-03:00"), Qt::ISODate).toMSecsSinceEpoch());
}

}  // namespace
}  // namespace tovra::rejeicoes_app::sincronizador
