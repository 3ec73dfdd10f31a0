// The authorisation of a document given as data, and the NFC-e QR code.
#include <functional>

#include "comum.h"
#include "nota_exemplo.h"
#include "repository/entity/impressao.h"

namespace tovra::test::autorizacao {
namespace {

using velk::erp::v10::erfb::nfe::versao_qrcode;

std::string chave_de(erfb::modelo m, std::uint32_t numero) {
  return erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, "11222333000181", m, 1, numero, 1, 12345678)
      .value()
      .to_string();
}

servico::requisicao::autorizar pedido(int itens, erfb::modelo m, std::uint32_t numero) {
  servico::requisicao::autorizar r;
  r.cnpj = mundo::obter().cnpj;
  r.nota_fiscal = nota::nota(itens, chave_de(m, numero));
  r.nota_fiscal.set_numero(numero);
  if (m == erfb::modelo::nfce) r.nota_fiscal.set_modelo_emissor("65");
  r.email = opcoes_email();
  return r;
}

class autorizar_dados : public base {};

TEST_F(autorizar_dados, nfe_of_one_and_of_500_items) {
  for (int itens_nota : {1, 500}) {
    SCOPED_TRACE(itens_nota);
    const auto numero = proximo_numero();
    auto r = pedido(itens_nota, erfb::modelo::nfe, numero);
    r.impressora = std::string();  // present and empty: a print job for any printer
    const std::string chave = r.nota_fiscal.get_chave_44_digitos();
    stack s;
    const auto resposta = servico::autorizar(r, s);
    ASSERT_FALSE(s.failed()) << s.get_message();
    EXPECT_EQ(resposta.situacao, static_cast<std::uint32_t>(situacao::autorizado));
    EXPECT_EQ(respostas_do_duplo(chave), std::vector<int>{104});
    EXPECT_EQ(std::to_string(resposta.protocolo.value_or(0)),
              mundo::obter().sefaz().protocolo_autorizacao(chave).value_or("-"));
    EXPECT_FALSE(resposta.qrcode.has_value());
    const std::string envio = coluna_xml("xml_envio_autorizacao", chave);
    EXPECT_NE(envio.find("<det nItem=\"" + std::to_string(itens_nota) + "\""), std::string::npos);

    TOVRA::Sql::Error erro;
    stack ls;
    const auto job = tovra::repository::entity::impressao::obter_por_chave(
        tovra::app::database::obter_conexao_principal(erro), QString::fromStdString(chave),
        tovra::repository::entity::impressao::tipo_documento::autorizacao, ls);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->get_impressora(), velk::core::v6::optional<QString>(QString()));
    EXPECT_EQ(job->get_prioridade(), 10);
    EXPECT_EQ(job->get_enviou(), 0);
    // The data's recipient e-mail.
    EXPECT_EQ(contar("email", chave), 1);
  }
}

// The QR code of an NFC-e is made before signing, from the state's settings
// and, for version 2, the id token and the CSC.
TEST_F(autorizar_dados, nfce_with_qr_code) {
  struct caso {
    const char* nome;
    bool dados;  // as data, else as XML
    versao_qrcode versao;
    const char* url_inicio;
  };
  const caso casos[] = {
      {"dados v3", true, versao_qrcode::v3, "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="},
      {"dados v2", true, versao_qrcode::v2, "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="},
      {"xml v2", false, versao_qrcode::v2, "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="},
      {"xml v3", false, versao_qrcode::v3, "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p="},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    const auto numero = proximo_numero();
    std::string chave;
    stack s;
    resposta_t resposta;
    if (k.dados) {
      auto r = pedido(1, erfb::modelo::nfce, numero);
      r.token_id = "000001";
      r.token_csc = "0123456789ABCDEF0123456789ABCDEF";
      r.versao_qrcode = k.versao;
      r.impressora = std::string("caixa");  // an NFC-e never gets a print job
      chave = r.nota_fiscal.get_chave_44_digitos();
      resposta = servico::autorizar(r, s);
    } else {
      nfe::opcoes o;
      o.numero = numero;
      o.modelo = erfb::modelo::nfce;
      auto r = pedido_xml(o);
      r.token_id = "000001";
      r.token_csc = "0123456789ABCDEF0123456789ABCDEF";
      r.versao_qrcode = k.versao;
      chave = r.chave.to_string();
      resposta = servico::autorizar_xml(r, s);
    }
    ASSERT_FALSE(s.failed()) << s.get_message() << " " << resposta.codigo_status << " " << resposta.motivo;
    EXPECT_EQ(resposta.situacao, static_cast<std::uint32_t>(situacao::autorizado));
    ASSERT_TRUE(resposta.qrcode.has_value());
    EXPECT_EQ(resposta.qrcode->rfind(k.url_inicio, 0), 0u) << *resposta.qrcode;
    EXPECT_EQ(resposta.qrcode->find(chave), std::string(k.url_inicio).size());
    const std::string envio = coluna_xml("xml_envio_autorizacao", chave);
    EXPECT_NE(envio.find("<infNFeSupl>"), std::string::npos);
    EXPECT_NE(envio.find("<urlChave>https://www.homologacao.nfce.fazenda.sp.gov.br/consulta</urlChave>"),
              std::string::npos);
    EXPECT_EQ(respostas_do_duplo(chave), std::vector<int>{104});
    EXPECT_EQ(contar("impressao", chave), 0);
  }
}

// What a request lacks is refused before anything is written.
TEST_F(autorizar_dados, refusals_before_the_exchange) {
  struct caso {
    const char* nome;
    std::function<void(servico::requisicao::autorizar&)> alterar;
    std::vector<std::pair<std::string, int>> pilha;
    const char* argumento;
    const char* valor;
  };
  const caso casos[] = {
      {"sem versao do QR code",
       [](auto& r) { r.versao_qrcode.reset(); },
       {{"tovra-app-servico-geral", 12}},
       "campo",
       "versao_qrcode"},
      {"sem id token", [](auto& r) { r.token_id.reset(); }, {{"tovra-app-servico-autorizacao", 2}}, nullptr, nullptr},
      {"sem CSC", [](auto& r) { r.token_csc.reset(); }, {{"tovra-app-servico-autorizacao", 3}}, nullptr, nullptr},
      {"CSC vazio",
       [](auto& r) { r.token_csc = std::string(); },
       {{"tovra-app-servico-autorizacao", 3}},
       nullptr,
       nullptr},
      {"chave que nao converte",
       [](auto& r) { r.nota_fiscal.set_chave_44_digitos("3524051122233300018165001"); },
       {{"velk-core-converter", 2}},
       nullptr,
       nullptr},
      {"chave de outra raiz de CNPJ",
       [](auto& r) { r.cnpj = velk::erp::v10::cnpj::from_string("00000000000191").value(); },
       {{"tovra-app-servico-geral", 20}},
       "chave_acesso",
       nullptr},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    auto r = pedido(1, erfb::modelo::nfce, proximo_numero());
    r.token_id = "000001";
    r.token_csc = "0123456789ABCDEF0123456789ABCDEF";
    r.versao_qrcode = versao_qrcode::v2;
    k.alterar(r);
    const std::string chave = r.nota_fiscal.get_chave_44_digitos();
    stack s;
    const auto resposta = servico::autorizar(r, s);
    EXPECT_EQ(itens(s), k.pilha);
    if (k.argumento != nullptr) {
      EXPECT_EQ(argumento(s, k.argumento), k.valor ? k.valor : chave);
    }
    EXPECT_EQ(resposta.situacao, 0u);
    EXPECT_FALSE(linha(chave).has_value());
    EXPECT_TRUE(respostas_do_duplo(chave).empty());
  }
}

}  // namespace
}  // namespace tovra::test::autorizacao
