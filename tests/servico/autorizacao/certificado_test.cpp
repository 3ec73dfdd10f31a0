// A company certificate the tax authority would refuse stops the company's
// services; one the server cannot open only fails the request.
#include "comum.h"
#include "repository/authentication_manager.h"
#include "repository/entity/certificado.h"
#include "support/certificates.h"

namespace tovra::test::autorizacao {
namespace {

class certificado : public base {
 protected:
  static void guardar(const certificates::options& opcoes, const std::string& senha) {
    TOVRA::Sql::Error erro;
    auto& db = tovra::app::database::obter_conexao_principal(erro);
    tovra::repository::entity::certificado linha(mundo::obter().empresa());
    linha.set_senha(senha);
    linha.set_dados_pkcs12(certificates::make(opcoes).pkcs12);
    stack s;
    ASSERT_TRUE(linha.salvar(db, s)) << s.get_message();
    tovra::app::authentication_manager::instance().remover(mundo::obter().empresa());
  }
  void TearDown() override {
    guardar({}, "1234");
    mundo::obter().executar("DELETE FROM standby");
    base::TearDown();
  }
};

TEST_F(certificado, invalid_certificate_puts_every_service_in_standby) {
  struct caso {
    const char* nome;
    certificates::options opcoes;
    std::string senha;
    std::vector<std::pair<std::string, int>> pilha;  // left by the certificate store
    bool standby;
  };
  certificates::options vencido;
  vencido.not_before_seconds = -2 * 86400;
  vencido.not_after_seconds = -86400;
  certificates::options outra_empresa;
  outra_empresa.cnpj = "99888777000100";
  outra_empresa.common_name = "OUTRA EMPRESA:99888777000100";
  const std::string autenticador = "tovra-app-authenticator";
  const caso casos[] = {
      {"vencido", vencido, "1234", {{autenticador, 2}}, true},
      {"de outro CNPJ", outra_empresa, "1234", {{autenticador, 6}}, true},
      {"senha errada", {}, "errada", {{autenticador, 3}, {autenticador, 4}}, false},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    mundo::obter().executar("DELETE FROM standby");
    guardar(k.opcoes, k.senha);
    nfe::opcoes o;
    o.numero = proximo_numero();
    stack s;
    servico::autorizar_xml(pedido_xml(o), s);
    EXPECT_EQ(itens(s), k.pilha);
    EXPECT_FALSE(linha(nfe::chave(o).to_string()).has_value());
    EXPECT_EQ(mundo::obter().consultar(QStringLiteral("SELECT COUNT(*) FROM standby WHERE data_fim > NOW()")).toInt(),
              k.standby ? 7 : 0);

    o.numero = proximo_numero();
    stack de_novo;
    servico::autorizar_xml(pedido_xml(o), de_novo);
    auto esperada = k.pilha;
    if (k.standby) esperada.insert(esperada.begin(), {"tovra-app-servico-geral", 4});
    EXPECT_EQ(itens(de_novo), esperada);
  }
}

}  // namespace
}  // namespace tovra::test::autorizacao
