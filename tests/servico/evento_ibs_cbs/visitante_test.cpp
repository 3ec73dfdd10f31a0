// The IBS/CBS answer visitor against every kind of event answer: only the
// IBS/CBS answer is kept; each other kind leaves the operation's internal
// error alone on the stack and a critical line naming the received type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/log/categorias.h"
#include "servico/evento_ibs_cbs/quadro.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::app::servico::detail::ibs_cbs {
namespace {

namespace vlog = velk::log::v6;
using velk::core::v6::result::stack;

const char* const nomes[] = {
    "N4velk4core2v69monostateE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta12cancelamentoE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta34cancelamento_insucesso_entrega_nfeE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta14carta_correcaoE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta8epec_nfeE",
    "",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta21insucesso_entrega_nfeE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta25manifestacao_destinatarioE",
    "N4velk3erp3v104erfb3nfe10sefaz_data8resposta16ator_interessadoE",
};

std::vector<resposta_nfe::evento> respostas() {
  return {resposta_nfe::evento(velk::core::v6::monostate{}),
          resposta_nfe::evento(resposta_nfe::cancelamento{}),
          resposta_nfe::evento(resposta_nfe::cancelamento_insucesso_entrega_nfe{}),
          resposta_nfe::evento(resposta_nfe::carta_correcao{}),
          resposta_nfe::evento(resposta_nfe::epec_nfe{}),
          resposta_nfe::evento(resposta_nfe::evento_ibs_cbs{}),
          resposta_nfe::evento(resposta_nfe::insucesso_entrega_nfe{}),
          resposta_nfe::evento(resposta_nfe::manifestacao_destinatario{}),
          resposta_nfe::evento(resposta_nfe::ator_interessado{})};
}

TEST(visitante_ibs_cbs, cada_tipo_de_resposta) {
  const perfil p{log::categoria::servico_importacaoalczfm, "Importação ALC/ZFM", "", ""};
  stack s_log;
  vlog::set_backend(vlog::backend::capturing, true, s_log);
  const auto todas = respostas();
  for (std::size_t i = 0; i < todas.size(); ++i) {
    SCOPED_TRACE(i);
    vlog::capturing::clear();
    stack pilha;
    // Whatever the stack held before is dropped.
    velk::core::v6::result::push<app::status::geral_result_category, 2>(pilha, TOVRA::Sql::Error{});
    visitante_resposta_ibs_cbs v{p, pilha, {}};
    v.visitar(todas[i]);
    const auto linhas = vlog::capturing::get_records();
    if (i == 5) {
      EXPECT_TRUE(v.resposta.has_value());
      EXPECT_EQ(pilha.size(), 1u);
      EXPECT_EQ(pilha.get_value(), 2);
      EXPECT_TRUE(linhas.empty());
      continue;
    }
    EXPECT_FALSE(v.resposta.has_value());
    ASSERT_EQ(pilha.size(), 1u);
    EXPECT_STREQ(pilha.get_category().name(), "tovra-app-geral");
    EXPECT_EQ(pilha.get_value(), 1);
    const auto& args = pilha.get_argument_range();
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].get_value(), "Importação ALC/ZFM");
    EXPECT_EQ(args[1].get_value(), "A velk-erp disponibilizou tipo de evento errado na resposta");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].category_name, "tovra.servico.importacaoalczfm");
    EXPECT_EQ(linhas[0].log_level, vlog::level::critical);
    EXPECT_EQ(linhas[0].message, "Tipo de resposta difere do esperado");
    ASSERT_EQ(linhas[0].fields.size(), 1u);
    EXPECT_EQ(linhas[0].fields[0].name, "evento_recebido");
    EXPECT_EQ(linhas[0].fields[0].value, nomes[i]);
  }
  vlog::set_backend(vlog::backend::capturing, false, s_log);
}

}  // namespace
}  // namespace tovra::app::servico::detail::ibs_cbs
