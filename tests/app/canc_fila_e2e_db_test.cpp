#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "canc_e2e.h"
#include "servico/cancelamento/cancelamento.h"
#include "servico/standby/standby_documento.h"

// How queued cancellations end under tovra-canc: only in the authority's
// final word, each request sent by one daemon at a time.
namespace tovra::test::cancelamento {
namespace {

using namespace std::chrono_literals;
using situacao = repository::entity::documento_eletronico::situacao;
using velk::core::v6::result::stack;
using t = sefaz::cenario::tipo;
namespace fs = std::filesystem;

// Debian's libfaketime (package faketime): preloaded, it shifts the clock
// a process reads, as a host whose clock is off.
const char* const libfaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

class canc_fila_e2e : public canc_e2e_base {
 protected:
  void SetUp() override {
    canc_e2e_base::SetUp();
    m.sefaz().limpar_regras();
  }

  // A request the exchange fails for at every pass: each failure is one
  // pass of the daemon over its requests.
  void marcador(std::uint32_t numero) {
    m.autorizar(modelo::nfe, numero);
    regra(numero, {t::reset});
    pedir(numero);
  }
  std::size_t passagens(background_process& canc, std::uint32_t marcador) {
    return ocorrencias("Erro ao cancelar a nota " + k(marcador), canc.err_so_far());
  }
  // Waits until the daemon has made `n` more passes than `depois`.
  bool esperar_passagens(background_process& canc, std::uint32_t marcador, std::size_t depois, std::size_t n = 2) {
    return programa::esperar([&] { return !canc.running() || passagens(canc, marcador) >= depois + n; }, 20s) &&
           canc.running();
  }

  QVariant reivindicacao(std::uint32_t numero) {
    return m.consultar(QStringLiteral("SELECT data_reivindicacao FROM pedido_cancelamento WHERE chave = '%1'")
                           .arg(QString::fromStdString(k(numero))));
  }

  std::unique_ptr<background_process> iniciar(std::int64_t espera_ms = 300) {
    auto canc = std::make_unique<background_process>(programa::programa("tovra-canc"), std::vector<std::string>{},
                                                     opcoes_canc(espera_ms));
    EXPECT_TRUE(iniciado(*canc));
    return canc;
  }

  static process_result parar(background_process& canc) {
    EXPECT_TRUE(canc.send_signal(SIGTERM));
    return canc.wait(20s);
  }
};

// A refusal that says nothing final is sent again at the next pass, and the
// cancellation then goes through; a final refusal closes the request after
// its one send. A refusal stored by a direct cancellation earlier does not
// close the request: the request is sent.
TEST_F(canc_fila_e2e, recusa_passageira_e_enviada_de_novo) {
  struct caso {
    const char* nome;
    std::uint32_t numero;
    sefaz::cenario cenario;
    int vezes;
    bool direto_antes;  // the refusal came to a direct cancellation first
    std::size_t envios;
    const char* encerramento;
  };
  const caso casos[] = {
      {"999 no evento", 3301, {t::rejeitar, 999, "Rejeição: Erro não catalogado"}, 1, false, 2, "nota cancelada"},
      {"108 no evento", 3302, {t::rejeitar, 108, "Serviço Paralisado Momentaneamente"}, 1, false, 2, "nota cancelada"},
      {"109 no evento", 3303, {t::rejeitar, 109, "Serviço Paralisado sem Previsão"}, 1, false, 2, "nota cancelada"},
      {"217 no evento",
       3304,
       {t::rejeitar, 217, "Rejeição: NF-e não consta na base de dados da SEFAZ"},
       1,
       false,
       2,
       "nota cancelada"},
      {"656 no evento", 3305, {t::rejeitar, 656, "Rejeição: Consumo Indevido"}, 1, false, 2, "nota cancelada"},
      {"108 no lote", 3306, {t::paralisado, 108}, 1, false, 2, "nota cancelada"},
      {"109 no lote", 3307, {t::paralisado, 109}, 1, false, 2, "nota cancelada"},
      {"656 no lote", 3308, {t::consumo_indevido}, 1, false, 2, "nota cancelada"},
      {"999 de um cancelamento direto",
       3309,
       {t::rejeitar, 999, "Rejeição: Erro não catalogado"},
       1,
       true,
       2,
       "nota cancelada"},
      // What a refusal stored earlier refused may have changed since.
      {"222 de um cancelamento direto",
       3311,
       {t::rejeitar, 222, "Rejeição: Protocolo de Autorização de Uso difere do cadastrado"},
       1,
       true,
       2,
       "nota cancelada"},
      {"501 no evento",
       3310,
       {t::rejeitar, 501, "Rejeição: Prazo de cancelamento superior ao previsto na Legislação"},
       -1,
       false,
       1,
       "cancelamento recusado pela receita: 501 - Rejeição: Prazo de cancelamento superior ao previsto na "
       "Legislação"},
  };
  for (const auto& c : casos) {
    m.autorizar(modelo::nfe, c.numero);
    regra(c.numero, c.cenario, c.vezes);
    if (c.direto_antes) {
      stack s;
      app::servico::cancelar({chave(modelo::nfe, c.numero), "Cancelamento por erro de digitacao", m.cnpj, {}}, s);
      ASSERT_TRUE(s.failed()) << c.nome;
    }
    pedir(c.numero);
  }

  auto canc = iniciar();
  ASSERT_TRUE(programa::esperar(
      [&] {
        if (!canc->running()) return true;
        for (const auto& c : casos)
          if (pendente(c.numero)) return false;
        return true;
      },
      30s))
      << canc->err_so_far();
  const auto r = parar(*canc);
  fim_em_ordem(r);

  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const bool cancelado = c.vezes > 0;
    EXPECT_FALSE(pendente(c.numero));
    EXPECT_EQ(enviados(c.numero), c.envios);
    EXPECT_EQ(m.sefaz().cancelada(k(c.numero)), cancelado);
    EXPECT_EQ(m.ler(chave(modelo::nfe, c.numero)).get_situacao(),
              cancelado ? situacao::cancelado : situacao::autorizado);
    EXPECT_NE(r.err.find(encerrado(c.numero, c.encerramento)), std::string::npos) << r.err;
  }
}

// A document in standby keeps its request, however old, without a send;
// once the standby is lifted the next pass cancels it.
TEST_F(canc_fila_e2e, documento_em_standby_espera_o_fim_do_standby) {
  auto documento = m.autorizar(modelo::nfe, 3401);
  stack s;
  app::standby_documento::instancia().habilitar(documento, app::servico_receita::recepcao_evento, 999, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_EQ(m.ler(chave(modelo::nfe, 3401)).get_situacao(), situacao::standby);
  pedir(3401, "25 HOUR");
  marcador(3402);

  auto canc = iniciar();
  ASSERT_TRUE(esperar_passagens(*canc, 3402, 0)) << canc->err_so_far();
  EXPECT_TRUE(pendente(3401));
  EXPECT_EQ(enviados(3401), 0u);

  auto em_standby = m.ler(chave(modelo::nfe, 3401));
  app::standby_documento::instancia().desabilitar(em_standby, app::servico_receita::recepcao_evento, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  ASSERT_TRUE(programa::esperar([&] { return !canc->running() || !pendente(3401); }, 20s)) << canc->err_so_far();
  const auto r = parar(*canc);
  fim_em_ordem(r);
  EXPECT_EQ(enviados(3401), 1u);
  EXPECT_EQ(m.ler(chave(modelo::nfe, 3401)).get_situacao(), situacao::cancelado);
  EXPECT_NE(r.err.find(encerrado(3401, "nota cancelada")), std::string::npos) << r.err;
}

// A batch refused whole with 656 counts toward the document's standby as
// an event's refusal does: the second one puts the document in standby and
// nothing more is sent.
TEST_F(canc_fila_e2e, lote_656_poe_o_documento_em_standby) {
  m.autorizar(modelo::nfe, 3501);
  regra(3501, {t::consumo_indevido});
  pedir(3501);
  marcador(3502);

  auto canc = iniciar();
  ASSERT_TRUE(programa::esperar(
      [&] { return !canc->running() || m.ler(chave(modelo::nfe, 3501)).get_situacao() == situacao::standby; }, 20s))
      << canc->err_so_far();
  ASSERT_TRUE(esperar_passagens(*canc, 3502, passagens(*canc, 3502))) << canc->err_so_far();
  fim_em_ordem(parar(*canc));
  EXPECT_EQ(enviados(3501), 2u);
  EXPECT_TRUE(pendente(3501));
  EXPECT_EQ(m.consultar(QStringLiteral("SELECT codigo_status FROM standby_documento_eletronico WHERE chave = '%1'")
                            .arg(QString::fromStdString(k(3501))))
                .toInt(),
            656);
}

// Two daemons on one database, started at once or one after the other,
// while the authority takes its time to answer: each request is sent once.
// Their hosts' clocks may differ by an hour: claims are stamped and aged
// on the database's clock, so neither takes the other's live claims.
TEST_F(canc_fila_e2e, dois_daemons_enviam_cada_pedido_uma_vez) {
  struct caso {
    const char* nome;
    std::chrono::milliseconds intervalo;
    std::uint32_t primeiro;
    const char* relogio_b;  // libfaketime's shift of the second daemon's clock
  };
  const caso casos[] = {{"juntos", 0ms, 3601, nullptr},
                        {"um depois do outro", 1300ms, 3611, nullptr},
                        {"relogios a uma hora um do outro", 0ms, 3621, "+1h"},
                        {"relogios a uma hora um do outro, um depois do outro", 1300ms, 3631, "+1h"}};
  constexpr std::uint32_t pedidos = 6;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    for (std::uint32_t n = c.primeiro; n < c.primeiro + pedidos; ++n) {
      m.autorizar(modelo::nfe, n);
      sefaz::cenario lento{t::atraso};
      lento.atraso = 400ms;
      regra(n, lento);
      pedir(n);
    }
    auto opcoes_b = opcoes_canc(300);
    if (c.relogio_b != nullptr) {
      ASSERT_TRUE(fs::exists(libfaketime)) << libfaketime << " is missing: scripts/install-deps installs faketime";
      opcoes_b.env.push_back({"LD_PRELOAD", libfaketime});
      opcoes_b.env.push_back({"FAKETIME", c.relogio_b});
      opcoes_b.env.push_back({"FAKETIME_DONT_FAKE_MONOTONIC", "1"});
    }
    background_process a(programa::programa("tovra-canc"), {}, opcoes_canc(300));
    std::this_thread::sleep_for(c.intervalo);
    background_process b(programa::programa("tovra-canc"), {}, opcoes_b);
    ASSERT_TRUE(iniciado(a));
    ASSERT_TRUE(iniciado(b));
    ASSERT_TRUE(programa::esperar(
        [&] {
          if (!a.running() || !b.running()) return true;
          for (std::uint32_t n = c.primeiro; n < c.primeiro + pedidos; ++n)
            if (pendente(n)) return false;
          return true;
        },
        40s))
        << a.err_so_far() << b.err_so_far();
    const auto ra = parar(a);
    const auto rb = parar(b);
    fim_em_ordem(ra);
    fim_em_ordem(rb);
    // The daemon whose clock is off worked beside the other.
    if (c.relogio_b != nullptr) {
      EXPECT_GE(ocorrencias(" encerrado: nota cancelada", ra.err), 1u) << ra.err;
      EXPECT_GE(ocorrencias(" encerrado: nota cancelada", rb.err), 1u) << rb.err;
    }
    for (std::uint32_t n = c.primeiro; n < c.primeiro + pedidos; ++n) {
      SCOPED_TRACE(n);
      EXPECT_FALSE(pendente(n));
      EXPECT_EQ(enviados(n), 1u);
      EXPECT_EQ(m.ler(chave(modelo::nfe, n)).get_situacao(), situacao::cancelado);
      EXPECT_TRUE(reivindicacao(n).isNull());
    }
  }
}

// A claim older than its validity is of a daemon that died on the request:
// it is taken over. A younger one is of a daemon still at work: left alone.
TEST_F(canc_fila_e2e, reivindicacao_de_um_daemon_que_morreu) {
  struct caso {
    std::uint32_t numero;
    const char* idade;
    bool tomado;
  };
  const caso casos[] = {{3701, "31 MINUTE", true}, {3702, "1 MINUTE", false}, {3703, "29 MINUTE", false}};
  for (const auto& c : casos) {
    m.autorizar(modelo::nfe, c.numero);
    pedir(c.numero);
    m.executar("UPDATE pedido_cancelamento SET data_reivindicacao = UTC_TIMESTAMP(3) - INTERVAL " +
               std::string(c.idade) + " WHERE chave = '" + k(c.numero) + "'");
  }
  marcador(3704);
  std::vector<QVariant> antes;
  for (const auto& c : casos) antes.push_back(reivindicacao(c.numero));

  auto canc = iniciar();
  ASSERT_TRUE(programa::esperar([&] { return !canc->running() || !pendente(3701); }, 20s)) << canc->err_so_far();
  ASSERT_TRUE(esperar_passagens(*canc, 3704, passagens(*canc, 3704))) << canc->err_so_far();
  fim_em_ordem(parar(*canc));
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    const auto& c = casos[i];
    SCOPED_TRACE(c.numero);
    EXPECT_EQ(pendente(c.numero), !c.tomado);
    EXPECT_EQ(enviados(c.numero), c.tomado ? 1u : 0u);
    if (c.tomado) {
      EXPECT_TRUE(reivindicacao(c.numero).isNull());
    } else {
      EXPECT_EQ(reivindicacao(c.numero), antes[i]);
    }
  }
}

}  // namespace
}  // namespace tovra::test::cancelamento
