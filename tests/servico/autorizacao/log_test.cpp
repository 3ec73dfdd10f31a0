// The lines operators read: the final line of each authorisation.
#include "comum.h"
#include "servico/autorizacao/detail.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"

namespace tovra::test::autorizacao {
namespace {

namespace vlog = velk::log::v6;

class linhas : public base {
 protected:
  void SetUp() override {
    base::SetUp();
    vlog::set_backend(vlog::backend::capturing, true, pilha_log);
    vlog::capturing::clear();
  }
  void TearDown() override {
    vlog::set_backend(vlog::backend::capturing, false, pilha_log);
    base::TearDown();
  }

  // The last line of the authorisation's category; the fields as "name=value".
  static std::pair<std::string, std::vector<std::string>> ultima() {
    auto registros = vlog::capturing::get_records();
    for (auto it = registros.rbegin(); it != registros.rend(); ++it) {
      if (it->category_name != "tovra.servico.autorizacao") continue;
      std::vector<std::string> campos;
      for (const auto& f : it->fields)
        campos.push_back(f.name + "=" + (f.name.rfind("tempo_", 0) == 0 ? "?" : f.value));
      return {it->message, campos};
    }
    return {};
  }

  stack pilha_log;
};

TEST_F(linhas, final_line_of_an_authorisation) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  const std::string chave = nfe::chave(o).to_string();
  stack s;
  servico::autorizar_xml(pedido_xml(o), s);
  ASSERT_FALSE(s.failed());
  const auto [mensagem, campos] = ultima();
  EXPECT_EQ(mensagem, "Nota " + chave + ": 100 - Autorizado o uso da NF-e");
  EXPECT_EQ(campos,
            (std::vector<std::string>{"chave=" + chave, "cnpj=11222333000181", "tempo_total=?", "tempo_resposta=?"}));

  // Without a key in the response the request's key is shown, marked.
  struct caso {
    std::string chave;
    const char* mensagem;
    const char* campo_chave;
  };
  const caso casos[] = {
      {chave, "(req): 0 - ", nullptr},
      {"", "(sem chave de acesso na requisição): 0 - ", "(sem chave de acesso na requisição)"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.mensagem);
    vlog::capturing::clear();
    servico::detail::log_resultado_autorizacao(k.chave, mundo::obter().cnpj, {}, 7);
    const auto [m, c] = ultima();
    EXPECT_EQ(m, (k.chave.empty() ? std::string("Nota ") : "Nota " + k.chave) + k.mensagem);
    EXPECT_EQ(c, (std::vector<std::string>{std::string("chave=") + (k.campo_chave ? k.campo_chave : k.chave.c_str()),
                                           "cnpj=11222333000181", "tempo_total=?"}));
  }
}

}  // namespace
}  // namespace tovra::test::autorizacao
