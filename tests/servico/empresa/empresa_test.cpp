#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "repository/entity/certificado.h"
#include "repository/entity/empresa.h"
#include "servico/empresa/empresa.h"
#include "sql/database.h"
#include "sql/test_url.h"
#include "ambiente_certificados.h"
#include "velk/log/capturing.h"

namespace tovra::test {
namespace {

namespace servico = app::servico;
namespace certs = certificates;
using item = std::pair<std::string, int>;
using velk::core::v6::result::stack;
using versao = velk::erp::v10::erfb::nfe::versao;
using tipo_emissao = velk::erp::v10::fiscal::tipo_emissao;
using ambiente = velk::erp::v10::erfb::ambiente;

const std::string geral_app = "tovra-app-geral";
const std::string geral = "tovra-app-servico-geral";
const std::string instalacao = "tovra-app-servico-instalação";

using Instalacao = servico_empresa;

TEST_F(Instalacao, RefusalsStoreNothing) {
  struct caso {
    const char* nome;
    std::function<void(servico::requisicao::instalacao&)> muda;
    std::vector<item> topo;  // the newest items, newest first
    std::string linha;
  };
  const auto valido = certs::make();
  const caso casos[] = {
      {"UF vazia", [](auto& r) { r.uf.clear(); }, {{geral, 8}}, "UF da empresa 11222333000181 não possui valor"},
      {"senha errada",
       [](auto& r) { r.senha_certificado = QStringLiteral("errada"); },
       {{autenticador, 3}},
       "Erro ao carregar certificado da empresa 11222333000181"},
      {"não é PKCS#12",
       [](auto& r) {
         r.certificado = {1, 2, 3};
       },
       {{autenticador, 3}},
       "Erro ao carregar certificado da empresa 11222333000181"},
      {"outra raiz de CNPJ",
       [](auto& r) {
         const auto c = certs::make({.cnpj = "99888777000166", .not_after_seconds = -3600});
         r.certificado.assign(c.pkcs12.begin(), c.pkcs12.end());
       },
       {{autenticador, 6}},
       "O certificado da empresa 11222333000181 está inválido"},
      {"sem CNPJ do titular",
       [](auto& r) {
         const auto c = certs::make({.cnpj = ""});
         r.certificado.assign(c.pkcs12.begin(), c.pkcs12.end());
       },
       {{autenticador, 5}},
       "O certificado da empresa 11222333000181 está inválido"},
      {"vencido",
       [](auto& r) {
         const auto c = certs::make({.not_before_seconds = -3 * 86400, .not_after_seconds = -60});
         r.certificado.assign(c.pkcs12.begin(), c.pkcs12.end());
       },
       {{autenticador, 2}},
       "O certificado da empresa 11222333000181 está vencido."},
      {"ainda não válido",
       [](auto& r) {
         const auto c = certs::make({.not_before_seconds = 86400, .not_after_seconds = 3 * 86400});
         r.certificado.assign(c.pkcs12.begin(), c.pkcs12.end());
       },
       {{autenticador, 2}},
       "O certificado da empresa 11222333000181 está vencido."},
      // The certificate row cannot be written (no key for its password): the
      // group and the company written before it are rolled back.
      {"certificado não gravado",
       [](auto&) { certificados::remover_chave(); },
       {{"tovra-repository-senha-certificado", 1}},
       "Falha ao salvar o certificado da empresa 11222333000181 no banco de dados"},
  };
  for (const auto& c : casos) {
    SetUp();
    auto r = requisicao_valida(valido);
    c.muda(r);
    const auto antes = contagens();
    stack local;
    servico::instalacao(r, local);
    const auto obtidos = itens(local);
    ASSERT_GE(obtidos.size(), c.topo.size()) << c.nome;
    EXPECT_EQ(std::vector<item>(obtidos.begin(), obtidos.begin() + c.topo.size()), c.topo) << c.nome;
    EXPECT_EQ(contagens(), antes) << c.nome;
    EXPECT_EQ(contagens(), (std::vector<int>{0, 0, 0, 0})) << c.nome;
    const auto l = linhas(c.linha);
    ASSERT_EQ(l.size(), 1u) << c.nome;
    EXPECT_EQ(campo(l[0], "cnpj"), "11222333000181") << c.nome;
    EXPECT_TRUE(linhas("A empresa 11222333000181(EMPRESA TESTE LTDA) foi cadastrada").empty()) << c.nome;
  }

  // A wrong password leaves the library's items under code 3.
  SetUp();
  auto r = requisicao_valida(valido);
  r.senha_certificado = QStringLiteral("errada");
  servico::instalacao(r, s);
  EXPECT_GT(itens(s).size(), 1u);

  // An empty UF is named in the arguments.
  s.reset();
  r = requisicao_valida(valido);
  r.uf.clear();
  servico::instalacao(r, s);
  ASSERT_EQ(s.get_argument_range().size(), 2u);
  std::map<std::string, std::string> args;
  for (const auto& a : s.get_argument_range()) args[std::string(a.get_name())] = std::string(a.get_value());
  EXPECT_EQ(args["nome_argumento"], "uf");
  EXPECT_EQ(args["descricao_argumento"], "UF da empresa a ser cadastrada");
}

TEST_F(Instalacao, RegisteredCompanyReadsBack) {
  const auto c = certs::make({.legacy = false});
  auto r = requisicao_valida(c);
  r.token.clear();
  servico::instalacao(r, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(contagens(), (std::vector<int>{1, 1, 1, 1}));

  EXPECT_EQ(consulta("SELECT modo_emissao FROM configuracao").toInt(), 1);
  EXPECT_EQ(consulta("SELECT ambiente FROM configuracao").toInt(), 2);
  EXPECT_EQ(consulta("SELECT versao_documento FROM configuracao").toInt(), 2);
  EXPECT_EQ(consulta("SELECT fuso_horario FROM configuracao").toInt(), -10800);
  EXPECT_EQ(consulta("SELECT CONCAT(cnpj, '|', razao_social, '|', uf, '|', email) FROM empresa").toString(),
            QStringLiteral("11222333000181|EMPRESA TESTE LTDA|SP|"));
  // An empty token is stored as present, not NULL.
  EXPECT_EQ(consulta("SELECT CONCAT(codigo, '|', nome, '|', token) FROM grupo").toString(),
            QStringLiteral("7|grupo sete|"));
  // The password is stored protected; read back in clear with the same file.
  EXPECT_NE(consulta("SELECT senha FROM certificado").toString(), QStringLiteral("1234"));
  {
    TOVRA::Sql::Database db;
    stack local;
    ASSERT_TRUE(db.open(sql_url(*principal), local));
    const auto e = repository::entity::empresa::obter_por_cnpj(db, cnpj_teste, local);
    ASSERT_TRUE(e);
    const auto cert = repository::entity::certificado::obter_por_empresa(db, *e, local);
    ASSERT_TRUE(cert) << local.get_message();
    EXPECT_EQ(cert->get_senha(), "1234");
    EXPECT_TRUE(cert->get_dados_pkcs12() == c.pkcs12);
  }
  const auto l = linhas("A empresa 11222333000181(EMPRESA TESTE LTDA) foi cadastrada");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(campo(l[0], "cnpj"), "11222333000181");

  // The same CNPJ again: refused before anything else is looked at.
  s.reset();
  auto repetida = requisicao_valida(c);
  repetida.uf.clear();
  servico::instalacao(repetida, s);
  EXPECT_EQ(itens(s), (std::vector<item>{{instalacao, 1}}));
  EXPECT_EQ(linhas("Empresa 11222333000181 já cadastrada no servidor").size(), 1u);
  EXPECT_EQ(contagens(), (std::vector<int>{1, 1, 1, 1}));

  // Another branch of the same root joins the existing group unchanged, with an e-mail.
  s.reset();
  const auto filial = certs::make({.cnpj = "11222333000262"});
  auto outra = requisicao_valida(filial);
  outra.cnpj = velk::erp::v10::cnpj::from_string("11222333000262").value();
  outra.nome_grupo = QStringLiteral("outro nome");
  outra.token = QStringLiteral("outro token");
  outra.email = QStringLiteral("fiscal@example.com");
  servico::instalacao(outra, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(contagens(), (std::vector<int>{1, 2, 2, 2}));
  EXPECT_EQ(consulta("SELECT CONCAT(nome, '|', token) FROM grupo").toString(), QStringLiteral("grupo sete|"));
  EXPECT_EQ(consulta("SELECT email FROM empresa WHERE cnpj = '11222333000262'").toString(),
            QStringLiteral("fiscal@example.com"));
}

// A registration whose transaction the database rolls back for a conflict,
// as a cluster does when another node's registration of the company was
// ordered first, runs again from its start and answers what is stored. The
// conflict here is a deadlock: another session holds the company's rows,
// which the registration waits for, and then waits for the group row the
// registration inserted; the registration, lighter than a session of many
// rows, is the one rolled back.
TEST_F(Instalacao, ARegistrationRolledBackByAConflictAnswersWhatIsStored) {
  const auto c = certs::make({.legacy = false});
  auto outra = principal->connect();
  execute(outra.get(), "START TRANSACTION");
  for (int codigo = 100; codigo < 120; ++codigo)
    execute(outra.get(), "INSERT INTO grupo (codigo, nome, token) VALUES (" + std::to_string(codigo) + ", 'g', '')");
  // Ids read first: an INSERT ... SELECT would lock the gaps beside the rows it reads.
  const std::string grupo = query_value(outra.get(), "SELECT id FROM grupo WHERE codigo = 100");
  execute(outra.get(), "INSERT INTO empresa (idgrupo, cnpj, razao_social, uf, email) VALUES (" + grupo +
                           ", '11222333000181', 'OUTRA LTDA', 'SP', '')");
  execute(outra.get(),
          "INSERT INTO configuracao (idempresa, modo_emissao, versao_documento, fuso_horario, ambiente) VALUES (" +
              query_value(outra.get(), "SELECT LAST_INSERT_ID()") + ", 1, 2, -10800, 2)");
  stack resultado;
  std::thread cadastro([&] { servico::instalacao(requisicao_valida(c), resultado); });
  auto observador = principal->connect();
  bool esperando = false;
  for (int i = 0; i < 2000 && !esperando; ++i) {
    esperando = statement_running(observador.get(), "INSERT INTO empresa", principal->name());
    if (!esperando) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(esperando) << "the registration never waited for the company's row";
  // Waits for the registration's group 7: the deadlock.
  if (esperando && mysql_query(outra.get(), "INSERT INTO grupo (codigo, nome, token) VALUES (7, 'g', '')") != 0)
    ADD_FAILURE() << "the other session was rolled back: " << mysql_error(outra.get());
  execute(outra.get(), "COMMIT");
  cadastro.join();
  EXPECT_EQ(itens(resultado), (std::vector<item>{{instalacao, 1}})) << resultado.get_message();
  EXPECT_EQ(contagens(), (std::vector<int>{esperando ? 21 : 20, 1, 1, 0}));
}

using Configuracoes = servico_empresa;

TEST_F(Configuracoes, LayoutVersionTransitions) {
  struct caso {
    versao antiga;
    versao pedida;
    int codigo;  // stored afterwards
    bool sucesso;
    bool aviso;
  };
  const caso casos[] = {
      {versao::v3_10, versao::v3_10, 1, false, false},
      {versao::v3_10, versao::v4_00, 2, true, false},
      {versao::v4_00, versao::v3_10, 2, false, true},
      {versao::v4_00, versao::v4_00, 2, false, false},
  };
  const auto c = certs::make();
  for (const auto& k : casos) {
    SetUp();
    registrar(c);
    auto admin = principal->connect();
    execute(admin.get(), "UPDATE configuracao SET versao_documento = " +
                             std::to_string(k.antiga == versao::v3_10 ? 1 : 2) + ", fuso_horario = 1");
    velk::log::v6::capturing::clear();
    stack local;
    servico::alterar_configuracoes_gerais({cnpj_teste, k.pedida, -7200}, local);
    const std::string nome =
        std::to_string(static_cast<int>(k.antiga)) + "->" + std::to_string(static_cast<int>(k.pedida));
    EXPECT_FALSE(local.failed()) << nome << local.get_message();
    EXPECT_EQ(consulta("SELECT versao_documento FROM configuracao").toInt(), k.codigo) << nome;
    EXPECT_EQ(consulta("SELECT fuso_horario FROM configuracao").toInt(), -7200) << nome;
    const auto sucesso = linhas("A versão do layout da NFe da empresa 11222333000181 foi alterada de 3.10 para 4.00");
    EXPECT_EQ(sucesso.size(), k.sucesso ? 1u : 0u) << nome;
    const auto aviso = linhas("Não é possível alterar a versão do layout de 4.00 para 3.10 da empresa 11222333000181");
    EXPECT_EQ(aviso.size(), k.aviso ? 1u : 0u) << nome;
    if (k.aviso) {
      EXPECT_EQ(aviso[0].log_level, velk::log::v6::level::warning);
      EXPECT_EQ(campo(aviso[0], "cnpj"), "11222333000181");
    }
    EXPECT_EQ(velk::log::v6::capturing::get_records().size(), (k.sucesso || k.aviso) ? 1u : 0u) << nome;
  }

  // A layout without a text or a stored code: nothing is saved, not even the offset.
  stack local;
  servico::alterar_configuracoes_gerais({cnpj_teste, static_cast<versao>(2), 99}, local);
  const auto obtidos = itens(local);
  ASSERT_EQ(obtidos.size(), 2u);
  EXPECT_EQ(obtidos[0], (item{geral, 12}));
  EXPECT_EQ(obtidos[1].first, "velk-core-converter");
  EXPECT_EQ(consulta("SELECT fuso_horario FROM configuracao").toInt(), -7200);
  EXPECT_EQ(linhas("Novo valor da versão está inválido").size(), 1u);
}

TEST_F(Configuracoes, InformationModeAndEnvironment) {
  registrar(certs::make());
  auto admin = principal->connect();
  execute(admin.get(), "UPDATE empresa SET email = 'antigo@example.com'");

  // A UF that is not a state keeps the stored one; the rest is saved.
  servico::alterar_informacoes_empresa(
      {cnpj_teste, QStringLiteral("novo@example.com"), QStringLiteral("NOVA RAZAO"), QStringLiteral("XX")}, s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(consulta("SELECT CONCAT(razao_social, '|', uf, '|', email) FROM empresa").toString(),
            QStringLiteral("NOVA RAZAO|SP|novo@example.com"));
  const auto aviso = linhas("UF com valor inválido, mantendo valor anterior");
  ASSERT_EQ(aviso.size(), 1u);
  EXPECT_EQ(campo(aviso[0], "uf"), "XX");
  EXPECT_EQ(campo(aviso[0], "cnpj"), "11222333000181");
  EXPECT_EQ(linhas("Informações da empresa 11222333000181 foram alteradas com sucesso").size(), 1u);

  servico::alterar_informacoes_empresa({cnpj_teste, QString(), QStringLiteral("R"), QStringLiteral("RJ")}, s);
  servico::alterar_informacoes_empresa({cnpj_teste, QString(), QStringLiteral("R"), {}}, s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(consulta("SELECT CONCAT(uf, '|', email) FROM empresa").toString(), QStringLiteral("RJ|"));

  // Emission modes and their stored codes; the off-line mode is refused.
  struct modo {
    tipo_emissao valor;
    int codigo;
  };
  for (const auto& m : {modo{tipo_emissao::contingencia_fs_ia, 5}, modo{tipo_emissao::contingencia_svc_an, 6},
                        modo{tipo_emissao::contingencia_svc_rs, 7}, modo{tipo_emissao::normal, 1}}) {
    stack local;
    servico::alterar_modo_emissao({cnpj_teste, m.valor}, local);
    EXPECT_FALSE(local.failed()) << local.get_message();
    EXPECT_EQ(consulta("SELECT modo_emissao FROM configuracao").toInt(), m.codigo);
  }
  stack offline;
  servico::alterar_modo_emissao({cnpj_teste, tipo_emissao::contingencia_offline}, offline);
  EXPECT_EQ(itens(offline), (std::vector<item>{{geral, 8}}));
  EXPECT_EQ(consulta("SELECT modo_emissao FROM configuracao").toInt(), 1);

  // Environments: production is 1; a value outside the two saves nothing new.
  servico::mudar_ambiente({cnpj_teste, ambiente::producao}, s);
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(consulta("SELECT ambiente FROM configuracao").toInt(), 1);
  velk::log::v6::capturing::clear();
  servico::mudar_ambiente({cnpj_teste, static_cast<ambiente>(5)}, s);
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(consulta("SELECT ambiente FROM configuracao").toInt(), 1);
  const auto registros = velk::log::v6::capturing::get_records();
  ASSERT_EQ(registros.size(), 1u);
  EXPECT_EQ(registros[0].message.rfind("Ambiente da empresa 11222333000181 alterado para ", 0), 0u);
  EXPECT_EQ(registros[0].message,
            "Ambiente da empresa 11222333000181 alterado para " + campo(registros[0], "ambiente"));

  // A failed save leaves the rows as they were.
  stack longa;
  servico::alterar_informacoes_empresa({cnpj_teste, QString(), QString(61, QChar('A')), {}}, longa);
  EXPECT_TRUE(longa.failed());
  EXPECT_EQ(consulta("SELECT razao_social FROM empresa").toString(), QStringLiteral("R"));
  EXPECT_EQ(linhas("Falha ao salvar a empresa 11222333000181 no bando de dados").size(), 1u);
}

TEST_F(Configuracoes, UnregisteredCompany) {
  struct caso {
    const char* linha;
    std::function<void(stack&)> chama;
  };
  const caso casos[] = {
      {"Empresa 11222333000181 não possui cadastro no servidor.",
       [](stack& st) {
         servico::alterar_configuracoes_gerais({cnpj_teste, versao::v4_00, 0}, st);
       }},
      {"Empresa 11222333000181 não possui cadastro.",
       [](stack& st) {
         servico::alterar_informacoes_empresa({cnpj_teste, QString(), QString(), {}}, st);
       }},
      {"Empresa 11222333000181 não cadastrada no servidor",
       [](stack& st) {
         servico::alterar_modo_emissao({cnpj_teste, tipo_emissao::normal}, st);
       }},
      {"A empresa 11222333000181 não está cadastrada no servidor",
       [](stack& st) {
         servico::mudar_ambiente({cnpj_teste, ambiente::producao}, st);
       }},
      {"A empresa 11222333000181 não possui cadastro no servidor",
       [](stack& st) {
         servico::atualizar_certificado({cnpj_teste, QStringLiteral("1234"), {}}, st);
       }},
      {"Empresa 11222333000181 não cadastrada no servidor.",
       [](stack& st) { servico::consultar_vencimento_certificado(cnpj_teste, st); }},
      {"A empresa 11222333000181 não está cadastrada no servidor",
       [](stack& st) { EXPECT_EQ(static_cast<int>(servico::obter_versao_layout(cnpj_teste, st)), 0); }},
  };
  for (const auto& c : casos) {
    velk::log::v6::capturing::clear();
    stack local;
    c.chama(local);
    EXPECT_EQ(itens(local), (std::vector<item>{{geral, 1}})) << c.linha;
    ASSERT_EQ(local.get_argument_range().size(), 1u);
    EXPECT_EQ(local.get_argument_range()[0].get_value(), "11222333000181");
    const auto l = linhas(c.linha);
    ASSERT_EQ(l.size(), 1u) << c.linha;
    EXPECT_EQ(campo(l[0], "cnpj"), "11222333000181") << c.linha;
  }
  EXPECT_EQ(contagens(), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace tovra::test
