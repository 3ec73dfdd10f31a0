#include "servico/standby/standby_documento.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "base_standby.h"
#include "sql/error.h"

namespace tovra::app {
namespace {

using servico::relogio;
using velk::core::v6::result::stack;

class StandbyDocumento : public test::base_standby {
 protected:
  StandbyDocumento() : base_standby("tovra_sbd") {}

  standby_documento& registro = standby_documento::instancia();

  // An operator's standby, on the calling thread.
  void colocar_em_standby(documento& d, servico_receita sv) {
    stack st;
    registro.habilitar(d, sv, standby_documento::codigo_status_manual, st);
    ASSERT_FALSE(st.failed()) << st.get_message();
  }

  // Until a standby's insert waits in the database, in the trigger
  // insercao_lenta a test made.
  void esperar_insercao_lenta() {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (consulta(db, QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                                       "AND STATE = 'User sleep'"))
                   .toInt() == 0 &&
           std::chrono::steady_clock::now() < limite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  int linhas(const documento& d) {
    return consulta(db, QStringLiteral("SELECT COUNT(*) FROM standby_documento_eletronico WHERE chave = '%1'")
                            .arg(d.get_chave()))
        .toInt();
  }
  QVariant codigo_gravado(const documento& d, servico_receita sv) {
    return consulta(db, QStringLiteral("SELECT codigo_status FROM standby_documento_eletronico WHERE chave = '%1' "
                                       "AND servico = %2")
                            .arg(d.get_chave())
                            .arg(codigo_servico_receita(sv)));
  }
};

// Each failure of the sequence, and whether the document is in standby at
// the service right after it. Counters are per status code; the first
// failure of a code only creates its entry.
TEST_F(StandbyDocumento, ThresholdsPerStatusCodeAndService) {
  struct caso {
    servico_receita servico;
    std::vector<int> codigos;
    int standby_a_partir_de;  // 1-based position of the failure that switches it on
  };
  const caso casos[] = {
      {servico_receita::autorizacao, {225, 225}, 2},
      {servico_receita::autorizacao, {656, 656}, 2},
      {servico_receita::recepcao_evento, {539, 539, 539}, 3},
      {servico_receita::autorizacao, {539, 539, 539, 539, 539}, 5},
      {servico_receita::consulta_protocolo, {110, 110, 110, 110, 110}, 5},
      {servico_receita::autorizacao, {539, 539, 215, 539, 539, 539}, 6},
      {servico_receita::recepcao_evento, {573, 656, 573, 656}, 4},
  };
  int n = 0;
  for (const caso& c : casos) {
    documento d = documento_salvo(++n);
    em_thread([&] {
      for (std::size_t i = 0; i < c.codigos.size(); ++i) {
        const bool esperado = static_cast<int>(i) + 1 >= c.standby_a_partir_de;
        stack st;
        registro.registrar_falha(d, c.servico, c.codigos[i], st);
        EXPECT_FALSE(st.failed()) << n << ": " << st.get_message();
        EXPECT_EQ(registro.em_standby(d, c.servico), esperado) << "case " << n << " failure " << i + 1;
      }
    });
    EXPECT_EQ(linhas(d), 1) << n;
    EXPECT_EQ(codigo_gravado(d, c.servico).toInt(), c.codigos.back()) << n;
    EXPECT_EQ(d.get_situacao(), situacao::standby) << n;
    EXPECT_EQ(situacao_gravada(d), situacao::standby) << n;
    // The committed standby forgets every code of the key.
    EXPECT_EQ(registro.quantidade_falhas(d, c.servico, c.codigos.front()), 0) << n;
  }
  const auto info = mensagens("tovra.standby.documento");
  ASSERT_FALSE(info.empty());
  std::string chave;
  velk::core::v6::to_text(test::chave_valida(1), chave);
  EXPECT_EQ(info.front(),
            "Habilitando standby de autorizacao da nota " + chave + " devido à quantidade de falhas sucessivas");
  const auto registros = velk::log::v6::capturing::get_records();
  ASSERT_FALSE(registros.empty());
  const auto& campos = registros.front().fields;
  ASSERT_EQ(campos.size(), 2u);
  EXPECT_EQ(campos[0].name, "chave");
  EXPECT_EQ(campos[0].value, chave);
  EXPECT_EQ(campos[1].name, "servico");
  EXPECT_EQ(campos[1].value, "autorizacao");
}

TEST_F(StandbyDocumento, SuccessForgetsOneServiceOnly) {
  documento d = documento_salvo(20);
  em_thread([&] {
    stack st;
    for (int i = 0; i < 4; ++i) registro.registrar_falha(d, servico_receita::autorizacao, 539, st);
    registro.registrar_falha(d, servico_receita::autorizacao, 215, st);
    for (int i = 0; i < 2; ++i) registro.registrar_falha(d, servico_receita::recepcao_evento, 539, st);
    registro.zerar_falhas(d, servico_receita::autorizacao);
    EXPECT_EQ(registro.quantidade_falhas(d, servico_receita::autorizacao, 539), 0);
    EXPECT_EQ(registro.quantidade_falhas(d, servico_receita::autorizacao, 215), 0);
    EXPECT_EQ(registro.quantidade_falhas(d, servico_receita::recepcao_evento, 539), 2);
    // Counting at autorizacao starts again from nothing.
    for (int i = 0; i < 4; ++i) registro.registrar_falha(d, servico_receita::autorizacao, 539, st);
    EXPECT_FALSE(registro.em_standby(d, servico_receita::autorizacao));
    registro.registrar_falha(d, servico_receita::autorizacao, 539, st);
    EXPECT_TRUE(registro.em_standby(d, servico_receita::autorizacao));
    EXPECT_FALSE(st.failed());
  });
}

// The failure being reported when the threshold is reached stays on the
// stack: a committed standby adds nothing, a failed one adds its own item
// on top.
TEST_F(StandbyDocumento, TheCallersFailureSurvivesTheStandby) {
  documento d = documento_salvo(30);
  em_thread([&] {
    stack st;
    velk::core::v6::result::push<servico::status::geral_result_category, 10>(st, 656u, "Rejeicao: Consumo Indevido");
    registro.registrar_falha(d, servico_receita::autorizacao, 656, st);
    registro.registrar_falha(d, servico_receita::autorizacao, 656, st);
    EXPECT_TRUE(registro.em_standby(d, servico_receita::autorizacao));
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(&st.get_category(), &servico::status::geral_result_category::instance());
    EXPECT_EQ(st.get_value(), 10);
  });
  EXPECT_EQ(situacao_gravada(d), situacao::standby);

  documento outro = documento_salvo(31);
  consulta(db, QStringLiteral("DROP TABLE standby_documento_eletronico"));
  em_thread([&] {
    stack st;
    velk::core::v6::result::push<servico::status::geral_result_category, 10>(st, 225u, "Rejeicao: Falha no Schema");
    registro.registrar_falha(outro, servico_receita::autorizacao, 225, st);
    registro.registrar_falha(outro, servico_receita::autorizacao, 225, st);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(&st.get_category(), &status::geral_result_category::instance());
    EXPECT_EQ(st.get_value(), 1);
    auto abaixo = std::next(st.begin());
    EXPECT_EQ(&abaixo->get_category(), &servico::status::geral_result_category::instance());
    EXPECT_EQ(abaixo->get_value(), 10);
    // Not committed: the count stays and the next failure tries again.
    EXPECT_EQ(registro.quantidade_falhas(outro, servico_receita::autorizacao, 225), 2);
  });
  EXPECT_EQ(situacao_gravada(outro), situacao::enviado);
}

TEST_F(StandbyDocumento, AFailurePastTheThresholdOfADocumentInStandbyChangesNothing) {
  documento d = documento_salvo(40);
  em_thread([&] {
    colocar_em_standby(d, servico_receita::autorizacao);
    velk::log::v6::capturing::clear();
    stack st;
    registro.registrar_falha(d, servico_receita::autorizacao, 656, st);
    registro.registrar_falha(d, servico_receita::autorizacao, 656, st);
    EXPECT_FALSE(st.failed());
    EXPECT_EQ(registro.quantidade_falhas(d, servico_receita::autorizacao, 656), 2);
  });
  std::string chave = d.get_chave().toStdString();
  EXPECT_EQ(mensagens("tovra.standby.documento"),
            (std::vector<std::string>{
                "Habilitando standby de autorizacao da nota " + chave + " devido à quantidade de falhas sucessivas",
                "standby já habilitado para o documento " + chave}));
  EXPECT_EQ(codigo_gravado(d, servico_receita::autorizacao).toInt(), 999);
  EXPECT_EQ(linhas(d), 1);
}

// Lifting a standby gives back the situation it had, by what is stored, once the
// document's last standby row is gone.
TEST_F(StandbyDocumento, LiftingRestoresTheSituationWithTheLastRow) {
  struct caso {
    bool protocolo_autorizacao;
    bool protocolo_cancelamento;
    bool outra_linha;
    situacao esperada;
  };
  const caso casos[] = {
      {true, true, false, situacao::cancelado},
      {true, false, false, situacao::autorizado},
      // Without a protocol or a recorded rejection it was in flight: it
      // stays in doubt, never a rejection it did not have.
      {false, false, false, situacao::enviado},
      {true, true, true, situacao::standby},
  };
  int n = 50;
  for (const caso& c : casos) {
    documento d = documento_salvo(++n);
    if (c.protocolo_autorizacao) d.set_protocolo_autorizacao(135240000000001ull);
    if (c.protocolo_cancelamento) d.set_protocolo_cancelamento(135240000000002ull);
    ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
    em_thread([&] {
      colocar_em_standby(d, servico_receita::autorizacao);
      if (c.outra_linha) colocar_em_standby(d, servico_receita::recepcao_evento);
      stack st;
      registro.desabilitar(d, servico_receita::autorizacao, st);
      EXPECT_FALSE(st.failed()) << st.get_message();
      EXPECT_FALSE(registro.em_standby(d, servico_receita::autorizacao));
      EXPECT_EQ(registro.em_standby(d, servico_receita::recepcao_evento), c.outra_linha);
    });
    EXPECT_EQ(d.get_situacao(), c.esperada) << n;
    EXPECT_EQ(situacao_gravada(d), c.esperada) << n;
    EXPECT_EQ(linhas(d), c.outra_linha ? 1 : 0) << n;
  }

  // Without a row there is nothing to lift and the counters stay.
  documento d = documento_salvo(60);
  em_thread([&] {
    stack st;
    registro.registrar_falha(d, servico_receita::autorizacao, 539, st);
    registro.registrar_falha(d, servico_receita::autorizacao, 539, st);
    registro.desabilitar(d, servico_receita::autorizacao, st);
    EXPECT_FALSE(st.failed());
    EXPECT_EQ(registro.quantidade_falhas(d, servico_receita::autorizacao, 539), 2);
  });
  EXPECT_EQ(situacao_gravada(d), situacao::enviado);
}

// A switch-off decided on a document read before a switch-on landed lifts
// that standby too: the situation comes from the row as stored, so the
// document is never left in standby without a standby row; one left so
// leaves it at the next switch-off.
TEST_F(StandbyDocumento, ASwitchOffReadBeforeTheSwitchOnLiftsIt) {
  documento d = documento_salvo(70);
  d.set_protocolo_autorizacao(135240000000001ull);
  d.set_situacao(situacao::autorizado);
  ASSERT_TRUE(d.salvar(db, s)) << s.get_message();
  ASSERT_EQ(situacao_gravada(d), situacao::autorizado);
  documento lido = d;
  em_thread([&] {
    colocar_em_standby(d, servico_receita::autorizacao);
    stack st;
    registro.desabilitar(lido, servico_receita::autorizacao, st);
    EXPECT_FALSE(st.failed()) << st.get_message();
  });
  EXPECT_EQ(linhas(d), 0);
  EXPECT_EQ(situacao_gravada(d), situacao::autorizado);

  // Left in standby without its row by an earlier server: lifted.
  consulta(db, QStringLiteral("UPDATE documento_eletronico SET situacao = 9 WHERE chave = '%1'").arg(d.get_chave()));
  documento preso = d;
  preso.set_situacao(situacao::standby);
  em_thread([&] {
    stack st;
    registro.desabilitar(preso, servico_receita::autorizacao, st);
    EXPECT_FALSE(st.failed()) << st.get_message();
  });
  EXPECT_EQ(situacao_gravada(d), situacao::autorizado);
}

// A step that fails inside the transaction undoes the whole change; the
// caller's item stays under the failure.
TEST_F(StandbyDocumento, AHalfDoneChangeIsRolledBack) {
  documento d = documento_salvo(65);
  const std::string chave = d.get_chave().toStdString();
  consulta(db, QStringLiteral("CREATE TRIGGER recusa_situacao BEFORE UPDATE ON documento_eletronico FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado'"));
  em_thread([&] {
    stack st;
    velk::core::v6::result::push<servico::status::geral_result_category, 13>(st, chave);
    registro.habilitar(d, servico_receita::autorizacao, 999, st);
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(&st.get_category(), &sql::status_category::instance());
    EXPECT_EQ(&std::prev(st.end())->get_category(), &servico::status::geral_result_category::instance());
    EXPECT_FALSE(registro.em_standby(d, servico_receita::autorizacao));
  });
  EXPECT_EQ(linhas(d), 0);
  EXPECT_EQ(d.get_situacao(), situacao::standby);  // the object keeps what was tried
  EXPECT_EQ(situacao_gravada(d), situacao::enviado);
  EXPECT_EQ(mensagens("tovra.standby.documento"),
            std::vector<std::string>{"Falha ao alterar situação do documento " + chave + " no banco de dados"});

  consulta(db, QStringLiteral("DROP TRIGGER recusa_situacao"));
  em_thread([&] { colocar_em_standby(d, servico_receita::autorizacao); });
  consulta(db, QStringLiteral("CREATE TRIGGER recusa_remocao BEFORE DELETE ON standby_documento_eletronico FOR EACH "
                              "ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado'"));
  em_thread([&] {
    stack st;
    registro.desabilitar(d, servico_receita::autorizacao, st);
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(&st.get_category(), &status::geral_result_category::instance());
    EXPECT_EQ(st.get_value(), 1);
    EXPECT_TRUE(registro.em_standby(d, servico_receita::autorizacao));
  });
  EXPECT_EQ(linhas(d), 1);
  EXPECT_EQ(situacao_gravada(d), situacao::standby);
}

// A change the database refused for a conflict (as a cluster refuses the
// later of two servers writing the same rows) is run again whole: the row is
// there once and the situation stored, on both ways.
TEST_F(StandbyDocumento, AChangeRefusedForAConflictIsRunAgain) {
  documento d = documento_salvo(66);
  // Refused once per session: the variable outlives the rollback.
  for (const char* evento : {"INSERT", "DELETE"}) {
    consulta(db, QStringLiteral("CREATE TRIGGER recusa_%1 BEFORE %1 ON standby_documento_eletronico FOR EACH ROW "
                                "BEGIN IF @recusada_%1 IS NULL THEN SET @recusada_%1 = 1; SIGNAL SQLSTATE '40001' "
                                "SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found'; END IF; END")
                     .arg(QLatin1String(evento)));
  }
  em_thread([&] {
    stack st;
    registro.habilitar(d, servico_receita::autorizacao, 999, st);
    EXPECT_FALSE(st.failed()) << st.get_message();
  });
  EXPECT_EQ(linhas(d), 1);
  EXPECT_EQ(situacao_gravada(d), situacao::standby);
  em_thread([&] {
    stack st;
    registro.desabilitar(d, servico_receita::autorizacao, st);
    EXPECT_FALSE(st.failed()) << st.get_message();
  });
  EXPECT_EQ(linhas(d), 0);
  EXPECT_EQ(d.get_situacao(), situacao::enviado);
  EXPECT_EQ(situacao_gravada(d), situacao::enviado);
}

// The document was read before another operation stored its outcome; the
// standby decided on that read never writes over it: nothing of the
// standby is stored, the object holds the stored row, an operator's
// standby is refused for the situation and counted failures stay counted.
// A change of columns the standby does not write is kept beside it.
TEST_F(StandbyDocumento, AStandbyNeverWritesOverWhatAnotherOperationStoredSinceTheRead) {
  struct caso {
    situacao lida;
    const char* outra;  // the other operation's UPDATE, stored after the read
    bool manual;        // the operator's habilitar, else two 656 refusals
    bool standby;
    situacao guardada;
  };
  const caso casos[] = {
      {situacao::autorizado,
       "situacao = 7, protocolo_cancelamento = '135240000000902', data_cancelamento = '2024-05-02 10:00:00'", true,
       false, situacao::cancelado},
      {situacao::enviado, "situacao = 4, protocolo_autorizacao = '135240000000901'", false, false,
       situacao::autorizado},
      {situacao::autorizado, "protocolo_carta_correcao = '135240000000903'", true, true, situacao::standby},
      {situacao::autorizado, "protocolo_carta_correcao = '135240000000903'", false, true, situacao::standby},
  };
  int n = 100;
  for (const caso& c : casos) {
    documento d = documento_salvo(++n, c.lida);
    const auto lida = documento::obter_por_chave(db, d.get_chave(), s);
    ASSERT_TRUE(lida.has_value()) << s.get_message();
    d = *lida;
    consulta(db, QStringLiteral("UPDATE documento_eletronico SET %1 WHERE chave = '%2'")
                     .arg(QLatin1String(c.outra), d.get_chave()));
    const auto antes = documento::obter_por_chave(db, d.get_chave(), s);
    em_thread([&] {
      stack st;
      if (c.manual) {
        registro.habilitar(d, servico_receita::recepcao_evento, standby_documento::codigo_status_manual, st);
      } else {
        for (int i = 0; i < 2; ++i) registro.registrar_falha(d, servico_receita::recepcao_evento, 656, st);
      }
      EXPECT_EQ(registro.em_standby(d, servico_receita::recepcao_evento), c.standby) << n;
      if (c.standby || !c.manual) {
        EXPECT_FALSE(st.failed()) << n << ": " << st.get_message();
      } else {
        ASSERT_EQ(st.size(), 1u) << n;
        EXPECT_EQ(&st.get_category(), &servico::status::geral_result_category::instance()) << n;
        EXPECT_EQ(st.get_value(), 7) << n;
      }
      EXPECT_EQ(registro.quantidade_falhas(d, servico_receita::recepcao_evento, 656), c.standby || c.manual ? 0 : 2)
          << n;
    });
    EXPECT_EQ(linhas(d), c.standby ? 1 : 0) << n;
    const auto depois = documento::obter_por_chave(db, d.get_chave(), s);
    ASSERT_TRUE(depois.has_value()) << s.get_message();
    EXPECT_EQ(depois->get_situacao(), c.guardada) << n;
    EXPECT_EQ(d.get_situacao(), c.guardada) << n;
    EXPECT_EQ(depois->get_protocolo_autorizacao(), antes->get_protocolo_autorizacao()) << n;
    EXPECT_EQ(depois->get_protocolo_cancelamento(), antes->get_protocolo_cancelamento()) << n;
    EXPECT_EQ(depois->get_data_cancelamento(), antes->get_data_cancelamento()) << n;
    EXPECT_EQ(depois->get_protocolo_carta_correcao(), antes->get_protocolo_carta_correcao()) << n;
    EXPECT_EQ(d.get_protocolo_cancelamento(), antes->get_protocolo_cancelamento()) << n;
    registro.zerar_falhas(d, servico_receita::recepcao_evento);
  }
}

// While one document's standby is being written (its insert held by the
// database), other threads' failures are counted and forgotten at once:
// the registry's mutex is not held across the database work.
TEST_F(StandbyDocumento, OtherFailuresAreCountedWhileAStandbyIsBeingWritten) {
  documento lento = documento_salvo(120);
  documento outro = documento_salvo(121);
  consulta(db, QStringLiteral("CREATE TRIGGER insercao_lenta BEFORE INSERT ON standby_documento_eletronico FOR EACH "
                              "ROW SET @espera = SLEEP(4)"));
  std::atomic<bool> gravado{false};
  std::thread a([&] {
    stack st;
    registro.registrar_falha(lento, servico_receita::autorizacao, 656, st);
    registro.registrar_falha(lento, servico_receita::autorizacao, 656, st);
    gravado = true;
    EXPECT_FALSE(st.failed()) << st.get_message();
  });
  esperar_insercao_lenta();
  em_thread([&] {
    stack st;
    registro.registrar_falha(outro, servico_receita::autorizacao, 539, st);
    registro.registrar_falha(outro, servico_receita::autorizacao, 539, st);
    EXPECT_EQ(registro.quantidade_falhas(outro, servico_receita::autorizacao, 539), 2);
    registro.zerar_falhas(outro, servico_receita::autorizacao);
    EXPECT_EQ(registro.quantidade_falhas(outro, servico_receita::autorizacao, 539), 0);
  });
  EXPECT_FALSE(gravado.load());
  a.join();
  EXPECT_TRUE(gravado.load());
  EXPECT_EQ(linhas(lento), 1);
  EXPECT_EQ(situacao_gravada(lento), situacao::standby);
  EXPECT_EQ(registro.quantidade_falhas(lento, servico_receita::autorizacao, 656), 0);
}

// While a standby decided at the threshold is being written, another
// operation stores the document (a cancellation registered) and reports
// the service's success: the standby is not written, and the failures it
// had taken are not put back over that success, which forgot them.
TEST_F(StandbyDocumento, ASuccessWhileAStandbyIsBeingWrittenIsNotUndone) {
  documento d = documento_salvo(125);
  consulta(db, QStringLiteral("CREATE TRIGGER insercao_lenta BEFORE INSERT ON standby_documento_eletronico FOR EACH "
                              "ROW SET @espera = SLEEP(2)"));
  std::thread a([&] {
    stack st;
    for (int i = 0; i < 2; ++i) registro.registrar_falha(d, servico_receita::recepcao_evento, 656, st);
    EXPECT_FALSE(st.failed()) << st.get_message();
  });
  esperar_insercao_lenta();
  consulta(db, QStringLiteral("UPDATE documento_eletronico SET situacao = 7, protocolo_cancelamento = "
                              "'135240000000904', data_cancelamento = '2024-05-02 10:00:00' WHERE chave = '%1'")
                   .arg(d.get_chave()));
  registro.zerar_falhas(d, servico_receita::recepcao_evento);
  a.join();
  EXPECT_EQ(linhas(d), 0);
  EXPECT_EQ(situacao_gravada(d), situacao::cancelado);
  EXPECT_EQ(registro.quantidade_falhas(d, servico_receita::recepcao_evento, 656), 0);
  // Counting starts anew: one failure after the success is no standby.
  stack st;
  registro.registrar_falha(d, servico_receita::recepcao_evento, 656, st);
  EXPECT_EQ(registro.quantidade_falhas(d, servico_receita::recepcao_evento, 656), 1);
  registro.zerar_falhas(d, servico_receita::recepcao_evento);
}

TEST_F(StandbyDocumento, PurgeForgetsEntriesOlderThanFiveDays) {
  const auto t0 = instante(2026, 3, 10, 12, 0, 0);
  relogio::fixo relogio_teste(t0);
  std::vector<documento> docs;
  for (int i = 0; i < 4; ++i) docs.push_back(documento_salvo(70 + i));
  em_thread([&] {
    stack st;
    // Two stale entries in a row in key order, one exactly 5 days old, one recent.
    registro.registrar_falha(docs[0], servico_receita::autorizacao, 539, st);
    registro.registrar_falha(docs[1], servico_receita::autorizacao, 539, st);
    relogio_teste.avancar(std::chrono::milliseconds(1));
    registro.registrar_falha(docs[2], servico_receita::autorizacao, 539, st);
    relogio_teste.avancar(std::chrono::milliseconds(1000));
    registro.registrar_falha(docs[3], servico_receita::autorizacao, 539, st);
  });
  relogio_teste.definir(t0 + std::chrono::milliseconds(standby_documento::idade_expurgo_ms + 1));
  registro.expurgar();
  const std::uint16_t esperado[] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(registro.quantidade_falhas(docs[static_cast<std::size_t>(i)], servico_receita::autorizacao, 539),
              esperado[i])
        << i;
  }
  relogio_teste.avancar(std::chrono::milliseconds(1));
  registro.expurgar();
  EXPECT_EQ(registro.quantidade_falhas(docs[2], servico_receita::autorizacao, 539), 0);
  EXPECT_EQ(registro.quantidade_falhas(docs[3], servico_receita::autorizacao, 539), 1);
}

// The mutex keeps every failure of both threads: four counted, then the
// fifth switches the standby on exactly once.
TEST_F(StandbyDocumento, TwoThreadsCountingOneKey) {
  documento d = documento_salvo(80);
  documento copia = d;
  auto contar = [&](documento& alvo, int vezes) {
    return std::thread([&alvo, vezes, this] {
      stack st;
      for (int i = 0; i < vezes; ++i) registro.registrar_falha(alvo, servico_receita::autorizacao, 539, st);
      EXPECT_FALSE(st.failed()) << st.get_message();
    });
  };
  for (int rodada = 0; rodada < 20; ++rodada) {
    registro.zerar_falhas(d, servico_receita::autorizacao);
    auto a = contar(d, 2);
    auto b = contar(copia, 2);
    a.join();
    b.join();
    ASSERT_EQ(registro.quantidade_falhas(d, servico_receita::autorizacao, 539), 4) << rodada;
  }
  EXPECT_EQ(linhas(d), 0);
  auto a = contar(d, 1);
  auto b = contar(copia, 1);
  a.join();
  b.join();
  EXPECT_EQ(linhas(d), 1);
  EXPECT_EQ(registro.quantidade_falhas(d, servico_receita::autorizacao, 539), 1);
  EXPECT_EQ(situacao_gravada(d), situacao::standby);
}

TEST_F(StandbyDocumento, WithoutTheDatabaseAQuestionAnswersFalseAndAChangeFails) {
  documento d = documento_salvo(90);
  em_thread([&] { colocar_em_standby(d, servico_receita::autorizacao); });
  QUrl recusada = test::sql_url(principal);
  recusada.setPort(1);
  database::definir_url_principal(recusada);
  em_thread([&] {
    EXPECT_FALSE(registro.em_standby(d, servico_receita::autorizacao));
    stack st;
    velk::core::v6::result::push<servico::status::geral_result_category, 4>(st);
    registro.desabilitar(d, servico_receita::autorizacao, st);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(&st.get_category(), &status::geral_result_category::instance());
    EXPECT_EQ(st.get_value(), 2);
  });
  EXPECT_EQ(mensagens("tovra.standby.documento"), std::vector<std::string>{"Falha ao conectar ao banco de dados"});
  EXPECT_EQ(linhas(d), 1);
}

}  // namespace
}  // namespace tovra::app
