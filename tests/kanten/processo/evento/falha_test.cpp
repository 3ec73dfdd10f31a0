// The answer each event process gives when it cannot finish (no memory, an
// exception, an answer too large to write): below protocol index 23 its own
// failure answer, the status record of the letter or the empty data record
// of the others; the error list with the failure text from index 23.
#include <gtest/gtest.h>

#include <string>

#include "kanten/processo/evento/evento.h"

namespace tovra::app::kanten::processo {
namespace {

struct caso {
  const char* nome;
  std::optional<nk::message> (*falha)(std::int32_t, const std::string&);
  std::size_t alternativa;  // below index 23
};

TEST(falha_processo_evento, resposta_de_cada_processo) {
  const caso casos[] = {
      {"ator_interessado", &detail::mensagem_de_falha<ator_interessado>, 53},
      {"carta_correcao", &detail::mensagem_de_falha<carta_correcao>, 63},
      {"insucesso_entrega_nfe", &detail::mensagem_de_falha<insucesso_entrega_nfe>, 90},
      {"cancelar_insucesso_entrega_nfe", &detail::mensagem_de_falha<cancelar_insucesso_entrega_nfe>, 62},
      {"cancelar_evento", &detail::mensagem_de_falha<cancelar_evento>, 85},
      {"fornecimento_nao_realizado", &detail::mensagem_de_falha<fornecimento_nao_realizado>, 85},
      {"liberar_credito_presumido", &detail::mensagem_de_falha<liberar_credito_presumido>, 85},
      {"perda_durante_transporte", &detail::mensagem_de_falha<perda_durante_transporte>, 85},
  };
  for (const caso& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const std::int32_t indice : {0, 22}) {
      const auto m = c.falha(indice, "Falha interna ao processar a requisição");
      ASSERT_TRUE(m.has_value());
      ASSERT_EQ(m->index(), c.alternativa);
      if (c.alternativa == 63) {
        const auto& status = std::get<63>(m->base());
        EXPECT_EQ(status.status, 3);
        EXPECT_EQ(status.texto, "Falha interna ao processar a requisição");
      }
    }
    const auto lista = c.falha(23, "Falha interna ao processar a requisição");
    ASSERT_TRUE(lista.has_value());
    ASSERT_EQ(lista->index(), 84u);
    EXPECT_EQ(std::get<84>(lista->base()).texto, "Falha interna ao processar a requisição");
  }
  // The data records go out empty, as the processes answer their own failures.
  EXPECT_EQ(std::get<53>(detail::mensagem_de_falha<ator_interessado>(0, "x")->base()),
            nk::response::ator_interessado{});
  EXPECT_EQ(std::get<85>(detail::mensagem_de_falha<perda_durante_transporte>(0, "x")->base()),
            nk::response::evento_ibs_cbs{});
}

}  // namespace
}  // namespace tovra::app::kanten::processo
