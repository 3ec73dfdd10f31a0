#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "canc_e2e.h"
#include "support/mariadb.h"

namespace tovra::test::cancelamento {
namespace {

using situacao = repository::entity::documento_eletronico::situacao;
namespace fs = std::filesystem;

class canc_e2e : public canc_e2e_base {};

// One pass keeps or closes each pending request by its document.
TEST_F(canc_e2e, uma_passagem_cancela_e_fecha_os_pedidos) {
  m.autorizar(modelo::nfe, 3001);
  m.guardar(modelo::nfe, 3002, situacao::registrado, {});
  m.guardar(modelo::nfe, 3003, situacao::rejeitado, {});
  m.guardar(modelo::nfe, 3009, situacao::registrado, {});
  m.guardar(modelo::nfe, 3005, situacao::autorizado);
  resposta_guardada(3005,
                    "<retEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento>"
                    "<tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
                    "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
                        chave(modelo::nfe, 3005).to_string() +
                        "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
                        "<dhRegEvento>2024-05-07T10:00:00-03:00</dhRegEvento><nProt>135240000000111</nProt>"
                        "</infEvento></retEvento>");
  // The exchange fails and leaves no stored answer, so the request is
  // tried again while it is young enough.
  m.guardar(modelo::nfe, 3006, situacao::autorizado);
  m.guardar(modelo::nfe, 3007, situacao::autorizado);
  for (std::uint32_t numero : {3006u, 3007u}) {
    sefaz::regra falha;
    falha.servico = sefaz::servico::evento;
    falha.chave = chave(modelo::nfe, numero).to_string();
    falha.acao.t = sefaz::cenario::tipo::reset;
    m.sefaz().adicionar_regra(falha);
  }
  // A stored answer that cannot be read says nothing: the authority is
  // asked.
  m.autorizar(modelo::nfe, 3008);
  resposta_guardada(3008, "nao e XML");
  struct caso {
    std::uint32_t numero;
    std::string idade;
    bool fica_pendente;
    bool enviado;
    const char* encerramento;  // what the closing line names
  };
  const caso casos[] = {
      {3001, "1 HOUR", false, true, "nota cancelada"},
      // Registered only: waits, named at every pass, for 24 hours.
      {3002, "48 HOUR", false, false,
       "prazo de 24 horas para novas tentativas esgotado: autorização da nota em andamento (situação Registrado)"},
      {3009, "23 HOUR", true, false, nullptr},
      {3003, "0 SECOND", false, false, "nota rejeitada"},
      {3004, "0 SECOND", false, false, "documento não existe no servidor"},
      {3005, "0 SECOND", false, false, "nota já cancelada"},  // answered before
      {3006, "23 HOUR", true, true, nullptr},                 // failed inside the window
      {3007, "25 HOUR", false, true, "prazo de 24 horas para novas tentativas esgotado: falha ao cancelar: "},
      {3008, "0 SECOND", false, true, "nota cancelada"},  // unreadable stored answer
  };
  for (const auto& c : casos) pedir(c.numero, c.idade);

  background_process canc(programa::programa("tovra-canc"), {}, opcoes_canc(300));
  const std::string segunda_falha = "Erro ao cancelar a nota " + chave(modelo::nfe, 3006).to_string();
  ASSERT_TRUE(programa::esperar(
      [&] {
        const auto err = canc.err_so_far();
        const auto primeira = err.find(segunda_falha);
        return !canc.running() ||
               (primeira != std::string::npos && err.find(segunda_falha, primeira + 1) != std::string::npos);
      },
      std::chrono::seconds(20)))
      << canc.err_so_far();
  ASSERT_TRUE(canc.send_signal(SIGTERM));
  const auto r = canc.wait(std::chrono::seconds(20));
  fim_em_ordem(r);

  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    EXPECT_EQ(pendente(c.numero), c.fica_pendente);
    EXPECT_EQ(enviados(c.numero) > 0, c.enviado);
    if (c.encerramento == nullptr) {
      EXPECT_EQ(r.err.find(encerrado(c.numero, "")), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find(encerrado(c.numero, c.encerramento)), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(m.ler(chave(modelo::nfe, 3008)).get_situacao(), situacao::cancelado);
  EXPECT_EQ(m.ler(chave(modelo::nfe, 3001)).get_situacao(), situacao::cancelado);
  EXPECT_TRUE(m.sefaz().cancelada(chave(modelo::nfe, 3001).to_string()));
  EXPECT_NE(r.err.find("Nota " + chave(modelo::nfe, 3001).to_string() + " cancelada com sucesso"), std::string::npos);
  EXPECT_NE(r.err.find("Documento não existe: " + chave(modelo::nfe, 3004).to_string()), std::string::npos);
  EXPECT_NE(r.err.find("Nota " + chave(modelo::nfe, 3005).to_string() + " já está cancelada"), std::string::npos);
  EXPECT_NE(r.err.find("Erro ao carregar XML de resposta do cancelamento"), std::string::npos);
  EXPECT_GE(enviados(3006), 2u);
  EXPECT_EQ(enviados(3007), 1u);
  // Each pass names the request that waits on its document, and only that one.
  const std::string aguardando = "Pedido de cancelamento da nota " + chave(modelo::nfe, 3009).to_string() +
                                 " aguardando: autorização da nota em andamento (situação Registrado)";
  EXPECT_GE(ocorrencias(aguardando, r.err), 2u) << r.err;
  EXPECT_EQ(ocorrencias(" aguardando: ", r.err), ocorrencias(aguardando, r.err)) << r.err;
}

// The first pass comes only after a whole wait, never at start-up.
TEST_F(canc_e2e, sigterm_durante_a_espera) {
  m.autorizar(modelo::nfe, 3201);
  pedir(3201);
  background_process canc(programa::programa("tovra-canc"), {}, opcoes_canc(0));
  ASSERT_TRUE(programa::esperar([&] {
    return !canc.running() || canc.err_so_far().find("TovraCanc iniciado com sucesso") != std::string::npos;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(canc.send_signal(SIGTERM));
  fim_em_ordem(canc.wait(std::chrono::seconds(10)));
  EXPECT_TRUE(pendente(3201));
  EXPECT_EQ(enviados(3201), 0u);
}

// The document being cancelled is finished; the next one is left for the
// next run.
TEST_F(canc_e2e, sigterm_durante_uma_passagem) {
  m.autorizar(modelo::nfe, 3101);
  m.autorizar(modelo::nfe, 3102);
  sefaz::regra lenta;
  lenta.servico = sefaz::servico::evento;
  lenta.chave = chave(modelo::nfe, 3101).to_string();
  lenta.acao.t = sefaz::cenario::tipo::atraso;
  lenta.acao.atraso = std::chrono::milliseconds(3000);
  m.sefaz().adicionar_regra(lenta);
  pedir(3101);
  pedir(3102);
  background_process canc(programa::programa("tovra-canc"), {}, opcoes_canc(300));
  ASSERT_TRUE(iniciado(canc));
  // The signal comes while the double holds the first document's answer.
  ASSERT_TRUE(programa::esperar([&] { return !canc.running() || enviados(3101) > 0; }, std::chrono::seconds(20)));
  ASSERT_TRUE(canc.send_signal(SIGTERM));
  const auto r = canc.wait(std::chrono::seconds(20));
  fim_em_ordem(r);
  EXPECT_FALSE(pendente(3101));
  EXPECT_EQ(m.ler(chave(modelo::nfe, 3101)).get_situacao(), situacao::cancelado);
  EXPECT_TRUE(pendente(3102));
  EXPECT_EQ(enviados(3102), 0u);
}

// A start-up that fails ends with 1 before the wait and without the
// finishing lines.
TEST_F(canc_e2e, falhas_de_inicio) {
  struct caso {
    const char* nome;
    const char* arquivo;
    std::string conteudo;  // empty: the file is removed
    const char* linha;
  };
  fresh_database sem_esquema("tovra_canc_vazio");
  const caso casos[] = {
      {"sem database.json", "database.json", "", "Falha ao ler arquivo de configuração do banco de dados"},
      {"database.json invalido", "database.json", R"({"version": 1, "kind": "database"})",
       "Falha ao montar configuração do banco de dados a partir do arquivo"},
      {"banco principal sem esquema", "database.json",
       R"({"version": 1, "kind": "database", "main_database": )" + entrada_banco(sem_esquema) +
           R"(, "xml_database": )" + entrada_banco(m.base_xml()) + "}",
       "Falha ao verificar a versão do banco de dados principal"},
      {"banco xml sem esquema", "database.json",
       R"({"version": 1, "kind": "database", "main_database": )" + entrada_banco(m.base_principal()) +
           R"(, "xml_database": )" + entrada_banco(sem_esquema) + "}",
       "Falha ao verificar a versão do banco de dados de xml"},
      {"proxy.json invalido", "proxy.json", R"({"version": 1, "kind": "proxy"})", "tovra.initializerserversettings"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    m.gravar_arquivos_programa();
    fs::remove(diretorio_configuracao() / "proxy.json");
    fs::remove(diretorio_configuracao() / c.arquivo);
    if (!c.conteudo.empty()) write_file(diretorio_configuracao() / c.arquivo, c.conteudo);
    const auto r = run_process(programa::programa("tovra-canc"), {}, opcoes_canc(300));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.linha), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("TovraCanc iniciado com sucesso"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Finalizando o TovraCanc"), std::string::npos) << r.err;
  }
  fs::remove(diretorio_configuracao() / "proxy.json");
}

}  // namespace
}  // namespace tovra::test::cancelamento
