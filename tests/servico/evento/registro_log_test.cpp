// The lines an operator reads for each operation: the completion line and
// the line of a batch without one event answer, on the operation's own
// category, with their fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ambiente.h"
#include "operacoes.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::evento {
namespace {

namespace vlog = velk::log::v6;

struct esperado {
  const char* categoria;
  const char* contagem;  // the count line, {0} and {1} to be filled
};

std::vector<std::string> nomes(const vlog::record& r) {
  std::vector<std::string> out;
  for (const auto& f : r.fields) out.push_back(f.name);
  return out;
}

const vlog::record* achar(const std::vector<vlog::record>& registros, vlog::level nivel, const std::string& categoria) {
  for (const auto& r : registros)
    if (r.log_level == nivel && r.category_name == categoria) return &r;
  return nullptr;
}

std::string preencher(std::string texto, const std::string& a, const std::string& b) {
  texto.replace(texto.find("{0}"), 3, a);
  texto.replace(texto.find("{1}"), 3, b);
  return texto;
}

TEST(linhas_de_log, completion_and_answer_count) {
  const esperado por_operacao[] = {
      {"tovra.servico.cartacorrecao",
       "A velkerp retornou {0} respostas de evento para a requisição de carta correção do TOVRAEstas respostas serão "
       "ignoradas. Chave utilizada na requisição: {1}"},
      {"tovra.servico.insucessoentreganfe",
       "A velk-erp retornou {0} respostas de evento para a requisição de insucesso entrega NFe do TOVRA. Estas "
       "respostas serão ignoradas. Chave utilizada na requisição: {1}"},
      {"tovra.servico.cancelarinsucessoentreganfe",
       "A velk-erp retornou {0} respostas de evento para a requisição de cancelamento de insucesso entrega NFe. Estas "
       "respostas serão ignoradas. Chave utilizada na requisição: {1}"},
      {"tovra.servico.atorinteressado",
       "A velkerp retornou {0} respostas de evento para a requisição de ator interessado do TOVRA. Estas respostas "
       "serão ignoradas. Chave utilizada na requisição: {1}"},
  };
  velk::core::v6::result::stack pilha_log;
  vlog::set_backend(vlog::backend::capturing, true, pilha_log);
  auto& m = mundo::obter();
  const operacao ops[] = {carta(), insucesso(), cancelamento(), ator()};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(ops[i].nome);
    const esperado& e = por_operacao[i];
    const bool com_sequencial = i == 1 || i == 2;

    auto chave = m.nova_chave();
    ops[i].preparar(chave);
    m.sefaz().registrar_autorizada(mundo::texto(chave));
    vlog::capturing::clear();
    resultado r = ops[i].executar(chave);
    ASSERT_FALSE(r.pilha.failed()) << descrever(r.pilha);
    const auto registros = vlog::capturing::get_records();
    const auto* fim = achar(registros, vlog::level::information, e.categoria);
    ASSERT_NE(fim, nullptr);
    EXPECT_EQ(fim->message, "Serviço finalizado com sucesso: " + mundo::texto(chave) +
                                ": 135 - Evento registrado e vinculado a NF-e");
    std::vector<std::string> campos{"cnpj", "chave"};
    if (com_sequencial) campos.push_back("numero_sequencial");
    EXPECT_EQ(nomes(*fim), campos);

    chave = m.nova_chave();
    ops[i].preparar(chave);
    sefaz::regra regra;
    regra.chave = mundo::texto(chave);
    regra.acao.respostas_evento = 2;
    m.sefaz().adicionar_regra(regra);
    vlog::capturing::clear();
    r = ops[i].executar(chave);
    const auto criticos = vlog::capturing::get_records();
    const auto* contagem = achar(criticos, vlog::level::critical, e.categoria);
    ASSERT_NE(contagem, nullptr);
    EXPECT_EQ(contagem->message, preencher(e.contagem, "2", mundo::texto(chave)));
    for (const auto& f : contagem->fields) {
      if (f.name == "chave") {
        EXPECT_EQ(f.value, mundo::texto(chave));
      }
    }
  }
  vlog::set_backend(vlog::backend::capturing, false, pilha_log);
}

// The interested party's key arrives as the client typed it: its control
// characters reach the lines escaped, so a key cannot forge a line.
TEST(linhas_de_log, client_key_with_control_characters) {
  velk::core::v6::result::stack pilha_log;
  vlog::set_backend(vlog::backend::capturing, true, pilha_log);
  auto& m = mundo::obter();
  auto pedido = pedido_ator(m.nova_chave());
  pedido.chave = "3524\n2025-01-01 tovra: forjada\x1b[2J\x7f";
  vlog::capturing::clear();
  velk::core::v6::result::stack pilha;
  app::servico::ator_interessado(pedido, pilha);
  ASSERT_TRUE(pilha.failed());
  const std::string escapada = "3524\\n2025-01-01 tovra: forjada\\x1b[2J\\x7f";
  const auto registros = vlog::capturing::get_records();
  const auto* linha = achar(registros, vlog::level::error, "tovra.servico.atorinteressado");
  ASSERT_NE(linha, nullptr);
  EXPECT_EQ(linha->message, "Falha ao converter chave de acesso " + escapada);
  bool com_chave = false;
  for (const auto& f : linha->fields) {
    if (f.name == "chave") {
      com_chave = true;
      EXPECT_EQ(f.value, escapada);
    }
    EXPECT_EQ(f.value.find_first_of("\n\x1b\x7f"), std::string::npos) << f.name;
  }
  EXPECT_TRUE(com_chave);
  vlog::set_backend(vlog::backend::capturing, false, pilha_log);
}

}  // namespace
}  // namespace tovra::test::evento
