// The authorisation of a document given as XML, through the SEFAZ double.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <thread>

#include "comum.h"

namespace tovra::test::autorizacao {
namespace {

using tipo = sefaz::cenario::tipo;
const std::string geral_servico = "tovra-app-servico-geral";
const std::string geral_app = "tovra-app-geral";
const std::string cliente = "velk-erp-erfb-servico";

struct caso {
  const char* nome;
  sefaz::cenario cenario;
  std::int64_t timeout_ms;  // of NF-e; 0 keeps the fixture's
  // Outcome.
  std::vector<std::pair<std::string, int>> pilha;  // newest first
  situacao final_;
  int codigo_status;     // of the response
  bool protocolo;        // response and row carry the double's protocol
  bool recibo;           // the row keeps a receipt number
  bool arquivo_xmllog;   // envi-aut<key>.xml written
  bool standby_empresa;  // the company's authorisation standby was switched on
  // What the double does with the receipt queries of an asynchronous batch.
  tipo consulta_recibo = tipo::normal;
};

sefaz::cenario c(tipo t, int codigo = 0, int consultas = 1, int atraso_ms = 0) {
  sefaz::cenario r;
  r.t = t;
  r.codigo = codigo;
  r.consultas_em_processamento = consultas;
  r.atraso = std::chrono::milliseconds(atraso_ms);
  return r;
}

class autorizar_xml : public base {};

TEST_F(autorizar_xml, outcomes_of_the_tax_authority_answer) {
  const std::vector<std::pair<std::string, int>> rejeicao = {{geral_servico, 10}};
  const caso casos[] = {
      {"sincrono 100", c(tipo::normal), 0, {}, situacao::autorizado, 100, true, false, false, false},
      {"assincrono 103 105 105 104",
       c(tipo::assincrono, 0, 2),
       0,
       {},
       situacao::autorizado,
       100,
       true,
       true,
       false,
       false},
      {"lote 215", c(tipo::rejeitar_lote, 215), 0, rejeicao, situacao::rejeitado, 215, false, false, true, false},
      {"lote 225", c(tipo::rejeitar_lote, 225), 0, rejeicao, situacao::rejeitado, 225, false, false, true, false},
      {"lote 297", c(tipo::rejeitar_lote, 297), 0, rejeicao, situacao::rejeitado, 297, false, false, true, false},
      {"protocolo 539 de outro motivo", c(tipo::rejeitar, 539), 0, rejeicao, situacao::rejeitado, 539, false, false,
       false, false},
      {"denegado 110", c(tipo::denegar, 110), 0, {}, situacao::denegado, 110, true, false, false, false},
      {"denegado 301", c(tipo::denegar, 301), 0, {}, situacao::denegado, 301, true, false, false, true},
      {"denegado 302", c(tipo::denegar, 302), 0, {}, situacao::denegado, 302, true, false, false, false},
      {"consumo indevido 656", c(tipo::consumo_indevido), 0, rejeicao, situacao::rejeitado, 656, false, false, false,
       false},
      {"paralisado 108", c(tipo::paralisado, 108), 0, rejeicao, situacao::rejeitado, 108, false, false, false, true},
      {"paralisado 109", c(tipo::paralisado, 109), 0, rejeicao, situacao::rejeitado, 109, false, false, false, true},
      {"protocolo de outra chave",
       c(tipo::outra_chave),
       0,
       {{"tovra-app-servico-autorizacao", 4}},
       situacao::enviado,
       0,
       false,
       false,
       false,
       false},
      {"http 500", c(tipo::http_500), 0, {{cliente, 2}}, situacao::enviado, 0, false, false, false, false},
      {"conexao reiniciada", c(tipo::reset), 0, {{cliente, 1}}, situacao::enviado, 0, false, false, false, false},
      {"resposta malformada",
       c(tipo::xml_malformado),
       0,
       {{cliente, 2}, {"velk-xml-load", 1}},
       situacao::enviado,
       0,
       false,
       false,
       false,
       false},
      {"tempo esgotado",
       c(tipo::atraso, 0, 1, 3000),
       1000,
       {{cliente, 3}},
       situacao::enviado,
       0,
       false,
       false,
       false,
       false},
      // The receipt query's connection is reset: the client hears what
      // happened, as after a failed submission; the row keeps its receipt.
      {"recibo com a conexao reiniciada",
       c(tipo::assincrono, 0, 0),
       0,
       {{cliente, 1}},
       situacao::recebido,
       0,
       false,
       true,
       false,
       false,
       tipo::reset},
      {"recibo sem fim",
       c(tipo::assincrono, 0, 1000000),
       2500,
       {{geral_app, 1}},
       situacao::recebido,
       0,
       false,
       true,
       false,
       false},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    SetUp();
    if (k.timeout_ms) tovra::app::definir_timeout_receita_nfe(k.timeout_ms);
    nfe::opcoes o;
    o.numero = proximo_numero();
    const std::string chave = nfe::chave(o).to_string();
    sefaz::regra r;
    r.chave = chave;
    r.acao = k.cenario;
    if (k.cenario.t == tipo::assincrono) r.servico = sefaz::servico::autorizacao;
    mundo::obter().sefaz().adicionar_regra(r);
    if (k.cenario.t == tipo::assincrono) {
      // The receipt queries carry no key: they follow the batch remembered.
      sefaz::regra q;
      q.servico = sefaz::servico::ret_autorizacao;
      q.acao = c(k.consulta_recibo);
      mundo::obter().sefaz().adicionar_regra(q);
    }

    stack s;
    const auto resposta = servico::autorizar_xml(pedido_xml(o), s);

    EXPECT_EQ(itens(s), k.pilha);
    if (k.consulta_recibo == tipo::reset) {
      EXPECT_STREQ(s.get_message(), "Falha na comunicação com o web service da receita");
    }
    if (k.pilha == rejeicao) {
      EXPECT_EQ(argumento(s, "receita_codigo_status"), std::to_string(k.codigo_status));
      EXPECT_FALSE(argumento(s, "receita_motivo").empty());
    }
    EXPECT_EQ(resposta.codigo_status, k.codigo_status);
    const auto guardada = linha(chave);
    ASSERT_TRUE(guardada.has_value());
    EXPECT_EQ(guardada->get_situacao(), k.final_);
    EXPECT_EQ(guardada->get_numero_recibo().has_value(), k.recibo);

    const auto protocolo = mundo::obter().sefaz().protocolo_autorizacao(chave);
    if (k.protocolo) {
      ASSERT_TRUE(protocolo.has_value());
      EXPECT_EQ(resposta.situacao, static_cast<std::uint32_t>(k.final_));
      ASSERT_TRUE(resposta.protocolo.has_value());
      EXPECT_EQ(std::to_string(resposta.protocolo.value()), protocolo.value());
      ASSERT_TRUE(guardada->get_protocolo_autorizacao().has_value());
      EXPECT_EQ(guardada->get_protocolo_autorizacao().value(), resposta.protocolo.value());
      EXPECT_TRUE(guardada->get_data_autorizacao().has_value());
      ASSERT_TRUE(resposta.chave.has_value());
      EXPECT_EQ(resposta.chave->to_string(), chave);
      EXPECT_TRUE(resposta.tempo_resposta.has_value());
      const std::string prot = coluna_xml("xml_resposta_autorizacao", chave);
      EXPECT_EQ(prot.rfind("<protNFe", 0), 0u) << prot.substr(0, 60);
      EXPECT_NE(prot.find(protocolo.value()), std::string::npos);
    } else {
      EXPECT_FALSE(resposta.protocolo.has_value());
      EXPECT_FALSE(guardada->get_protocolo_autorizacao().has_value());
      // A rejected protocol of the key is kept all the same.
      const bool guardado = k.cenario.t == tipo::rejeitar;
      EXPECT_EQ(coluna_xml("xml_resposta_autorizacao", chave).rfind("<protNFe", 0) == 0, guardado);
    }
    if (k.final_ == situacao::autorizado) {
      EXPECT_EQ(resposta.xml_distribuicao.to_string_view().rfind("<nfeProc", 0), 0u);
    } else {
      EXPECT_TRUE(resposta.xml_distribuicao.to_string_view().empty());
    }
    if (k.final_ == situacao::rejeitado) {
      EXPECT_FALSE(guardada->get_motivo().value_or(QString()).isEmpty());
    }

    // The request stored before the exchange, without its declaration.
    const std::string envio = coluna_xml("xml_envio_autorizacao", chave);
    EXPECT_EQ(envio.rfind("<NFe", 0), 0u) << envio.substr(0, 60);
    EXPECT_NE(envio.find("<Signature"), std::string::npos);

    // The double took the signed batch (schema and signature checked there).
    const auto cstats = respostas_do_duplo(chave);
    ASSERT_EQ(cstats.size(), 1u);
    if (k.cenario.t == tipo::normal || k.cenario.t == tipo::denegar || k.cenario.t == tipo::rejeitar) {
      EXPECT_EQ(cstats[0], 104);
    }
    if (k.cenario.t == tipo::assincrono) {
      EXPECT_EQ(cstats[0], 103);
    }

    const auto arquivo = diretorio_xmllog() / ("envi-aut" + chave + ".xml");
    EXPECT_EQ(std::filesystem::exists(arquivo), k.arquivo_xmllog);
    if (k.arquivo_xmllog) {
      struct stat st {};
      ASSERT_EQ(::lstat(arquivo.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    EXPECT_EQ(mundo::obter()
                  .consultar(QStringLiteral("SELECT COUNT(*) FROM standby WHERE servico=1 AND data_fim > NOW()"))
                  .toInt(),
              k.standby_empresa ? 1 : 0);

    // Only an authorised document gets its e-mail; autorizar_xml never prints.
    EXPECT_EQ(contar("email", chave), k.final_ == situacao::autorizado ? 1 : 0);
    EXPECT_EQ(contar("impressao", chave), 0);
  }
}

}  // namespace
}  // namespace tovra::test::autorizacao

namespace tovra::test::autorizacao {
namespace {

// A CNPJ of the same root as the company's (another branch) with its check digits.
velk::erp::v10::cnpj filial_sem_cadastro() {
  for (int dv = 0; dv < 100; ++dv) {
    char texto[15];
    std::snprintf(texto, sizeof texto, "112223330002%02d", dv);
    auto c = velk::erp::v10::cnpj::from_string(texto);
    if (c.has_value()) return c.value();
  }
  return {};
}

// Refusals before the exchange: nothing reaches the double and, except where
// the document was already registered, nothing is written.
TEST_F(autorizar_xml, refusals_before_the_exchange) {
  struct recusa {
    const char* nome;
    std::function<void(servico::requisicao::autorizar_xml&)> alterar;
    std::vector<std::pair<std::string, int>> pilha;
    bool registrado;
  };
  const recusa casos[] = {
      {"CNPJ de outra raiz",
       [](auto& r) { r.cnpj = velk::erp::v10::cnpj::from_string("00000000000191").value(); },
       {{"tovra-app-servico-geral", 20}},
       false},
      {"empresa sem cadastro",
       [](auto& r) { r.cnpj = filial_sem_cadastro(); },
       {{"tovra-app-servico-geral", 1}},
       false},
      {"layout 3.10",
       [](auto& r) { r.xml.get_root()->find_child("infNFe")->set_attribute("versao", "3.10"); },
       {{"tovra-app-servico-autorizacao", 10}},
       false},
      {"XML que nao e NF-e",
       [](auto& r) { r.xml = velk::xml::v6::document(velk::xml::v6::element("outro")); },
       {},
       false},
      {"tipo de emissao SVC-AN com empresa normal",
       [](auto& r) {
         nfe::opcoes o;
         o.numero = proximo_numero();
         o.tipo_emissao = 6;
         r = pedido_xml(o);
       },
       {{"tovra-app-servico-geral", 14}},
       false},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    nfe::opcoes o;
    o.numero = proximo_numero();
    auto pedido = pedido_xml(o);
    k.alterar(pedido);
    const std::string chave = pedido.chave.to_string();
    const auto antes = mundo::obter().sefaz().requisicoes().size();
    stack s;
    const auto resposta = servico::autorizar_xml(pedido, s);
    ASSERT_TRUE(s.failed());
    if (k.pilha.empty()) {
      EXPECT_EQ(itens(s).front(), (std::pair<std::string, int>{"tovra-app-servico-autorizacao", 1}));
      EXPECT_GT(s.size(), 1u);
    } else {
      EXPECT_EQ(itens(s), k.pilha);
    }
    EXPECT_EQ(resposta.situacao, 0u);
    EXPECT_FALSE(resposta.chave.has_value());
    EXPECT_EQ(linha(chave).has_value(), k.registrado);
    EXPECT_EQ(mundo::obter().sefaz().requisicoes().size(), antes);
  }
}

// A bare infNFe is wrapped in an NFe of the layout's namespace and authorised alike.
TEST_F(autorizar_xml, bare_infnfe_root) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  auto pedido = pedido_xml(o);
  const auto inf = *pedido.xml.get_root()->find_child("infNFe");
  pedido.xml = velk::xml::v6::document(inf);
  stack s;
  const auto resposta = servico::autorizar_xml(pedido, s);
  EXPECT_FALSE(s.failed()) << (s.failed() ? s.get_message() : "");
  EXPECT_EQ(resposta.situacao, static_cast<std::uint32_t>(situacao::autorizado));
  EXPECT_EQ(coluna_xml("xml_envio_autorizacao", pedido.chave.to_string())
                .rfind("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"", 0),
            0u);
}

}  // namespace
}  // namespace tovra::test::autorizacao

namespace tovra::test::autorizacao {
namespace {

// The request file of a refused batch is never written through a link left
// in the xmllog directory.
TEST_F(autorizar_xml, request_file_never_follows_a_link) {
  nfe::opcoes o;
  o.numero = proximo_numero();
  const std::string chave = nfe::chave(o).to_string();
  const auto alvo = diretorio_dados() / "alvo.txt";
  { std::ofstream(alvo) << "intacto"; }
  const auto arquivo = diretorio_xmllog() / ("envi-aut" + chave + ".xml");
  std::filesystem::create_symlink(alvo, arquivo);
  sefaz::regra r;
  r.chave = chave;
  r.acao.t = tipo::rejeitar_lote;
  r.acao.codigo = 225;
  mundo::obter().sefaz().adicionar_regra(r);

  stack s;
  servico::autorizar_xml(pedido_xml(o), s);
  EXPECT_EQ(itens(s), (std::vector<std::pair<std::string, int>>{{geral_servico, 10}}));
  EXPECT_EQ(linha(chave)->get_situacao(), situacao::rejeitado);
  EXPECT_TRUE(std::filesystem::is_symlink(arquivo));
  std::ifstream f(alvo);
  std::string conteudo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(conteudo, "intacto");
}

}  // namespace
}  // namespace tovra::test::autorizacao
