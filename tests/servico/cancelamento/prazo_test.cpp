#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>

#include <chrono>
#include <filesystem>
#include <string>

#include "comum.h"
#include "configuration/arquivo.h"
#include "mundo.h"
#include "servico/cancelamento/cancelamento.h"
#include "servico/cancelamento/configuracao_cancelamento.h"
#include "servico/cancelamento/detail.h"
#include "servico/relogio.h"
#include "support/temp_dir.h"

namespace tovra::test::cancelamento {
namespace {

namespace entity = repository::entity;
using velk::core::v6::result::stack;
using velk::erp::v10::erfb::modelo;
using situacao = entity::documento_eletronico::situacao;
using relogio = app::servico::relogio;

relogio::instante em(std::int64_t ms) { return relogio::instante(std::chrono::milliseconds(ms)); }

std::int64_t carregado_em() {
  return app::obter_configuracao_cancelamento().carregado_em().to_milliseconds_since_epoch();
}

class prazo_test : public testing::Test {
 protected:
  void SetUp() override { m.sefaz().limpar_regras(); }

  // An NFC-e stored authorised at the instant given (milliseconds since the
  // epoch), as the server stores the authority's date.
  entity::documento_eletronico nfce_autorizada_em(std::uint32_t numero, std::int64_t instante) {
    m.guardar(modelo::nfce, numero, situacao::autorizado);
    m.executar("UPDATE documento_eletronico SET data_autorizacao = " + mundo::parede(instante) + " WHERE chave = '" +
               chave(modelo::nfce, numero).to_string() + "'");
    return m.ler(chave(modelo::nfce, numero));
  }

  std::vector<std::pair<std::string, int>> verificar(const entity::documento_eletronico& d) {
    stack s;
    app::servico::detail::verificar_prazo_cancelamento(d, m.cnpj, s);
    return itens(s);
  }

  mundo& m = mundo::obter();
};

// The stored authorisation date is the company's wall-clock: a company at
// UTC-4 whose document was authorised at 10:00 UTC (stored 06:00) may cancel
// it until 10:30 UTC, whatever the host's zone.
TEST_F(prazo_test, limite_exato_do_prazo) {
  gravar_prazo(30);
  carregar_arquivo_prazo();
  const std::int64_t autorizacao = QDateTime(QDate(2024, 5, 7), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
  const auto d = nfce_autorizada_em(901, autorizacao);
  const std::int64_t limite = autorizacao + 30 * 60'000;
  struct caso {
    std::int64_t agora;
    std::vector<std::pair<std::string, int>> esperado;
  };
  const caso casos[] = {
      {limite - 1, {}},
      {limite, {}},
      {limite + 1, {{categoria_cancelamento, 1}}},
      {autorizacao + 4 * 3'600'000, {{categoria_cancelamento, 1}}},
  };
  for (const auto& c : casos) {
    relogio::fixo relogio_fixo(em(c.agora));
    EXPECT_EQ(verificar(d), c.esperado) << c.agora - limite;
  }
}

// A document authorised at the double, stored from its answer: seconds
// later it is inside a 30-minute deadline, 70 s later past a 1-minute one.
TEST_F(prazo_test, autorizada_no_duplo) {
  const auto d = m.autorizar(modelo::nfce, 909);
  const std::int64_t agora = QDateTime::currentMSecsSinceEpoch();
  struct caso {
    std::int64_t minutos;
    std::int64_t depois_ms;
    std::vector<std::pair<std::string, int>> esperado;
  };
  const caso casos[] = {
      {30, 6'000, {}},
      {1, 70'000, {{categoria_cancelamento, 1}}},
      {1, 0, {}},
  };
  for (const auto& c : casos) {
    gravar_prazo(c.minutos);
    carregar_arquivo_prazo();
    relogio::fixo relogio_fixo(em(agora + c.depois_ms));
    EXPECT_EQ(verificar(d), c.esperado) << c.minutos << " min, " << c.depois_ms << " ms";
  }
}

TEST_F(prazo_test, sem_prazo_ou_sem_data) {
  relogio::fixo relogio_fixo(em(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()));
  auto sem_data = m.guardar(modelo::nfce, 903, situacao::autorizado);
  m.executar("UPDATE documento_eletronico SET data_autorizacao = NULL WHERE chave = '" +
             chave(modelo::nfce, 903).to_string() + "'");
  sem_data = m.ler(chave(modelo::nfce, 903));
  gravar_prazo(0);
  carregar_arquivo_prazo();
  EXPECT_TRUE(verificar(sem_data).empty());
  gravar_prazo(30);
  carregar_arquivo_prazo();
  stack s;
  app::servico::detail::verificar_prazo_cancelamento(sem_data, m.cnpj, s);
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{categoria_cancelamento, 4}}));
  EXPECT_EQ(argumento(s, "chave"), chave(modelo::nfce, 903).to_string());
}

// The held copy is used for six hours to the millisecond; one millisecond
// later the file is read again, and a file that cannot be read fails every
// check until it is repaired.
TEST_F(prazo_test, releitura_apos_seis_horas) {
  gravar_prazo(30);
  carregar_arquivo_prazo();
  const std::int64_t carregado = carregado_em();
  const auto d = nfce_autorizada_em(905, carregado - 3'600'000);
  gravar_prazo(0);
  {
    relogio::fixo relogio_fixo(em(carregado + 21'600'000));
    EXPECT_EQ(verificar(d), (std::vector<std::pair<std::string, int>>{{categoria_cancelamento, 1}}));
    EXPECT_EQ(carregado_em(), carregado);
  }
  {
    relogio::fixo relogio_fixo(em(carregado + 21'600'001));
    EXPECT_TRUE(verificar(d).empty());
    EXPECT_NE(carregado_em(), carregado);
  }
  const std::int64_t recarregado = carregado_em();
  const auto arquivo = diretorio_configuracao() / "cancelamento.json";
  relogio::fixo relogio_fixo(em(recarregado + 21'600'001));
  write_file(arquivo, "{\"version\": 1, \"kind\": \"tovra_cancelamento\"}");
  EXPECT_EQ(verificar(d), (std::vector<std::pair<std::string, int>>{{categoria_cancelamento, 5}}));
  EXPECT_EQ(carregado_em(), recarregado);
  ::chmod(arquivo.c_str(), 0644);
  stack s;
  app::servico::detail::verificar_prazo_cancelamento(d, m.cnpj, s);
  ASSERT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{categoria_cancelamento, 5}}));
  EXPECT_FALSE(argumento(s, "mensagem").empty());
  // The repaired file's 30 minutes, not the held copy's 0.
  gravar_prazo(30);
  EXPECT_EQ(verificar(d), (std::vector<std::pair<std::string, int>>{{categoria_cancelamento, 1}}));
}

// An NF-e is never held to the deadline.
TEST_F(prazo_test, nfe_antiga_e_cancelada) {
  gravar_prazo(1);
  carregar_arquivo_prazo();
  m.autorizar(modelo::nfe, 907);
  m.executar("UPDATE documento_eletronico SET data_autorizacao = " + mundo::parede_ha(std::chrono::hours(24 * 30)) +
             " WHERE chave = '" + chave(modelo::nfe, 907).to_string() + "'");
  stack s;
  const auto r = app::servico::cancelar({chave(modelo::nfe, 907), "Cancelamento por erro de digitacao", m.cnpj, {}}, s);
  ASSERT_FALSE(s.failed()) << descrever(s);
  EXPECT_EQ(r.codigo_status, 135);
}

// The deadline is the one of the state in the document's key: a company
// corrected from SP to AM after it issued an SP NFC-e an hour ago is held to
// SP's deadline, not to AM's; the company's environment chooses as before.
TEST_F(prazo_test, prazo_do_estado_da_chave_para_empresa_movida_de_estado) {
  struct caso {
    const char* prazos;  // the entries of "cancelamento.json"
    int codigo;          // 135 cancelled, else the cancellation category's code
  };
  auto entrada = [](const char* uf, const char* ambiente, int minutos) {
    return std::string(R"({"uf": ")") + uf + R"(", "ambiente": ")" + ambiente + R"(", "minutos": )" +
           std::to_string(minutos) + R"(, "data_atualizacao": "2024-01-01"})";
  };
  const std::string so_sp = entrada("SP", "homologacao", 30);
  const std::string so_am = entrada("AM", "homologacao", 30);
  const std::string os_dois = entrada("SP", "homologacao", 30) + ", " + entrada("AM", "homologacao", 120);
  const std::string sp_em_producao = entrada("SP", "producao", 30) + ", " + entrada("AM", "homologacao", 30);
  const caso casos[] = {
      {so_sp.c_str(), 1},
      {so_am.c_str(), 135},
      {os_dois.c_str(), 1},
      {sp_em_producao.c_str(), 135},
  };
  // Numbers of its own on every run of the case.
  static std::uint32_t numero = 6000;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.prazos);
    const auto arquivo = diretorio_configuracao() / "cancelamento.json";
    std::filesystem::remove(arquivo);
    write_file(arquivo, std::string(R"({"version": 1, "kind": "tovra_cancelamento", "prazos": [)") + c.prazos + "]}");
    carregar_arquivo_prazo();
    const auto k = chave(modelo::nfce, numero++);
    m.autorizar(modelo::nfce, k.get_numero());
    m.executar("UPDATE documento_eletronico SET data_autorizacao = " + mundo::parede_ha(std::chrono::minutes(60)) +
               " WHERE chave = '" + k.to_string() + "'");
    m.executar("UPDATE empresa SET uf = 'AM' WHERE cnpj = '" + m.cnpj.to_string() + "'");
    stack s;
    const auto r = app::servico::cancelar({k, "Cancelamento por erro de digitacao", m.cnpj, {}}, s);
    m.executar("UPDATE empresa SET uf = 'SP' WHERE cnpj = '" + m.cnpj.to_string() + "'");
    if (c.codigo == 135) {
      EXPECT_FALSE(s.failed()) << descrever(s);
      EXPECT_EQ(r.codigo_status, 135);
      EXPECT_TRUE(m.sefaz().cancelada(k.to_string()));
    } else {
      EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{categoria_cancelamento, c.codigo}}));
      EXPECT_FALSE(m.sefaz().cancelada(k.to_string()));
      EXPECT_EQ(m.ler(k).get_situacao(), situacao::autorizado);
    }
  }
  gravar_prazo(0);
  carregar_arquivo_prazo();
}

}  // namespace
}  // namespace tovra::test::cancelamento
