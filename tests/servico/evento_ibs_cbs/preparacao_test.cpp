// The frame's checks before anything is sent, run against the seven
// operations: each refusal leaves its one item, writes its line on the
// operation's own log category and stores nothing; a stored row without a
// protocol is taken up again.
#include <gtest/gtest.h>

#include <string>

#include "operacoes.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::ibs_cbs {
namespace {

class preparacao_ibs_cbs : public testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    velk::core::v6::result::stack s;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, true, s);
    velk::log::v6::capturing::clear();
  }
  void TearDown() override {
    velk::core::v6::result::stack s;
    velk::log::v6::set_backend(velk::log::v6::backend::capturing, false, s);
  }

  const operacao& op() const { return operacoes()[GetParam()]; }
  std::string categoria() const {
    std::string nome = op().nome;
    std::erase(nome, '_');
    return "tovra.servico." + nome;
  }
  // The messages of the error lines, each checked to be on the operation's category.
  std::vector<std::string> erros() const {
    std::vector<std::string> saida;
    for (const auto& r : velk::log::v6::capturing::get_records()) {
      if (r.log_level != velk::log::v6::level::error) continue;
      if (r.category_name.rfind("tovra.servico.", 0) != 0) continue;
      EXPECT_EQ(r.category_name, categoria()) << r.message;
      saida.push_back(r.message);
    }
    return saida;
  }
  void preparar_alvo(const chave_acesso& chave, std::uint8_t seq) const {
    if (op().cancelamento) gravar_evento(op().tabela, chave, seq, "135260000000001");
  }
};

TEST_P(preparacao_ibs_cbs, empresa_sem_cadastro) {
  mundo::obter();
  std::string d = "3524059988877700016655001100000001100000123";
  d += std::to_string(chave_acesso::calcular_digito(d));
  const auto chave = chave_acesso::from_string(d).value();
  resultado_ibs_cbs r = op().executar(chave, 1);
  ASSERT_TRUE(r.pilha.failed());
  EXPECT_EQ(r.pilha.size(), 1u);
  EXPECT_STREQ(r.pilha.get_category().name(), "tovra-app-servico-geral");
  EXPECT_EQ(r.pilha.get_value(), 1);
  EXPECT_EQ(r.resposta.codigo_status, 0);
  const auto linhas = erros();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0], "A empresa 99888777000166 não possui cadastro no servidor");
}

TEST_P(preparacao_ibs_cbs, empresa_em_standby_antes_do_documento) {
  auto& m = mundo::obter();
  // No document is stored: the company's standby is told first.
  const auto chave = m.nova_chave();
  const std::string id = std::to_string(m.empresa().get_id());
  m.executar("INSERT INTO standby (idempresa, servico, data_inicio, data_fim) VALUES (" + id +
             ", 5, NOW() - INTERVAL 1 HOUR, NOW() + INTERVAL 1 HOUR)");
  resultado_ibs_cbs r = op().executar(chave, 1);
  m.executar("DELETE FROM standby WHERE idempresa = " + id);
  ASSERT_TRUE(r.pilha.failed());
  EXPECT_EQ(r.pilha.size(), 1u);
  EXPECT_STREQ(r.pilha.get_category().name(), "tovra-app-servico-geral");
  EXPECT_EQ(r.pilha.get_value(), 4);
  ASSERT_EQ(erros().size(), 1u);
  EXPECT_EQ(erros()[0], "A empresa 11222333000181 está em standby");
}

TEST_P(preparacao_ibs_cbs, documento_ausente) {
  auto& m = mundo::obter();
  const auto chave = m.nova_chave();
  resultado_ibs_cbs r = op().executar(chave, 1);
  ASSERT_TRUE(r.pilha.failed());
  EXPECT_EQ(r.pilha.size(), 1u);
  EXPECT_EQ(r.pilha.get_value(), 6);
  EXPECT_EQ(r.pilha.get_argument_range()[0].get_value(), mundo::texto(chave));
  ASSERT_EQ(erros().size(), 1u);
  EXPECT_EQ(erros()[0], op().cancelamento ? "O documento " + mundo::texto(chave) + " não existe no servidor"
                                          : "O documento não " + mundo::texto(chave) + " no existe no servidor");
}

// The situation is written by its own name; only an authorised document passes.
TEST_P(preparacao_ibs_cbs, documento_nao_autorizado) {
  auto& m = mundo::obter();
  using situacao = repository::entity::documento_eletronico::situacao;
  for (const auto& [s, nome] : {std::pair{situacao::cancelado, "Cancelado"}, std::pair{situacao::denegado, "Denegado"},
                                std::pair{situacao::pendente, "Pendente"}}) {
    SCOPED_TRACE(nome);
    const auto chave = m.nova_chave();
    m.criar_documento(chave, s);
    preparar_alvo(chave, 1);
    resultado_ibs_cbs r = op().executar(chave, 1);
    ASSERT_TRUE(r.pilha.failed());
    EXPECT_EQ(r.pilha.get_value(), 7);
    const auto& args = r.pilha.get_argument_range();
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].get_value(), nome);
    EXPECT_EQ(args[1].get_value(), "O documento não está autorizado");
  }
}

// A sequence number the layout does not take (1 to 99) is refused by the
// request event's builder: nothing is stored or sent.
TEST_P(preparacao_ibs_cbs, sequencial_fora_do_leiaute) {
  auto& m = mundo::obter();
  for (std::uint8_t seq : {std::uint8_t{0}, std::uint8_t{100}, std::uint8_t{255}}) {
    SCOPED_TRACE(int(seq));
    velk::log::v6::capturing::clear();
    const auto chave = m.nova_chave();
    m.criar_documento(chave);
    preparar_alvo(chave, seq);
    const std::size_t enviados = m.sefaz().requisicoes().size();
    resultado_ibs_cbs r = op().executar(chave, seq);
    ASSERT_TRUE(r.pilha.failed());
    EXPECT_EQ(r.resposta.codigo_status, 0);
    EXPECT_EQ(m.sefaz().requisicoes().size(), enviados);
    const auto linhas = erros();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0], "Falha ao construir XML de evento");
    EXPECT_EQ(texto(coluna_xml(op().tabela, "chave", chave, seq)), "null");
    if (!op().cancelamento) {
      EXPECT_EQ(texto(coluna(op().tabela, "chave", chave, seq)), "null");
    }
  }
}

// A row of an earlier attempt without protocol is sent again on the same
// row: its company and answer columns as stored, a new request date and XML.
// The success line, and the critical line of a batch without one event
// answer: the operation's own texts and fields on its own category.
TEST_P(preparacao_ibs_cbs, linhas_do_desfecho) {
  auto& m = mundo::obter();
  const auto chave = m.nova_chave();
  const std::string k = mundo::texto(chave);
  m.criar_documento(chave);
  m.sefaz().registrar_autorizada(k);
  preparar_alvo(chave, 5);
  resultado_ibs_cbs r = op().executar(chave, 5);
  ASSERT_FALSE(r.pilha.failed()) << descrever(r.pilha);
  std::vector<std::string> campos;
  std::string sucesso;
  for (const auto& l : velk::log::v6::capturing::get_records()) {
    if (l.category_name != categoria() || l.log_level != velk::log::v6::level::information) continue;
    sucesso = l.message;
    for (const auto& f : l.fields) campos.push_back(f.name + "=" + f.value);
  }
  EXPECT_EQ(sucesso, "Serviço finalizado com sucesso: " + k + ": 135 - Evento registrado e vinculado a NF-e");
  const std::vector<std::string> esperados =
      op().cancelamento ? std::vector<std::string>{"chave=" + k, "numero_sequencial=5", "cnpj=11222333000181"}
                        : std::vector<std::string>{"chave=" + k, "cnpj=11222333000181"};
  EXPECT_EQ(campos, esperados);

  velk::log::v6::capturing::clear();
  const auto outra = m.nova_chave();
  m.criar_documento(outra);
  preparar_alvo(outra, 5);
  sefaz::regra sem_resposta;
  sem_resposta.chave = mundo::texto(outra);
  sem_resposta.acao.respostas_evento = 0;
  m.sefaz().adicionar_regra(sem_resposta);
  r = op().executar(outra, 5);
  ASSERT_TRUE(r.pilha.failed());
  std::string critica;
  for (const auto& l : velk::log::v6::capturing::get_records())
    if (l.category_name == categoria() && l.log_level == velk::log::v6::level::critical) critica = l.message;
  EXPECT_EQ(critica.rfind(op().cancelamento ? "A velk-erp retornou 0 respostas" : "A velkerp retornou 0 respostas", 0),
            0u)
      << critica;
  EXPECT_NE(critica.find("Chave utilizada na requisição: " + mundo::texto(outra)), std::string::npos) << critica;
  EXPECT_EQ(r.pilha.get_argument_range()[1].get_value(),
            op().cancelamento ? "A velk-erp respondeu mais de um evento para a requisição de apenas um"
                              : "A velkerp respondeu mais de um evento para a requisição de apenas um");
}

// The six with a row of their own (the cancellation writes none).
class reaproveitamento_ibs_cbs : public preparacao_ibs_cbs {};

TEST_P(reaproveitamento_ibs_cbs, linha_sem_protocolo_reaproveitada) {
  auto& m = mundo::obter();
  const auto chave = m.nova_chave();
  m.criar_documento(chave);
  m.sefaz().registrar_autorizada(mundo::texto(chave));
  gravar_evento(op().tabela, chave, 4, nullptr);
  m.executar_xml(std::string("INSERT INTO doce_") + op().tabela +
                 "_xml (chave, numero_sequencial, xml_envio_autorizacao) VALUES ('" + mundo::texto(chave) +
                 "', 4, 'antigo')");
  resultado_ibs_cbs r = op().executar(chave, 4);
  ASSERT_FALSE(r.pilha.failed()) << descrever(r.pilha);
  EXPECT_EQ(r.resposta.codigo_status, 135);
  EXPECT_NE(texto(coluna(op().tabela, "data_emissao_autorizacao", chave, 4)), "2026-01-10T10:00:00");
  EXPECT_EQ(texto(coluna(op().tabela, "id_empresa", chave, 4)), std::to_string(m.empresa().get_id()));
  EXPECT_EQ(texto(coluna(op().tabela, "protocolo_autorizacao", chave, 4)), std::to_string(*r.resposta.protocolo));
  EXPECT_EQ(bytes(coluna_xml(op().tabela, "xml_envio_autorizacao", chave, 4)).rfind("<evento", 0), 0u);
  EXPECT_EQ(texto(mundo::obter().consultar(QString::fromStdString(std::string("SELECT COUNT(*) FROM ") + op().tabela +
                                                                  " WHERE chave = '" + mundo::texto(chave) + "'"))),
            "1");
}

INSTANTIATE_TEST_SUITE_P(operacoes, preparacao_ibs_cbs, testing::Range<std::size_t>(0, 7),
                         [](const testing::TestParamInfo<std::size_t>& i) { return operacoes()[i.param].nome; });

INSTANTIATE_TEST_SUITE_P(operacoes, reaproveitamento_ibs_cbs, testing::Range<std::size_t>(0, 6),
                         [](const testing::TestParamInfo<std::size_t>& i) { return operacoes()[i.param].nome; });

}  // namespace
}  // namespace tovra::test::ibs_cbs
