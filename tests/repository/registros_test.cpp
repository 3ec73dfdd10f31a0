#include <gtest/gtest.h>

#include <QDateTime>
#include <QUrl>
#include <QVariant>

#include <barrier>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/util/data_hora.h"
#include "bases_teste.h"
#include "chave_recusada.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/insucesso_entrega_nfe.h"
#include "repository/entity/inutilizacao.h"
#include "repository/entity/pedido_cancelamento.h"
#include "sql/value.h"
#include "support/mariadb.h"
#include "support/proxy_banco.h"

namespace tovra::repository::entity {
namespace {

using velk::core::v6::result::stack;
using chave_acesso = velk::erp::v10::erfb::chave_acesso;

using test::chave_valida;
QString texto(const chave_acesso& k) { return QString::fromStdString(k.to_string()); }

class Registros : public test::bases_com_empresa {
 protected:
  Registros() : bases_com_empresa("tovra_reg") {}
};

TEST_F(Registros, VoidedRangesAndTheirXml) {
  inutilizacao a(*e, 24, detail::modelo::nfce, 1, 10, 20);
  ASSERT_TRUE(a.salvar(db, s)) << s.get_message();
  EXPECT_NE(a.get_id(), 0u);
  EXPECT_TRUE(a.get_data_emissao().isValid());
  EXPECT_FALSE(a.salvar(db, s));
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM inutilizacao")).toUInt(), 1u);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT modelo FROM inutilizacao")).toUInt(), 65u);
  inutilizacao b(*e, 24, detail::modelo::nfe, 1, 90, 110);
  ASSERT_TRUE(b.salvar(db, s));

  EXPECT_EQ(inutilizacao::listar(db, *e, {}, {}, {}, {}, s).size(), 2u);
  auto dentro = inutilizacao::listar(db, *e, {}, {}, {}, inutilizacao::faixa{1, 100}, s);
  ASSERT_EQ(dentro.size(), 1u);
  EXPECT_EQ(dentro[0].get_numero_nota_inicial(), 10u);
  EXPECT_EQ(dentro[0].get_numero_nota_final(), 20u);
  EXPECT_EQ(dentro[0].get_modelo(), detail::modelo::nfce);
  EXPECT_EQ(dentro[0].get_ano(), 24u);
  EXPECT_EQ(dentro[0].get_serie(), 1u);
  EXPECT_EQ(dentro[0].get_idempresa(), e->get_id());
  // The stored wall-clock reads back field for field, no zone of the host
  // applied: the query answers write it as it reads.
  const QString guardada =
      consulta(db,
               QStringLiteral("SELECT DATE_FORMAT(data_emissao, '%Y-%m-%dT%H:%i:%s') FROM inutilizacao WHERE id = %1")
                   .arg(a.get_id()))
          .toString();
  for (const QDateTime& d : {a.get_data_emissao(), dentro[0].get_data_emissao()}) {
    EXPECT_EQ(d.timeSpec(), Qt::UTC);
    EXPECT_EQ(d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), guardada);
  }
  EXPECT_EQ(dentro[0].get_data_emissao(), a.get_data_emissao());
  EXPECT_EQ(inutilizacao::listar(db, *e, {}, 55u, {}, {}, s).size(), 1u);
  EXPECT_TRUE(inutilizacao::listar(db, *e, {}, {}, 2u, {}, s).empty());
  const QDateTime quando = a.get_data_emissao();
  EXPECT_EQ(inutilizacao::listar(db, *e, std::pair{quando, quando.addSecs(3600)}, {}, {}, {}, s).size(), 2u);
  EXPECT_TRUE(
      inutilizacao::listar(db, *e, std::pair{quando.addSecs(3600), quando.addSecs(7200)}, {}, {}, {}, s).empty());

  EXPECT_EQ(inutilizacao::obter(db, *e, 24, detail::modelo::nfce, 1, {10, 20}, s).size(), 1u);
  struct caso {
    std::uint32_t ano;
    detail::modelo m;
    std::uint32_t serie;
    inutilizacao::faixa f;
  };
  for (const caso& c : {caso{25, detail::modelo::nfce, 1, {10, 20}}, caso{24, detail::modelo::nfe, 1, {10, 20}},
                        caso{24, detail::modelo::nfce, 2, {10, 20}}, caso{24, detail::modelo::nfce, 1, {10, 21}}}) {
    EXPECT_TRUE(inutilizacao::obter(db, *e, c.ano, c.m, c.serie, c.f, s).empty());
  }

  const auto envio = velk::core::v6::byte_array::from_string("<inutNFe/>");
  ASSERT_TRUE(a.salvar_xml(xml, cnpj, envio, velk::core::v6::byte_array{}, s)) << s.get_message();
  ASSERT_TRUE(a.salvar_xml(xml, cnpj, velk::core::v6::byte_array{}, envio, s)) << s.get_message();
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT COUNT(*) FROM doce_inutilizacao_xml")).toUInt(), 1u);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT LENGTH(xml_envio) FROM doce_inutilizacao_xml")).toUInt(), 0u);
  EXPECT_EQ(consulta(xml, QStringLiteral("SELECT LENGTH(xml_resposta) FROM doce_inutilizacao_xml")).toUInt(), 10u);

  auto admin = principal.connect();
  test::execute(admin.get(), "UPDATE inutilizacao SET modelo = 57 WHERE numero_nota_inicial = 90");
  EXPECT_TRUE(inutilizacao::listar(db, *e, {}, {}, {}, {}, s).empty());
  EXPECT_EQ(s.get_value(), 12);
}

// The listing of voided ranges gives them in the order they were stored
// (by id), whatever their dates and numbers, and beside 3,000 ranges of the
// company reads about what it answers when it names a period or a number
// range, with or without the model.
TEST_F(Registros, VoidedRangesAreListedAsStoredAndReadThroughWhatTheListingNames) {
  auto admin = principal.connect();
  const std::string empresa = std::to_string(e->get_id());
  test::execute(admin.get(),
                "INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, numero_nota_final, "
                "data_emissao) SELECT 24, 55, 1, " +
                    empresa + ", seq * 10, seq * 10 + 1, '2024-01-01 00:00:00' + INTERVAL seq HOUR FROM seq_1_to_3000");
  struct faixa {
    const char* nome;
    int modelo, serie, inicial, final_;
    const char* data;
  };
  // In the order stored: neither the dates' nor the numbers' order.
  const faixa faixas[] = {{"a", 65, 1, 50001, 50002, "2030-05-02 12:00:00"},
                          {"b", 55, 2, 50000, 50005, "2030-05-02 08:00:00"},
                          {"c", 55, 1, 50003, 50004, "2030-05-02 10:00:00"}};
  for (const auto& f : faixas) {
    test::execute(admin.get(),
                  "INSERT INTO inutilizacao (ano, modelo, serie, idempresa, numero_nota_inicial, numero_nota_final, "
                  "data_emissao) VALUES (30, " +
                      std::to_string(f.modelo) + ", " + std::to_string(f.serie) + ", " + empresa + ", " +
                      std::to_string(f.inicial) + ", " + std::to_string(f.final_) + ", '" + f.data + "')");
  }
  test::execute(admin.get(), "ANALYZE TABLE inutilizacao");
  const auto dia = std::pair{QDateTime(QDate(2030, 5, 2), QTime(0, 0), Qt::UTC),
                             QDateTime(QDate(2030, 5, 2), QTime(23, 59, 59), Qt::UTC)};
  struct caso {
    const char* nome;
    velk::core::v6::optional<std::pair<QDateTime, QDateTime>> periodo;
    velk::core::v6::optional<std::uint32_t> modelo;
    velk::core::v6::optional<inutilizacao::faixa> numeros;
    std::vector<std::string> esperado;
  };
  const caso casos[] = {
      {"o dia", dia, {}, {}, {"a", "b", "c"}},
      {"o dia, modelo 55", dia, 55u, {}, {"b", "c"}},
      {"numeros", {}, {}, inutilizacao::faixa{50000, 50010}, {"a", "b", "c"}},
      {"numeros, modelo 55", {}, 55u, inutilizacao::faixa{50000, 50010}, {"b", "c"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto antes = test::linhas_lidas(db);
    const auto lista = inutilizacao::listar(db, *e, c.periodo, c.modelo, {}, c.numeros, s);
    const auto lidas = test::linhas_lidas(db) - antes;
    ASSERT_FALSE(s.failed()) << s.get_message();
    std::vector<std::string> nomes;
    for (const auto& i : lista) {
      for (const auto& f : faixas) {
        if (i.get_numero_nota_inicial() == static_cast<std::uint32_t>(f.inicial)) nomes.push_back(f.nome);
      }
    }
    EXPECT_EQ(nomes, c.esperado);
    EXPECT_LT(lidas, 40u);
  }
}

// A range is stored once per company, year, model, series and numbers,
// whichever record stores it; another year, model, series or number is
// another range.
TEST_F(Registros, AVoidedRangeIsStoredOnce) {
  inutilizacao primeira(*e, 24, detail::modelo::nfe, 3, 10, 20);
  bool inserida = false;
  ASSERT_TRUE(primeira.salvar_se_ausente(db, inserida, s)) << s.get_message();
  EXPECT_TRUE(inserida);
  inutilizacao repetida(*e, 24, detail::modelo::nfe, 3, 10, 20);
  ASSERT_TRUE(repetida.salvar_se_ausente(db, inserida, s)) << s.get_message();
  EXPECT_FALSE(inserida);
  EXPECT_EQ(repetida.get_id(), 0u);
  EXPECT_FALSE(repetida.salvar(db, s));
  EXPECT_FALSE(s.failed()) << s.get_message();
  for (const auto& outra :
       {inutilizacao(*e, 25, detail::modelo::nfe, 3, 10, 20), inutilizacao(*e, 24, detail::modelo::nfce, 3, 10, 20),
        inutilizacao(*e, 24, detail::modelo::nfe, 4, 10, 20), inutilizacao(*e, 24, detail::modelo::nfe, 3, 11, 20),
        inutilizacao(*e, 24, detail::modelo::nfe, 3, 10, 21)}) {
    inutilizacao copia = outra;
    ASSERT_TRUE(copia.salvar_se_ausente(db, inserida, s)) << s.get_message();
    EXPECT_TRUE(inserida) << copia.get_ano() << " " << copia.get_serie() << " " << copia.get_numero_nota_inicial();
  }
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM inutilizacao")).toUInt(), 6u);
}

// The range's XML written while another session inserts the same XML row
// and has not committed: the write waits for it and then replaces what it
// stored, instead of failing on the row that was not there when it looked.
TEST_F(Registros, AVoidedRangesXmlWriteWaitsOutAConcurrentInsert) {
  inutilizacao faixa(*e, 24, detail::modelo::nfe, 5, 10, 20);
  auto outra = base_xml.connect();
  test::execute(outra.get(), "START TRANSACTION");
  test::execute(outra.get(),
                "INSERT INTO doce_inutilizacao_xml (cnpj, ano, modelo, serie, numero_inicial, numero_final, "
                "xml_envio, xml_resposta) VALUES ('11222333000181', 24, 55, 5, 10, 20, '<a/>', '<recusa/>')");
  bool ok = false;
  std::thread gravacao([&] {
    ok = faixa.salvar_xml(xml, cnpj, velk::core::v6::byte_array::from_string("<inutNFe/>"),
                          velk::core::v6::byte_array::from_string("<retInutNFe/>"), s);
  });
  // Its INSERT is seen waiting before the other session commits.
  auto espera = base_xml.connect();
  for (int i = 0; i < 2000 && !test::statement_running(espera.get(), "INSERT INTO doce_inutilizacao_xml"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  test::execute(outra.get(), "COMMIT");
  gravacao.join();
  EXPECT_TRUE(ok) << s.get_message();
  const auto guardada =
      consulta(xml, QStringLiteral("SELECT xml_resposta FROM doce_inutilizacao_xml")).value<TOVRA::Sql::ByteVector>();
  EXPECT_EQ(std::string(guardada.begin(), guardada.end()), "<retInutNFe/>");
}

TEST_F(Registros, CancellationRequestsMoveFromPendingToAnswered) {
  pedido_cancelamento p;
  p.set_cnpj(cnpj);
  p.set_chave(chave_valida(1));
  p.set_justificativa("");
  ASSERT_TRUE(p.salvar(db, s)) << s.get_message();
  EXPECT_NE(p.get_id(), 0u);
  EXPECT_FALSE(p.get_data_pedido().is_empty());
  // An empty justification is stored as an empty text, not NULL.
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT justificativa IS NOT NULL FROM pedido_cancelamento")).toUInt(), 1u);

  auto pendentes = pedido_cancelamento::listar(db, pedido_cancelamento::situacao::pendente, s);
  ASSERT_EQ(pendentes.size(), 1u);
  EXPECT_FALSE(pendentes[0].get_data_resposta().has_value());
  EXPECT_FALSE(pendentes[0].get_chave_substituta().has_value());
  EXPECT_EQ(pendentes[0].get_chave(), chave_valida(1));
  EXPECT_EQ(pendentes[0].get_cnpj(), cnpj);
  EXPECT_TRUE(pedido_cancelamento::listar(db, pedido_cancelamento::situacao::respondido, s).empty());

  auto lido = pedido_cancelamento::obter_por_chave(db, chave_valida(1), s).value();
  lido.set_data_resposta(velk::core::v6::datetime::now());
  lido.set_chave_substituta(chave_valida(2));
  lido.set_justificativa("Erro na digitação do pedido");
  lido.set_data_pedido({});
  ASSERT_TRUE(lido.salvar(db, s)) << s.get_message();
  EXPECT_TRUE(pedido_cancelamento::listar(db, pedido_cancelamento::situacao::pendente, s).empty());
  auto respondidos = pedido_cancelamento::listar(db, pedido_cancelamento::situacao::respondido, s);
  ASSERT_EQ(respondidos.size(), 1u);
  EXPECT_EQ(respondidos[0].get_chave_substituta().value(), chave_valida(2));
  EXPECT_EQ(respondidos[0].get_justificativa(), "Erro na digitação do pedido");
  EXPECT_EQ(respondidos[0].get_data_pedido(), p.get_data_pedido());  // never written by an update

  // Two answers of one pending request, both read while it was pending:
  // the later save does not write over the first and takes the stored row.
  pedido_cancelamento segundo;
  segundo.set_cnpj(cnpj);
  segundo.set_chave(chave_valida(4));
  segundo.set_justificativa("Pedido de cancelamento repetido");
  ASSERT_TRUE(segundo.salvar(db, s)) << s.get_message();
  auto primeira_leitura = pedido_cancelamento::obter_por_chave(db, chave_valida(4), s).value();
  auto segunda_leitura = primeira_leitura;
  primeira_leitura.set_data_resposta(velk::core::v6::datetime::now());
  ASSERT_TRUE(primeira_leitura.salvar(db, s)) << s.get_message();
  const auto respondido = pedido_cancelamento::obter_por_chave(db, chave_valida(4), s).value();
  segunda_leitura.set_data_resposta(velk::core::v6::datetime::from_milliseconds_since_epoch(0));
  segunda_leitura.set_justificativa("Outra justificativa");
  EXPECT_TRUE(segunda_leitura.salvar(db, s)) << s.get_message();
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(segunda_leitura.get_justificativa(), "Pedido de cancelamento repetido");
  EXPECT_EQ(segunda_leitura.get_data_resposta(), respondido.get_data_resposta());
  const auto guardado = pedido_cancelamento::obter_por_chave(db, chave_valida(4), s).value();
  EXPECT_EQ(guardado.get_justificativa(), "Pedido de cancelamento repetido");
  EXPECT_EQ(guardado.get_data_resposta(), respondido.get_data_resposta());
  // The record that wrote the answer may write again over its own answer.
  primeira_leitura.set_justificativa("Justificativa corrigida");
  EXPECT_TRUE(primeira_leitura.salvar(db, s)) << s.get_message();
  EXPECT_EQ(pedido_cancelamento::obter_por_chave(db, chave_valida(4), s)->get_justificativa(),
            "Justificativa corrigida");

  pedido_cancelamento duplo;
  duplo.set_cnpj(cnpj);
  duplo.set_chave(chave_valida(1));
  EXPECT_FALSE(duplo.salvar(db, s));
  EXPECT_TRUE(s.failed());
  s.reset();
  EXPECT_FALSE(pedido_cancelamento::obter_por_chave(db, chave_valida(3), s).has_value());
  EXPECT_FALSE(s.failed());
  // A key the converter cannot write is the converter's failure, not "no request".
  test::esperar_chave_recusada(s, {[&] { EXPECT_FALSE(pedido_cancelamento::obter_por_chave(db, {}, s).has_value()); }});
  s.reset();

  // An empty substitute key reads as none; a stored CNPJ that does not parse fails the read.
  auto admin = principal.connect();
  test::execute(admin.get(), "UPDATE pedido_cancelamento SET chave_substituta = ''");
  EXPECT_FALSE(pedido_cancelamento::obter_por_chave(db, chave_valida(1), s)->get_chave_substituta().has_value());
  test::execute(admin.get(), "UPDATE pedido_cancelamento SET cnpj = '11222333000180'");
  EXPECT_FALSE(pedido_cancelamento::obter_por_chave(db, chave_valida(1), s).has_value());
  EXPECT_EQ(s.get_value(), 12);
  s.reset();
  EXPECT_TRUE(pedido_cancelamento::listar(db, pedido_cancelamento::situacao::respondido, s).empty());
}

// The answer date is the database's: the statement that settles the row
// stamps it, whatever the host's clock and zone say (the session's clock
// is set apart from the host's here), and only while the row is pending.
TEST_F(Registros, ACancellationRequestIsAnsweredOnTheDatabasesClock) {
  const auto relogio = [&](const char* utc) {
    db.exec(QStringLiteral("SET @@session.timestamp = UNIX_TIMESTAMP('%1')").arg(QLatin1String(utc)), s);
    ASSERT_FALSE(s.failed()) << s.get_message();
  };
  pedido_cancelamento p;
  p.set_cnpj(cnpj);
  p.set_chave(chave_valida(5));
  ASSERT_TRUE(p.salvar(db, s)) << s.get_message();
  auto lido_antes = pedido_cancelamento::obter_por_chave(db, chave_valida(5), s).value();

  relogio("2020-01-01 00:00:00");
  ASSERT_TRUE(p.responder(db, s)) << s.get_message();
  EXPECT_FALSE(s.failed());
  ASSERT_TRUE(p.get_data_resposta().has_value());
  EXPECT_EQ(p.get_data_resposta()->to_milliseconds_since_epoch(), 1577836800000);
  EXPECT_EQ(p.get_data_pedido(), lido_antes.get_data_pedido());

  // Read while it was pending, answered later: the stored answer stays and
  // the record takes it.
  relogio("2031-07-15 12:34:56");
  ASSERT_TRUE(lido_antes.responder(db, s)) << s.get_message();
  ASSERT_TRUE(lido_antes.get_data_resposta().has_value());
  EXPECT_EQ(lido_antes.get_data_resposta()->to_milliseconds_since_epoch(), 1577836800000);
  db.exec(QStringLiteral("SET @@session.timestamp = DEFAULT"), s);
  ASSERT_FALSE(s.failed());
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT UNIX_TIMESTAMP(data_resposta) FROM pedido_cancelamento")).toLongLong(),
            1577836800);
  EXPECT_TRUE(pedido_cancelamento::listar(db, pedido_cancelamento::situacao::pendente, s).empty());

  // A row gone meanwhile leaves nothing to answer.
  pedido_cancelamento sumido;
  sumido.set_cnpj(cnpj);
  sumido.set_chave(chave_valida(6));
  ASSERT_TRUE(sumido.salvar(db, s)) << s.get_message();
  db.exec(QStringLiteral("DELETE FROM pedido_cancelamento WHERE chave = '%1'").arg(texto(chave_valida(6))), s);
  ASSERT_FALSE(s.failed());
  EXPECT_TRUE(sumido.responder(db, s));
  EXPECT_FALSE(s.failed());
  EXPECT_FALSE(sumido.get_data_resposta().has_value());
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM pedido_cancelamento")).toInt(), 1);
}

// Two workers, each on its own connection, claim one pending request at
// the same moment, round after round: exactly one gets it, the other is
// told so with a clean stack; once given up it is the other's to take.
// Neither an answered request nor a claim held by another is taken.
TEST_F(Registros, CancellationRequestClaimedByOneWorker) {
  TOVRA::Sql::Database outra;
  ASSERT_TRUE(outra.open(test::sql_url(principal), s)) << s.get_message();
  TOVRA::Sql::Database* conexoes[] = {&db, &outra};
  auto admin = principal.connect();
  for (int rodada = 0; rodada < 20; ++rodada) {
    SCOPED_TRACE(rodada);
    pedido_cancelamento novo;
    novo.set_cnpj(cnpj);
    novo.set_chave(chave_valida(100 + rodada));
    novo.set_justificativa("Cancelamento por erro de digitacao");
    ASSERT_TRUE(novo.salvar(db, s)) << s.get_message();
    pedido_cancelamento lidos[] = {novo, novo};
    bool tomado[] = {false, false};
    stack pilhas[2];
    std::barrier largada(2);
    std::vector<std::thread> t;
    for (int i = 0; i < 2; ++i)
      t.emplace_back([&, i] {
        largada.arrive_and_wait();
        tomado[i] = lidos[i].reivindicar(*conexoes[i], pilhas[i]);
      });
    for (auto& x : t) x.join();
    EXPECT_FALSE(pilhas[0].failed()) << pilhas[0].get_message();
    EXPECT_FALSE(pilhas[1].failed()) << pilhas[1].get_message();
    ASSERT_NE(tomado[0], tomado[1]);
    const int dono = tomado[0] ? 0 : 1, outro = 1 - dono;
    EXPECT_EQ(lidos[dono].get_justificativa(), "Cancelamento por erro de digitacao");
    EXPECT_FALSE(lidos[outro].reivindicar(*conexoes[outro], s));
    EXPECT_FALSE(s.failed());
    ASSERT_TRUE(lidos[dono].liberar(*conexoes[dono], s)) << s.get_message();
    EXPECT_TRUE(
        consulta(db,
                 QStringLiteral("SELECT data_reivindicacao FROM pedido_cancelamento WHERE id = %1").arg(novo.get_id()))
            .isNull());
    ASSERT_TRUE(lidos[outro].reivindicar(*conexoes[outro], s)) << s.get_message();
    lidos[outro].set_data_resposta(velk::core::v6::datetime::now());
    ASSERT_TRUE(lidos[outro].salvar(*conexoes[outro], s)) << s.get_message();
    ASSERT_TRUE(lidos[outro].liberar(*conexoes[outro], s)) << s.get_message();
    EXPECT_FALSE(lidos[dono].reivindicar(*conexoes[dono], s));
    EXPECT_FALSE(s.failed());
  }

  // A claim younger than its validity holds, on the database's clock; an
  // older one is taken over, and the first worker's release then leaves the
  // new claim in place, even with both stamped in the same millisecond: a
  // release goes by its claim's token.
  test::execute(admin.get(), "UPDATE pedido_cancelamento SET data_resposta = NULL WHERE chave = '" +
                                 chave_valida(100).to_string() + "'");
  auto primeiro = pedido_cancelamento::obter_por_chave(db, chave_valida(100), s).value();
  auto segundo = primeiro;
  const QString onde = QStringLiteral(" FROM pedido_cancelamento WHERE id = %1").arg(primeiro.get_id());
  const QString carimbo = QStringLiteral("SELECT DATE_FORMAT(data_reivindicacao, '%Y-%m-%d %H:%i:%s.%f')") + onde;
  const QString token = QStringLiteral("SELECT token_reivindicacao") + onde;
  ASSERT_TRUE(primeiro.reivindicar(outra, s)) << s.get_message();
  const QString carimbo_primeiro = consulta(db, carimbo).toString();
  const QString token_primeiro = consulta(db, token).toString();
  EXPECT_EQ(token_primeiro.size(), 32);
  const auto envelhecer = [&](const char* idade) {
    test::execute(admin.get(), "UPDATE pedido_cancelamento SET data_reivindicacao = UTC_TIMESTAMP(3) - INTERVAL " +
                                   std::string(idade) + " WHERE id = " + std::to_string(primeiro.get_id()));
  };
  envelhecer("29 MINUTE");
  EXPECT_FALSE(segundo.reivindicar(db, s));
  EXPECT_FALSE(s.failed());
  envelhecer("31 MINUTE");
  ASSERT_TRUE(segundo.reivindicar(db, s)) << s.get_message();
  const QString token_segundo = consulta(db, token).toString();
  EXPECT_EQ(token_segundo.size(), 32);
  EXPECT_NE(token_segundo, token_primeiro);
  test::execute(admin.get(), "UPDATE pedido_cancelamento SET data_reivindicacao = '" + carimbo_primeiro.toStdString() +
                                 "' WHERE id = " + std::to_string(primeiro.get_id()));
  EXPECT_TRUE(primeiro.liberar(outra, s)) << s.get_message();
  EXPECT_EQ(consulta(db, carimbo).toString(), carimbo_primeiro);
  EXPECT_EQ(consulta(db, token).toString(), token_segundo);
  // The new claim holds against a third worker, and its release frees the row.
  auto terceiro = pedido_cancelamento::obter_por_chave(db, chave_valida(100), s).value();
  EXPECT_FALSE(terceiro.reivindicar(outra, s));
  EXPECT_FALSE(s.failed());
  EXPECT_TRUE(segundo.liberar(db, s)) << s.get_message();
  EXPECT_TRUE(consulta(db, carimbo).isNull());
  EXPECT_TRUE(consulta(db, token).isNull());
  EXPECT_TRUE(terceiro.reivindicar(outra, s)) << s.get_message();
  EXPECT_TRUE(terceiro.liberar(outra, s)) << s.get_message();
}

// A claim that loses its session after the server ran its update, the
// update's answer or the read-back's cut off, fails and gives the request
// up by its token on a new session at once: another worker takes it then,
// not once the claim has lapsed.
TEST_F(Registros, ACancellationClaimLostWithItsSessionIsGivenUpAtOnce) {
  struct caso {
    const char* nome;
    const char* cortado;  // a text of the statement whose answer is cut off
  };
  const caso casos[] = {
      {"update's answer cut off", "UPDATE pedido_cancelamento SET data_reivindicacao = UTC_TIMESTAMP(3)"},
      {"read-back's answer cut off", "LOCK IN SHARE MODE"}};
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const auto& c = casos[i];
    SCOPED_TRACE(c.nome);
    test::proxy_banco proxy(principal.host(), principal.port());
    QUrl url = test::sql_url(principal);
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(proxy.porta());
    TOVRA::Sql::Database cortada;
    ASSERT_TRUE(cortada.open(url, s)) << s.get_message();
    pedido_cancelamento pedido;
    pedido.set_cnpj(cnpj);
    pedido.set_chave(chave_valida(200 + static_cast<int>(i)));
    pedido.set_justificativa("Cancelamento por erro de digitacao");
    ASSERT_TRUE(pedido.salvar(db, s)) << s.get_message();
    proxy.cortar_no_proximo(c.cortado);
    stack perdida;
    EXPECT_FALSE(pedido.reivindicar(cortada, perdida));
    EXPECT_TRUE(perdida.failed());
    EXPECT_EQ(proxy.commits_cortados(), 1);
    const QString onde = QStringLiteral(" FROM pedido_cancelamento WHERE id = %1").arg(pedido.get_id());
    EXPECT_TRUE(consulta(db, QStringLiteral("SELECT data_reivindicacao") + onde).isNull());
    EXPECT_TRUE(consulta(db, QStringLiteral("SELECT token_reivindicacao") + onde).isNull());
    auto outro = pedido_cancelamento::obter_por_chave(db, pedido.get_chave(), s).value();
    ASSERT_TRUE(outro.reivindicar(db, s));
    EXPECT_TRUE(outro.liberar(db, s)) << s.get_message();
  }
}

TEST_F(Registros, DeliveryFailureEventRoundTrip) {
  documento_eletronico d(*e, texto(chave_valida(1)), detail::modelo::nfe, 1, 1, 1,
                         documento_eletronico::tipo_emissao::normal);
  d.set_situacao(documento_eletronico::situacao::autorizado);
  ASSERT_TRUE(d.salvar(db, s));
  const QDateTime emissao(QDate(2024, 5, 1), QTime(9, 0, 0));
  insucesso_entrega_nfe ev(e->get_id(), texto(chave_valida(1)), 1, emissao, emissao.addSecs(-3600), {}, 3);
  EXPECT_EQ(ev.get_situacao(), 1u);
  EXPECT_EQ(ev.get_nome_tabela_xml(), QStringLiteral("doce_insucesso_entrega_nfe_xml"));
  ASSERT_TRUE(ev.salvar(db, s)) << s.get_message();
  EXPECT_NE(ev.get_id(), 0u);
  EXPECT_TRUE(consulta(db, QStringLiteral("SELECT numero_tentativa_entrega FROM doce_insucesso_entrega_nfe")).isNull());

  ev.set_situacao(4);
  ev.set_numero_tentativa_entrega(std::uint16_t{0});
  ev.set_data_autorizacao(emissao.addSecs(60));
  ev.set_protocolo_autorizacao(135240000000001ull);
  ev.set_data_cancelamento(emissao.addSecs(120));
  ev.set_protocolo_cancelamento(135240000000002ull);
  ASSERT_TRUE(ev.salvar(db, s)) << s.get_message();
  auto lido = insucesso_entrega_nfe::obter(db, texto(chave_valida(1)), 1, s);
  ASSERT_TRUE(lido.has_value()) << s.get_message();
  EXPECT_EQ(lido->get_id(), ev.get_id());
  EXPECT_EQ(lido->get_idempresa(), e->get_id());
  EXPECT_EQ(lido->get_situacao(), 4u);
  EXPECT_EQ(lido->get_motivo(), 3u);
  EXPECT_EQ(lido->get_numero_tentativa_entrega().value(), 0u);
  EXPECT_EQ(lido->get_data_emissao_autorizacao(), emissao);
  EXPECT_EQ(lido->get_data_tentativa_entrega(), emissao.addSecs(-3600));
  EXPECT_FALSE(lido->get_data_emissao_cancelamento().has_value());
  EXPECT_EQ(lido->get_data_autorizacao().value(), emissao.addSecs(60));
  EXPECT_EQ(lido->get_protocolo_autorizacao().value(), 135240000000001ull);
  EXPECT_EQ(lido->get_data_cancelamento().value(), emissao.addSecs(120));
  EXPECT_EQ(lido->get_protocolo_cancelamento().value(), 135240000000002ull);
  ASSERT_TRUE(lido->salvar(db, s));
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT protocolo_cancelamento FROM doce_insucesso_entrega_nfe")).toString(),
            QStringLiteral("135240000000002"));
  EXPECT_FALSE(insucesso_entrega_nfe::obter(db, texto(chave_valida(1)), 2, s).has_value());
  EXPECT_FALSE(s.failed());
  insucesso_entrega_nfe duplo(e->get_id(), texto(chave_valida(1)), 1, emissao, emissao, {}, 1);
  EXPECT_FALSE(duplo.salvar(db, s));
  EXPECT_TRUE(s.failed());
  s.reset();

  // Removed by id: the key and sequence number are free again.
  ASSERT_EQ(lido->remover(db, s), insucesso_entrega_nfe::gravacao::gravada) << s.get_message();
  EXPECT_EQ(lido->get_id(), 0u);
  EXPECT_FALSE(insucesso_entrega_nfe::obter(db, texto(chave_valida(1)), 1, s).has_value());
  EXPECT_FALSE(s.failed());
  EXPECT_TRUE(duplo.salvar(db, s)) << s.get_message();
}

// Two requests read the same event row; the other one writes first. This
// one writes only the columns it changed, and only while each still holds
// the value it read: a change of the other's columns stands and the record
// takes the stored row; a change of other columns lands beside it.
TEST_F(Registros, DeliveryFailureSavesWriteOnlyTheirChangesOverWhatTheyRead) {
  using gravacao = insucesso_entrega_nfe::gravacao;
  documento_eletronico d(*e, texto(chave_valida(2)), detail::modelo::nfe, 1, 2, 1,
                         documento_eletronico::tipo_emissao::normal);
  d.set_situacao(documento_eletronico::situacao::autorizado);
  ASSERT_TRUE(d.salvar(db, s));
  const QDateTime emissao(QDate(2024, 5, 1), QTime(9, 0, 0), Qt::UTC);
  static constexpr std::uint64_t protocolo = 135240000000077ull;

  struct caso {
    const char* nome;
    void (*outra)(insucesso_entrega_nfe&);  // saved first, from the same read
    gravacao (*esta)(insucesso_entrega_nfe&, TOVRA::Sql::Database&, stack&);
    gravacao esperada;
    bool existe;
    std::uint8_t situacao;  // stored after both
    std::uint8_t motivo;
    bool com_protocolo;
  };
  static const caso casos[] = {
      {"a claim after another request registered the event",
       [](insucesso_entrega_nfe& o) {
         o.set_situacao(2);
         o.set_protocolo_autorizacao(protocolo);
       },
       [](insucesso_entrega_nfe& r, TOVRA::Sql::Database& db, stack& s) {
         r.set_situacao(1);
         return r.salvar_transicao(db, s);
       },
       gravacao::prevaleceu, true, 2, 3, true},
      {"a change of another column lands beside the other's", [](insucesso_entrega_nfe& o) { o.set_situacao(1); },
       [](insucesso_entrega_nfe& r, TOVRA::Sql::Database& db, stack& s) {
         r.set_motivo(4);
         return r.salvar_transicao(db, s);
       },
       gravacao::gravada, true, 1, 4, false},
      {"the same values as the other's are written already", [](insucesso_entrega_nfe& o) { o.set_motivo(2); },
       [](insucesso_entrega_nfe& r, TOVRA::Sql::Database& db, stack& s) {
         r.set_motivo(2);
         return r.salvar_transicao(db, s);
       },
       gravacao::gravada, true, 3, 2, false},
      {"an undo after another request took the row over",
       [](insucesso_entrega_nfe& o) {
         o.set_situacao(2);
         o.set_protocolo_autorizacao(protocolo);
       },
       [](insucesso_entrega_nfe& r, TOVRA::Sql::Database& db, stack& s) { return r.remover(db, s); },
       gravacao::prevaleceu, true, 2, 3, true},
      {"an undo of a row nobody changed", [](insucesso_entrega_nfe&) {},
       [](insucesso_entrega_nfe& r, TOVRA::Sql::Database& db, stack& s) { return r.remover(db, s); }, gravacao::gravada,
       false, 0, 0, false},
      {"a save of a row removed since", [](insucesso_entrega_nfe& o) { o.set_situacao(99); },
       [](insucesso_entrega_nfe& r, TOVRA::Sql::Database& db, stack& s) {
         r.set_situacao(2);
         return r.salvar_transicao(db, s);
       },
       gravacao::ausente, false, 0, 0, false},
  };
  for (const caso& c : casos) {
    consulta(db, QStringLiteral("DELETE FROM doce_insucesso_entrega_nfe"));
    insucesso_entrega_nfe novo(e->get_id(), texto(chave_valida(2)), 1, emissao, emissao.addSecs(-60), {}, 3);
    novo.set_situacao(3);
    ASSERT_TRUE(novo.salvar(db, s)) << s.get_message();
    auto esta = insucesso_entrega_nfe::obter(db, texto(chave_valida(2)), 1, s);
    auto outra = insucesso_entrega_nfe::obter(db, texto(chave_valida(2)), 1, s);
    ASSERT_TRUE(esta && outra) << s.get_message();
    c.outra(*outra);
    if (outra->get_situacao() == 99) {
      consulta(db, QStringLiteral("DELETE FROM doce_insucesso_entrega_nfe"));
    } else {
      ASSERT_EQ(outra->salvar_transicao(db, s), gravacao::gravada) << c.nome << ": " << s.get_message();
    }
    EXPECT_EQ(c.esta(*esta, db, s), c.esperada) << c.nome;
    EXPECT_FALSE(s.failed()) << c.nome << ": " << s.get_message();
    const auto guardada = insucesso_entrega_nfe::obter(db, texto(chave_valida(2)), 1, s);
    ASSERT_EQ(guardada.has_value(), c.existe) << c.nome;
    if (!guardada) continue;
    EXPECT_EQ(guardada->get_situacao(), c.situacao) << c.nome;
    EXPECT_EQ(guardada->get_motivo(), c.motivo) << c.nome;
    EXPECT_EQ(guardada->get_protocolo_autorizacao().has_value(), c.com_protocolo) << c.nome;
    EXPECT_EQ(guardada->get_data_tentativa_entrega(), emissao.addSecs(-60)) << c.nome;
    // Where the other's change stood, the record answers with the stored
    // row; either way a save of it writes nothing more.
    if (c.esperada == gravacao::prevaleceu) {
      EXPECT_EQ(esta->get_situacao(), c.situacao) << c.nome;
      EXPECT_EQ(esta->get_protocolo_autorizacao().has_value(), c.com_protocolo) << c.nome;
    }
    EXPECT_EQ(esta->salvar_transicao(db, s), gravacao::gravada) << c.nome;
  }

  // A record's own rows, its dates kept to the second by the columns: it
  // changes and then removes the row it inserted.
  consulta(db, QStringLiteral("DELETE FROM doce_insucesso_entrega_nfe"));
  insucesso_entrega_nfe proprio(e->get_id(), texto(chave_valida(2)), 1, emissao.addMSecs(480), emissao.addMSecs(730),
                                {}, 3);
  ASSERT_TRUE(proprio.salvar(db, s)) << s.get_message();
  proprio.set_data_emissao_cancelamento(emissao.addMSecs(1250));
  ASSERT_EQ(proprio.salvar_transicao(db, s), gravacao::gravada);
  EXPECT_EQ(proprio.remover(db, s), gravacao::gravada);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT COUNT(*) FROM doce_insucesso_entrega_nfe")).toInt(), 0);

  // An undo gives back the values read, over the columns the request wrote,
  // while they still hold what it wrote.
  consulta(db, QStringLiteral("DELETE FROM doce_insucesso_entrega_nfe"));
  insucesso_entrega_nfe novo(e->get_id(), texto(chave_valida(2)), 1, emissao, emissao, {}, 3);
  novo.set_situacao(3);
  ASSERT_TRUE(novo.salvar(db, s));
  const auto lida = insucesso_entrega_nfe::obter(db, texto(chave_valida(2)), 1, s);
  auto pedido = *lida;
  pedido.set_situacao(1);
  pedido.set_motivo(1);
  ASSERT_EQ(pedido.salvar_transicao(db, s), gravacao::gravada);
  auto desfeito = pedido;
  desfeito.restaurar_valores(*lida);
  EXPECT_EQ(desfeito.salvar_transicao(db, s), gravacao::gravada);
  EXPECT_EQ(
      consulta(db, QStringLiteral("SELECT CONCAT(situacao, '/', motivo) FROM doce_insucesso_entrega_nfe")).toString(),
      QStringLiteral("3/3"));
  consulta(db, QStringLiteral("UPDATE doce_insucesso_entrega_nfe SET situacao = 2, protocolo_autorizacao = '%1'")
                   .arg(protocolo));
  desfeito = pedido;
  desfeito.restaurar_valores(*lida);
  EXPECT_EQ(desfeito.salvar_transicao(db, s), gravacao::prevaleceu);
  EXPECT_EQ(consulta(db, QStringLiteral("SELECT CONCAT(situacao, '/', motivo, '/', protocolo_autorizacao) FROM "
                                        "doce_insucesso_entrega_nfe"))
                .toString(),
            QStringLiteral("2/3/%1").arg(protocolo));
}

}  // namespace
}  // namespace tovra::repository::entity
