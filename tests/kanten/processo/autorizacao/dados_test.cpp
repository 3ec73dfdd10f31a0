// Authorisation of document data over kanten: NFC-e (type 13) and NF-e (type 9).
#include "app/configuracoes.h"
#include "servico/standby/standby_documento.h"
#include "comum.h"

namespace tovra::test::kanten {
namespace {

nk::message pedido_nfce(const velk::erp::v10::fiscal::nota_fiscal& n, const char* cnpj = "11222333000181") {
  nk::request::autorizacao_nfce r;
  r.cnpj = velk::erp::v10::cnpj::from_string(cnpj).value();
  r.token_id = "000001";
  r.token_csc = "0123456789ABCDEF0123456789ABCDEF";
  r.nota_fiscal = n;
  r.versao_qrcode = 1;
  return nk::message(std::in_place_index<6>, r);
}

nk::message pedido_nfe(const velk::erp::v10::fiscal::nota_fiscal& n, const char* cnpj = "11222333000181") {
  nk::request::autorizacao_nfe r;
  r.cnpj = velk::erp::v10::cnpj::from_string(cnpj).value();
  r.nota_fiscal = n;
  return nk::message(std::in_place_index<8>, r);
}

class autorizacao_dados : public base_autorizacao {};

TEST_F(autorizacao_dados, nfce_e_nfe_autorizadas_em_cada_versao) {
  for (const auto versao : versoes_de_teste()) {
    for (const auto mod : {modelo::nfce, modelo::nfe}) {
      SCOPED_TRACE(std::to_string(versao) + (mod == modelo::nfce ? " nfce" : " nfe"));
      const auto numero = proximo_numero();
      const auto chave = chave_de(mod, numero);
      auto c = m.conectar(versao);
      const auto n = nota(1, mod, numero);
      const auto r = trocar(c, mod == modelo::nfce ? pedido_nfce(n) : pedido_nfe(n), versao);
      ASSERT_TRUE(r.has_value());
      const auto protocolo = m.servicos().sefaz().protocolo_autorizacao(chave.to_string());
      ASSERT_TRUE(protocolo.has_value());
      if (mod == modelo::nfce) {
        ASSERT_EQ(r->tipo, 21);
        const auto* d = r->como<56>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->chave_acesso, chave);
        EXPECT_EQ(d->codigo_status, 100);
        EXPECT_EQ(d->protocolo, *protocolo);
        EXPECT_EQ(d->situacao, nk::data::situacao_documento::autorizado);
        EXPECT_TRUE(d->data_autorizacao.isValid());
        EXPECT_EQ(d->codigo_interno, 12345678u);
        // The QR code travels from index 8.
        EXPECT_EQ(d->qrcode.empty(), indice_de(versao) < 8) << d->qrcode;
      } else {
        ASSERT_EQ(r->tipo, 24);
        const auto* d = r->como<58>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->chave_acesso, chave);
        EXPECT_EQ(d->codigo_status, 100);
        EXPECT_EQ(d->protocolo, *protocolo);
        EXPECT_EQ(d->situacao, nk::data::situacao_documento::autorizado);
      }
      // autorizado (3) goes out as 4; below index 18 nothing follows but the QR code.
      const auto fio = ler_dados_no_fio(r->corpo);
      ASSERT_TRUE(fio.has_value());
      EXPECT_EQ(fio->situacao, 4);
      if (indice_de(versao) < 8 || (mod == modelo::nfe && indice_de(versao) < 18)) {
        EXPECT_EQ(fio->lidos, r->corpo.size());
      }
    }
  }
}

TEST_F(autorizacao_dados, documento_de_500_itens) {
  for (const auto mod : {modelo::nfce, modelo::nfe}) {
    const auto numero = proximo_numero();
    auto c = m.conectar(versao_mais_nova);
    const auto n = nota(500, mod, numero);
    const auto r = trocar(c, mod == modelo::nfce ? pedido_nfce(n) : pedido_nfe(n), versao_mais_nova,
                          std::chrono::milliseconds(60000));
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->tipo, mod == modelo::nfce ? 21 : 24);
    EXPECT_TRUE(m.servicos().sefaz().protocolo_autorizacao(chave_de(mod, numero).to_string()).has_value());
  }
}

// A rejection is answered with data on every version, the error-list ones included.
TEST_F(autorizacao_dados, rejeicao_responde_com_dados) {
  for (const auto versao : {versao_sem_lista, versao_lista_erros, versao_mais_nova}) {
    for (const auto mod : {modelo::nfce, modelo::nfe}) {
      SCOPED_TRACE(versao);
      const auto numero = proximo_numero();
      const auto chave = chave_de(mod, numero);
      rejeitar(chave.to_string(), 539, "Rejeicao: Duplicidade de NF-e, com diferenca na Chave de Acesso");
      auto c = m.conectar(versao);
      const auto n = nota(1, mod, numero);
      const auto r = trocar(c, mod == modelo::nfce ? pedido_nfce(n) : pedido_nfe(n), versao);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->tipo, mod == modelo::nfce ? 21 : 24);
      const auto d = ler_dados_no_fio(r->corpo);
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->codigo_status, 539);
      EXPECT_EQ(d->motivo, "Rejeicao: Duplicidade de NF-e, com diferenca na Chave de Acesso");
      EXPECT_EQ(d->protocolo, "");
      EXPECT_EQ(d->data_hora, sem_data_hora);
      EXPECT_EQ(d->situacao, 5);  // rejeitado
    }
  }
}

// A plain failure (the key's CNPJ is not the company's): status 13 (byte 14)
// or 15 (byte 16) with the item's message, or the error list from version 25.
TEST_F(autorizacao_dados, falha_em_status_ou_lista_de_erros) {
  const std::string texto = "O CNPJ da chave de acesso não é consistente com o CNPJ da empresa";
  for (const auto versao : versoes_de_teste()) {
    SCOPED_TRACE(versao);
    for (const auto mod : {modelo::nfce, modelo::nfe}) {
      auto c = m.conectar(versao);
      const auto numero = proximo_numero();
      const auto n = nota(1, mod, numero);
      const auto pedido_ = mod == modelo::nfce ? pedido_nfce(n, "04252011000110") : pedido_nfe(n, "04252011000110");
      ASSERT_TRUE(c.enviar(pedido(pedido_, versao)));
      if (indice_de(versao) < 23) {
        const auto esperado = mod == modelo::nfce ? quadro_status(14, 14, texto) : quadro_status(10, 16, texto);
        EXPECT_EQ(c.ler(esperado.size(), std::chrono::milliseconds(20000)), esperado);
        continue;
      }
      const auto r = ler_resposta(c, versao);
      ASSERT_TRUE(r.has_value());
      ASSERT_EQ(r->tipo, 87);
      const auto* lista = r->como<84>();
      ASSERT_NE(lista, nullptr);
      EXPECT_EQ(lista->texto, texto);
      ASSERT_EQ(lista->erros.size(), 1u);
      EXPECT_EQ(lista->erros[0].mensagem, texto);
      EXPECT_EQ(lista->erros[0].argumentos,
                (std::vector<std::pair<std::string, std::string>>{
                    {"cnpj", "04252011000110"}, {"chave_acesso", chave_de(mod, numero).to_string()}}));
    }
  }
}

}  // namespace
}  // namespace tovra::test::kanten

namespace tovra::test::kanten {
namespace {

// A document in standby is answered with data (the service's text and the
// stored situation, registrado here: byte 1), also on the error-list versions.
TEST_F(autorizacao_dados, standby_responde_com_dados) {
  for (const auto mod : {modelo::nfce, modelo::nfe}) {
    const auto numero = proximo_numero();
    auto linha = m.servicos().guardar(mod, numero, repository::entity::documento_eletronico::situacao::registrado, {});
    velk::core::v6::result::stack s;
    tovra::app::standby_documento::instancia().habilitar(linha, tovra::app::servico_receita::autorizacao, 999, s);
    ASSERT_FALSE(s.failed());
    // The standby outlives the row, so the document sent again meets it.
    m.servicos().executar("DELETE FROM documento_eletronico WHERE chave = '" + chave_de(mod, numero).to_string() + "'");
    auto c = m.conectar(versao_lista_erros);
    const auto n = nota(1, mod, numero);
    const auto resposta = trocar(c, mod == modelo::nfce ? pedido_nfce(n) : pedido_nfe(n), versao_lista_erros);
    ASSERT_TRUE(resposta.has_value());
    ASSERT_EQ(resposta->tipo, mod == modelo::nfce ? 21 : 24) << resposta->corpo;
    const auto d = ler_dados_no_fio(resposta->corpo);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->situacao, 1);
    EXPECT_EQ(d->motivo, "O documento está em standby");
    EXPECT_EQ(d->chave, chave_de(mod, numero).to_string());
  }
}

}  // namespace
}  // namespace tovra::test::kanten
