// Which authority an exchange about an existing document goes to: the one of
// the state in its key, whatever the company's state is now.
#include "configuration/informacoes_adicionais.h"
#include "configuration/type/contingencia.h"
#include "configuration/type/uf.h"
#include "configuration/type/web_server.h"
#include "configuration/web_service_info.h"
#include "receita.h"

namespace tovra::test::consulta {
namespace {

// The world's states with AM beside SP, each authorising its own documents.
constexpr const char* ufs_com_am = R"({"version": 1, "kind": "tovra_uf", "ufs": [
  {"codigo_ibge": 35,
   "autorizadores": [{"nome": "SP", "modelos": [55, 65], "ambientes": ["homologacao", "producao"],
     "servicos_tovra": ["autorizacao", "cancelamento", "consulta", "consulta_recibo", "carta_correcao", "inutilizacao", "insucesso", "ator_interessado", "evento_ibs_cbs"]}]},
  {"codigo_ibge": 13,
   "autorizadores": [{"nome": "AM", "modelos": [55, 65], "ambientes": ["homologacao", "producao"],
     "servicos_tovra": ["autorizacao", "cancelamento", "consulta", "consulta_recibo", "carta_correcao", "inutilizacao", "insucesso", "ator_interessado", "evento_ibs_cbs"]}]}
]})";

// A company whose state was corrected from SP to AM after it issued an SP
// document; AM's authority has addresses of its own at the double.
class rota : public base {
 protected:
  void SetUp() override {
    base::SetUp();
    definir_ufs(ufs_com_am);
    auto w =
        configuration::type::web_server::montar(velk::core::v6::byte_array(m.sefaz().web_server_json("AM", "/AM")));
    ASSERT_TRUE(w.has_value());
    auto c = configuration::type::contingencia::montar(
        velk::core::v6::byte_array(std::string(R"({"version": 1, "kind": "tovra_contingencia"})")));
    ASSERT_TRUE(c.has_value());
    app::web_service_info::carregar_tabela(app::web_service_info::obter_tabela(), w.value(), c.value());
  }
  void TearDown() override {
    m.executar("UPDATE empresa SET uf = 'SP' WHERE cnpj = '" + m.cnpj.to_string() + "'");
    definir_ufs(mundo::ufs_json());
    base::TearDown();
  }
  static void definir_ufs(const char* json) {
    auto u = configuration::type::uf::montar(velk::core::v6::byte_array(std::string(json)));
    ASSERT_TRUE(u.has_value());
    app::informacoes_adicionais::definir_ufs(u.value());
  }
  // The addresses' prefixes the double saw the service's requests of the key come to.
  static std::vector<std::string> prefixos(sefaz::servico s, const erfb::chave_acesso& k) {
    std::vector<std::string> vistos;
    for (const auto& q : mundo::obter().sefaz().requisicoes())
      if (q.servico == s && q.conteudo.find(texto(k)) != std::string::npos) vistos.push_back(q.prefixo);
    return vistos;
  }
};

TEST_F(rota, documento_de_sp_em_duvida_de_empresa_movida_para_am_e_resolvido_e_cancelado_em_sp) {
  const auto k = autorizar_sem_resposta(proximo_numero());
  ASSERT_TRUE(m.sefaz().protocolo_autorizacao(texto(k)).has_value());
  m.executar("UPDATE empresa SET uf = 'AM' WHERE cnpj = '" + m.cnpj.to_string() + "'");

  stack s;
  const auto resolvido = servico::resolver_documento_eletronico({k, m.cnpj}, s);
  ASSERT_FALSE(s.failed()) << s.get_message();
  EXPECT_EQ(resolvido.codigo_status, 100);
  EXPECT_EQ(prefixos(sefaz::servico::consulta, k), std::vector<std::string>{""});
  const auto depois = linha(k);
  ASSERT_TRUE(depois.has_value());
  EXPECT_EQ(depois->get_situacao(), situacao::autorizado);

  stack sc;
  const auto cancelado = servico::cancelar({k, "Cancelamento por erro de digitacao", m.cnpj, {}}, sc);
  ASSERT_FALSE(sc.failed()) << sc.get_message();
  EXPECT_EQ(cancelado.codigo_status, 135);
  EXPECT_TRUE(m.sefaz().cancelada(texto(k)));
  EXPECT_EQ(prefixos(sefaz::servico::evento, k), std::vector<std::string>{""});
}

// An SP document sent after the company was moved (one registered before,
// or issued in contingency): its batch goes to SP and its receipt is asked
// of SP, the state the batch was sent to, until the authorisation is in; a
// state on record that is no state at all changes nothing either.
TEST_F(rota, lote_assincrono_de_empresa_movida_e_consultado_no_estado_do_envio) {
  for (const char* uf : {"AM", "XX"}) {
    SCOPED_TRACE(uf);
    nfe::opcoes o;
    o.numero = proximo_numero();
    const auto k = nfe::chave(o);
    regra(sefaz::servico::autorizacao, k, tipo::assincrono, 1);
    m.executar("UPDATE empresa SET uf = '" + std::string(uf) + "' WHERE cnpj = '" + m.cnpj.to_string() + "'");
    const std::size_t antes = m.sefaz().requisicoes().size();

    servico::requisicao::autorizar_xml r;
    r.chave = k;
    r.cnpj = m.cnpj;
    r.xml = velk::xml::v6::document(nfe::documento(o));
    stack s;
    const auto resposta = servico::autorizar_xml(r, s);

    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(resposta.codigo_status, 100);
    ASSERT_TRUE(resposta.protocolo.has_value());
    EXPECT_EQ(m.sefaz().protocolo_autorizacao(texto(k)), std::to_string(*resposta.protocolo));
    const auto depois = linha(k);
    ASSERT_TRUE(depois.has_value());
    EXPECT_EQ(depois->get_situacao(), situacao::autorizado);
    // 103 for the batch, 105 and then 104 for its receipt, all at SP.
    std::vector<std::pair<sefaz::servico, std::string>> vistos;
    const auto todos = m.sefaz().requisicoes();
    for (std::size_t i = antes; i < todos.size(); ++i) vistos.emplace_back(todos[i].servico, todos[i].prefixo);
    const std::vector<std::pair<sefaz::servico, std::string>> esperados = {{sefaz::servico::autorizacao, ""},
                                                                           {sefaz::servico::ret_autorizacao, ""},
                                                                           {sefaz::servico::ret_autorizacao, ""}};
    EXPECT_EQ(vistos, esperados);
  }
}

}  // namespace
}  // namespace tovra::test::consulta
