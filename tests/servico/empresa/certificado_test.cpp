#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configuracoes.h"
#include "db/connections.h"
#include "fixture.h"
#include "repository/authentication_manager.h"
#include "repository/entity/empresa.h"
#include "servico/empresa/empresa.h"
#include "repository/entity/certificado.h"
#include "velk/log/capturing.h"

namespace tovra::test {
namespace {

namespace servico = app::servico;
namespace certs = certificates;
using item = std::pair<std::string, int>;
using velk::core::v6::result::stack;

class Certificado : public servico_empresa {
 protected:
  repository::entity::empresa empresa() {
    TOVRA::Sql::Error erro;
    auto& db = app::database::obter_conexao_principal(erro);
    stack local;
    return repository::entity::empresa::obter_por_cnpj(db, cnpj_teste, local).value();
  }
  static servico::requisicao::atualizar_certificado pedido(const certs::certificate& c, const char* senha = "1234") {
    servico::requisicao::atualizar_certificado r;
    r.cnpj = cnpj_teste;
    r.senha = QString::fromUtf8(senha);
    r.certificado.assign(c.pkcs12.begin(), c.pkcs12.end());
    return r;
  }
  static std::string titular(const std::shared_ptr<app::authenticator>& a) {
    return a->get_pkcs12().get_certificate().get_subject();
  }
};

TEST_F(Certificado, ReplacementEvictsTheCachedHolder) {
  registrar(certs::make({.common_name = "ANTIGO:11222333000181"}));
  auto& cache = app::authentication_manager::instance();
  const auto antigo = cache.obter(empresa(), s);
  ASSERT_TRUE(antigo) << s.get_message();
  EXPECT_NE(titular(antigo).find("ANTIGO"), std::string::npos);

  // Another branch of the same root, with a password of any characters.
  const char* senha = "n\"o'v\\a ç";
  const auto novo = certs::make({.cnpj = "11222333000262", .password = senha, .common_name = "NOVO:11222333000262"});
  servico::atualizar_certificado(pedido(novo, senha), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(linhas("Certificado da empresa 11222333000181 foi atualizado com sucesso").size(), 1u);
  EXPECT_EQ(consulta("SELECT COUNT(*) FROM certificado").toInt(), 1);

  // The next user of the company's certificate gets the new one; a holder
  // already handed out keeps the old.
  const auto seguinte = cache.obter(empresa(), s);
  ASSERT_TRUE(seguinte) << s.get_message();
  EXPECT_NE(seguinte, antigo);
  EXPECT_NE(titular(seguinte).find("NOVO"), std::string::npos);
  EXPECT_NE(titular(antigo).find("ANTIGO"), std::string::npos);

  // The same file and password again: rewritten, the cache entry dropped again.
  servico::atualizar_certificado(pedido(novo, senha), s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_NE(cache.obter(empresa(), s), seguinte);
}

TEST_F(Certificado, ReplacementRefusalsChangeNothing) {
  const auto original = certs::make();
  registrar(original);
  const QString dados = consulta("SELECT MD5(dados_pkcs12) FROM certificado").toString();
  struct caso {
    const char* nome;
    certs::certificate certificado;
    const char* senha;
    item topo;
    std::string linha;
  };
  const caso casos[] = {
      {"senha errada",
       certs::make(),
       "errada",
       {autenticador, 3},
       "Erro ao carregar certificado da empresa 11222333000181"},
      {"outra empresa, também vencida",
       certs::make({.cnpj = "99888777000166", .not_after_seconds = -60}),
       "1234",
       {autenticador, 6},
       "O certificado da empresa 11222333000181 está inválido"},
      {"ainda não válido",
       certs::make({.not_before_seconds = 86400, .not_after_seconds = 2 * 86400}),
       "1234",
       {autenticador, 2},
       "O novo certificado está vencido"},
      {"vencido",
       certs::make({.not_before_seconds = -2 * 86400, .not_after_seconds = -60}),
       "1234",
       {autenticador, 2},
       "O novo certificado está vencido"},
  };
  for (const auto& c : casos) {
    velk::log::v6::capturing::clear();
    stack local;
    servico::atualizar_certificado(pedido(c.certificado, c.senha), local);
    ASSERT_TRUE(local.failed()) << c.nome;
    EXPECT_EQ(itens(local).front(), c.topo) << c.nome;
    EXPECT_EQ(linhas(c.linha).size(), 1u) << c.nome;
    EXPECT_EQ(consulta("SELECT MD5(dados_pkcs12) FROM certificado").toString(), dados) << c.nome;
  }

  // A company without a certificate row: none is created.
  auto admin = principal->connect();
  execute(admin.get(), "DELETE FROM certificado");
  stack local;
  servico::atualizar_certificado(pedido(certs::make()), local);
  EXPECT_EQ(itens(local), (std::vector<item>{{autenticador, 1}}));
  EXPECT_EQ(linhas("Certificado da empresa 11222333000181 não encontrado").size(), 1u);
  EXPECT_EQ(consulta("SELECT COUNT(*) FROM certificado").toInt(), 0);
}

TEST_F(Certificado, ExpiryDate) {
  // Only the day of the not-after counts, and an expired certificate still has one.
  const auto valido = certs::make({.not_after_seconds = 400 * 86400});
  registrar(valido);
  const QDate esperado = QDate::currentDate().addDays(400);
  const QDate data = servico::consultar_vencimento_certificado(cnpj_teste, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_LE(std::abs(data.daysTo(esperado)), 1) << data.toString().toStdString();
  EXPECT_EQ(linhas("Consulta de vencimento do certificado da empresa 11222333000181 finalizada com sucesso").size(),
            1u);

  const auto vencido = certs::make({.not_before_seconds = -30 * 86400, .not_after_seconds = -10 * 86400});
  auto admin = principal->connect();
  {
    TOVRA::Sql::Error erro;
    auto& db = app::database::obter_conexao_principal(erro);
    auto linha = repository::entity::certificado::obter_por_empresa(db, empresa(), s).value();
    linha.set_dados_pkcs12(vencido.pkcs12);
    ASSERT_TRUE(linha.salvar(db, s));
  }
  const QDate passada = servico::consultar_vencimento_certificado(cnpj_teste, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_LE(std::abs(passada.daysTo(QDate::currentDate().addDays(-10))), 1);

  // A stored password that no longer opens the file: only the library's items.
  {
    TOVRA::Sql::Error erro;
    auto& db = app::database::obter_conexao_principal(erro);
    auto linha = repository::entity::certificado::obter_por_empresa(db, empresa(), s).value();
    linha.set_senha("outra");
    ASSERT_TRUE(linha.salvar(db, s));
  }
  EXPECT_TRUE(servico::consultar_vencimento_certificado(cnpj_teste, s).isNull());
  ASSERT_TRUE(s.failed());
  for (const auto& [categoria, codigo] : itens(s)) EXPECT_NE(categoria, autenticador) << codigo;
  EXPECT_EQ(linhas("Falha ao processar certificado da empresa 11222333000181").size(), 1u);

  s.reset();
  execute(admin.get(), "DELETE FROM certificado");
  EXPECT_TRUE(servico::consultar_vencimento_certificado(cnpj_teste, s).isNull());
  EXPECT_EQ(itens(s), (std::vector<item>{{autenticador, 1}}));
}

TEST_F(Certificado, RetrievalOnlyWhenEnabled) {
  const char* senha = "segredo-da-empresa";
  const auto c = certs::make({.password = senha});
  auto r = requisicao_valida(c);
  r.senha_certificado = QString::fromUtf8(senha);
  servico::instalacao(r, s);
  ASSERT_FALSE(s.failed()) << s.get_message();

  // Off by default: refused, nothing handed out.
  app::definir_obter_certificado_habilitado(false);
  auto recusado = servico::obter_certificado(cnpj_teste, s);
  EXPECT_EQ(itens(s), (std::vector<item>{{"tovra-app-servico-obtercertificado", 1}}));
  EXPECT_TRUE(recusado.dados_pkcs12.empty());
  EXPECT_TRUE(recusado.senha.empty());

  s.reset();
  app::definir_obter_certificado_habilitado(true);
  const auto entregue = servico::obter_certificado(cnpj_teste, s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  EXPECT_TRUE(entregue.dados_pkcs12 == c.pkcs12);
  EXPECT_EQ(entregue.senha, senha);
  const auto l = linhas("Serviço concluído com sucesso");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(campo(l[0], "cnpj"), "11222333000181");
  // No line of the operation carries the password.
  for (const auto& registro : velk::log::v6::capturing::get_records()) {
    EXPECT_EQ(registro.message.find(senha), std::string::npos) << registro.message;
    for (const auto& f : registro.fields) EXPECT_EQ(f.value.find(senha), std::string::npos) << f.name;
  }

  auto admin = principal->connect();
  execute(admin.get(), "DELETE FROM certificado");
  const auto sem = servico::obter_certificado(cnpj_teste, s);
  EXPECT_EQ(itens(s), (std::vector<item>{{"tovra-app-servico-geral", 19}}));
  EXPECT_TRUE(sem.dados_pkcs12.empty());
  app::definir_obter_certificado_habilitado(false);
}

}  // namespace
}  // namespace tovra::test
