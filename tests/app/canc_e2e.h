#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

#include "mundo.h"
#include "programa_e2e.h"
#include "support/process.h"

// The cancellation daemon run as "tovra-canc" against the world of the
// cancellation tests (private MariaDB, SEFAZ double over mutual TLS), its
// wait shortened through TOVRA_CANC_ESPERA_MS.
namespace tovra::test::cancelamento {

inline process_options opcoes_canc(std::int64_t espera_ms) {
  process_options o;
  o.unset = {"TOVRA_DAEMON_TYPE"};
  if (espera_ms > 0) o.env = {{"TOVRA_CANC_ESPERA_MS", std::to_string(espera_ms)}};
  o.timeout = std::chrono::seconds(30);
  return o;
}

class canc_e2e_base : public testing::Test {
 protected:
  using modelo = velk::erp::v10::erfb::modelo;

  void SetUp() override { m.gravar_arquivos_programa(); }

  static std::string k(std::uint32_t numero) { return chave(modelo::nfe, numero).to_string(); }

  // A pending request of the NF-e, stored `idade` before the database's now.
  void pedir(std::uint32_t numero, const std::string& idade = "0 SECOND") {
    m.executar("INSERT INTO pedido_cancelamento (cnpj, chave, justificativa, data_pedido) VALUES ('" +
               m.cnpj.to_string() + "', '" + k(numero) + "', 'Cancelamento por erro de digitacao', UTC_TIMESTAMP() - " +
               "INTERVAL " + idade + ")");
  }

  bool pendente(std::uint32_t numero) {
    return m.consultar(QStringLiteral("SELECT data_resposta IS NULL FROM pedido_cancelamento WHERE chave = '%1'")
                           .arg(QString::fromStdString(k(numero))))
               .toInt() == 1;
  }

  void resposta_guardada(std::uint32_t numero, const std::string& xml) {
    m.executar_xml("INSERT INTO doce_xml (chave, xml_resposta_cancelamento) VALUES ('" + k(numero) + "', '" + xml +
                   "')");
  }

  // Event requests of the key the double received.
  std::size_t enviados(std::uint32_t numero) {
    std::size_t n = 0;
    for (const auto& r : m.sefaz().requisicoes())
      if (r.servico == sefaz::servico::evento && r.conteudo.find(k(numero)) != std::string::npos) ++n;
    return n;
  }

  // The double answers the key's events as the scenario says, `vezes` times.
  void regra(std::uint32_t numero, sefaz::cenario acao, int vezes = -1) {
    sefaz::regra r;
    r.servico = sefaz::servico::evento;
    r.chave = k(numero);
    r.acao = std::move(acao);
    r.vezes = vezes;
    m.sefaz().adicionar_regra(r);
  }

  static std::size_t ocorrencias(const std::string& texto, const std::string& em) {
    std::size_t n = 0;
    for (auto p = em.find(texto); p != std::string::npos; p = em.find(texto, p + 1)) ++n;
    return n;
  }

  static std::string encerrado(std::uint32_t numero, const std::string& encerramento) {
    return "Pedido de cancelamento da nota " + k(numero) + " encerrado: " + encerramento;
  }

  static void fim_em_ordem(const process_result& r) {
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto p =
        programa::posicoes(r.err, {"TovraCanc iniciado com sucesso", "Finalizando o TovraCanc", "Até logo..."});
    EXPECT_GE(p[0], 0) << r.err;
    EXPECT_GT(p[1], p[0]) << r.err;
    EXPECT_GT(p[2], p[1]) << r.err;
  }

  static bool iniciado(background_process& canc) {
    return programa::esperar([&] {
      return !canc.running() || canc.err_so_far().find("TovraCanc iniciado com sucesso") != std::string::npos;
    });
  }

  mundo& m = mundo::obter();
};

}  // namespace tovra::test::cancelamento
