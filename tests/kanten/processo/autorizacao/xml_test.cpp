// Authorisation of a document given as XML over kanten: NF-e (type 58) and NFC-e (type 36).
#include "comum.h"
#include "servico/standby/standby_documento.h"

namespace tovra::test::kanten {
namespace {

nk::message pedido_xml_nfe(std::uint32_t numero, std::vector<std::uint8_t> xml, bool com_hora = true) {
  nk::request::autorizacao_xml_nfe r;
  r.cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  r.xml = std::move(xml);
  r.chave = chave_de(modelo::nfe, numero);
  r.modelo = 55;
  r.serie = 1;
  r.numero = numero;
  r.codigo_numerico = 12345678;
  r.data_emissao = QDate(2024, 5, 7);
  if (com_hora) r.hora_emissao = QTime(10, 30, 0);
  return nk::message(std::in_place_index<9>, r);
}

nk::message pedido_xml_nfce(std::uint32_t numero, std::vector<std::uint8_t> xml, std::string qrcode = {}) {
  nk::request::autorizacao_xml_nfce r;
  r.cnpj = velk::erp::v10::cnpj::from_string("11222333000181").value();
  r.xml = std::move(xml);
  r.chave = chave_de(modelo::nfce, numero);
  r.modelo = 65;
  r.serie = 1;
  r.numero = numero;
  r.codigo_numerico = 12345678;
  r.qrcode = std::move(qrcode);
  r.data_emissao = QDate(2024, 5, 7);
  r.hora_emissao = QTime(10, 30, 0);
  return nk::message(std::in_place_index<7>, r);
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string qrcode_de(std::uint32_t numero) {
  return "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + chave_de(modelo::nfce, numero).to_string() +
         "|2|2|1|0123456789abcdef0123456789abcdef01234567";
}

// An NFC-e as the clients send it: the bare infNFe and the QR code apart.
nk::message pedido_nfce_cliente(std::uint32_t numero) {
  return pedido_xml_nfce(numero, xml_documento(modelo::nfce, numero, true), qrcode_de(numero));
}

class autorizacao_xml : public base_autorizacao {};

TEST_F(autorizacao_xml, nfe_e_nfce_autorizadas) {
  for (const auto versao : {versao_mais_antiga, versao_sem_lista, versao_mais_nova}) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const auto n1 = proximo_numero();
    const auto r1 = trocar(c, pedido_xml_nfe(n1, xml_documento(modelo::nfe, n1)), versao);
    ASSERT_TRUE(r1.has_value());
    ASSERT_EQ(r1->tipo, 24) << r1->corpo;
    ASSERT_NE(r1->como<58>(), nullptr);
    EXPECT_EQ(r1->como<58>()->codigo_status, 100);
    EXPECT_EQ(r1->como<58>()->protocolo,
              m.servicos().sefaz().protocolo_autorizacao(chave_de(modelo::nfe, n1).to_string()).value_or("-"));

    const auto n2 = proximo_numero();
    const auto r2 = trocar(c, pedido_nfce_cliente(n2), versao);
    ASSERT_TRUE(r2.has_value());
    ASSERT_EQ(r2->tipo, 21) << r2->corpo;
    ASSERT_NE(r2->como<56>(), nullptr);
    EXPECT_EQ(r2->como<56>()->codigo_status, 100);
    EXPECT_EQ(r2->como<56>()->situacao, nk::data::situacao_documento::autorizado);
  }
}

// A bare infNFe reaches the service inside NFe with the client's QR code in infNFeSupl.
TEST_F(autorizacao_xml, nfce_de_infnfe_leva_o_qrcode_do_cliente) {
  const auto numero = proximo_numero();
  const auto chave = chave_de(modelo::nfce, numero).to_string();
  const std::string qrcode = qrcode_de(numero);
  auto c = m.conectar(versao_mais_nova);
  const auto r = trocar(c, pedido_nfce_cliente(numero), versao_mais_nova);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->tipo, 21) << r->corpo;
  ASSERT_NE(r->como<56>(), nullptr);
  EXPECT_EQ(r->como<56>()->qrcode, qrcode);
  bool visto = false;
  for (const auto& q : m.servicos().sefaz().requisicoes()) {
    if (q.servico != sefaz::servico::autorizacao || q.conteudo.find(chave) == std::string::npos) continue;
    visto = q.conteudo.find("<qrCode><![CDATA[" + qrcode + "]]></qrCode>") != std::string::npos;
  }
  EXPECT_TRUE(visto);
}

// Missing data is answered at once with status 15, never with the error list.
TEST_F(autorizacao_xml, nfe_sem_hora_de_emissao) {
  const std::string texto =
      "Algum(s) do(s) seguinte(s) dados não foram informados: série, número, código numérico, data de emissão e hora "
      "de emissão";
  for (const auto versao : {versao_sem_lista, versao_mais_nova}) {
    auto c = m.conectar(versao);
    const auto numero = proximo_numero();
    ASSERT_TRUE(c.enviar(pedido(pedido_xml_nfe(numero, xml_documento(modelo::nfe, numero), false), versao)));
    const auto esperado = quadro_status(10, 16, texto);
    EXPECT_EQ(c.ler(esperado.size()), esperado) << versao;
    EXPECT_FALSE(m.servicos().sefaz().protocolo_autorizacao(chave_de(modelo::nfe, numero).to_string()).has_value());
  }
}

TEST_F(autorizacao_xml, xml_ilegivel) {
  for (const auto versao : {versao_sem_lista, versao_lista_erros}) {
    for (const bool nfe : {true, false}) {
      SCOPED_TRACE(std::to_string(versao) + (nfe ? " nfe" : " nfce"));
      auto c = m.conectar(versao);
      const auto numero = proximo_numero();
      const auto mensagem =
          nfe ? pedido_xml_nfe(numero, bytes("<NFe><infNFe>")) : pedido_xml_nfce(numero, bytes("<NFe><infNFe>"));
      ASSERT_TRUE(c.enviar(pedido(mensagem, versao)));
      if (indice_de(versao) < 23) {
        const auto esperado =
            nfe ? quadro_status(10, 16, "Falha na leitura do XML") : quadro_status(14, 14, "Falha na leitura do XML");
        EXPECT_EQ(c.ler(esperado.size()), esperado);
        continue;
      }
      const auto r = ler_resposta(c, versao);
      ASSERT_TRUE(r.has_value());
      ASSERT_NE(r->como<84>(), nullptr) << r->tipo;
      EXPECT_EQ(r->como<84>()->texto, "Falha na leitura do XML");
      EXPECT_FALSE(r->como<84>()->erros.empty());
    }
  }
}

// A request that names another document than its XML (another key, series,
// number, numeric code or emission date) is refused with the field named,
// before anything is registered or sent.
TEST_F(autorizacao_xml, dados_da_requisicao_diferentes_do_xml_sao_recusados) {
  struct caso {
    const char* nome;
    void (*mudar)(nk::request::autorizacao_xml_nfe&, nk::request::autorizacao_xml_nfce&, std::uint32_t outro);
    const char* texto;
  };
  const caso casos[] = {
      {"chave",
       [](auto& a, auto& b, std::uint32_t outro) {
         a.chave = chave_de(modelo::nfe, outro);
         b.chave = chave_de(modelo::nfce, outro);
       },
       "A chave de acesso da requisição difere da chave de acesso do XML"},
      {"série",
       [](auto& a, auto& b, std::uint32_t) {
         a.serie = 2;
         b.serie = 2;
       },
       "A série da requisição difere da série do XML"},
      {"número",
       [](auto& a, auto& b, std::uint32_t outro) {
         a.numero = outro;
         b.numero = outro;
       },
       "O número da requisição difere do número do XML"},
      {"código numérico",
       [](auto& a, auto& b, std::uint32_t) {
         a.codigo_numerico = 87654321;
         b.codigo_numerico = 87654321;
       },
       "O código numérico da requisição difere do código numérico do XML"},
      {"data de emissão",
       [](auto& a, auto& b, std::uint32_t) {
         a.data_emissao = QDate(2024, 5, 8);
         b.data_emissao = QDate(2024, 5, 8);
       },
       "A data de emissão da requisição difere da data de emissão do XML"},
  };
  auto guardados = [this](const velk::erp::v10::erfb::chave_acesso& k) {
    return m.servicos()
        .consultar(
            QString::fromStdString("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '" + k.to_string() + "'"))
        .toInt();
  };
  auto c = m.conectar(versao_sem_lista);
  for (const auto& k : casos) {
    for (const auto mod : {modelo::nfe, modelo::nfce}) {
      SCOPED_TRACE(std::string(k.nome) + (mod == modelo::nfe ? " nfe" : " nfce"));
      const auto numero = proximo_numero();
      const auto outro = proximo_numero();
      auto pedido_nfe = pedido_xml_nfe(numero, xml_documento(modelo::nfe, numero));
      auto pedido_nfce = pedido_nfce_cliente(numero);
      auto* a = velk::core::v6::get_if<nk::request::autorizacao_xml_nfe>(&pedido_nfe);
      auto* b = velk::core::v6::get_if<nk::request::autorizacao_xml_nfce>(&pedido_nfce);
      ASSERT_TRUE(a != nullptr && b != nullptr);
      k.mudar(*a, *b, outro);
      const auto r = trocar(c, mod == modelo::nfe ? pedido_nfe : pedido_nfce, versao_sem_lista);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->tipo, mod == modelo::nfe ? 10 : 14);
      EXPECT_EQ(r->corpo, u8(mod == modelo::nfe ? 16 : 14) + kanten_client::texto(k.texto));
      for (const auto n : {numero, outro}) {
        EXPECT_EQ(guardados(chave_de(mod, n)), 0) << n;
        EXPECT_FALSE(m.servicos().sefaz().protocolo_autorizacao(chave_de(mod, n).to_string()).has_value()) << n;
      }
    }
  }
}

// A rejection: NFC-e answers with data, NF-e with its status (or the error list).
TEST_F(autorizacao_xml, rejeicao) {
  for (const auto versao : {versao_sem_lista, versao_lista_erros}) {
    SCOPED_TRACE(versao);
    auto c = m.conectar(versao);
    const auto n1 = proximo_numero();
    rejeitar(chave_de(modelo::nfce, n1).to_string(), 539, "Rejeicao: Duplicidade");
    const auto r1 = trocar(c, pedido_nfce_cliente(n1), versao);
    ASSERT_TRUE(r1.has_value());
    EXPECT_EQ(r1->tipo, 21);
    const auto d = ler_dados_no_fio(r1->corpo);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->codigo_status, 539);
    EXPECT_EQ(d->situacao, 5);

    const auto n2 = proximo_numero();
    rejeitar(chave_de(modelo::nfe, n2).to_string(), 539, "Rejeicao: Duplicidade");
    ASSERT_TRUE(c.enviar(pedido(pedido_xml_nfe(n2, xml_documento(modelo::nfe, n2)), versao)));
    if (indice_de(versao) < 23) {
      const auto esperado = quadro_status(10, 16, "539 - Rejeicao: Duplicidade");
      EXPECT_EQ(c.ler(esperado.size(), std::chrono::milliseconds(20000)), esperado);
    } else {
      const auto r2 = ler_resposta(c, versao);
      ASSERT_TRUE(r2.has_value());
      ASSERT_NE(r2->como<84>(), nullptr) << r2->tipo;
      EXPECT_EQ(r2->como<84>()->texto, "539 - Rejeicao: Duplicidade");
    }
  }
}

}  // namespace
}  // namespace tovra::test::kanten

namespace tovra::test::kanten {
namespace {

// From XML a document in standby is a failure of both processes: their status, or the error list.
TEST_F(autorizacao_xml, standby_responde_com_falha) {
  for (const auto versao : {versao_sem_lista, versao_lista_erros}) {
    for (const auto mod : {modelo::nfe, modelo::nfce}) {
      SCOPED_TRACE(versao);
      const auto numero = proximo_numero();
      auto linha =
          m.servicos().guardar(mod, numero, repository::entity::documento_eletronico::situacao::registrado, {});
      velk::core::v6::result::stack s;
      tovra::app::standby_documento::instancia().habilitar(linha, tovra::app::servico_receita::autorizacao, 999, s);
      m.servicos().executar("DELETE FROM documento_eletronico WHERE chave = '" + chave_de(mod, numero).to_string() +
                            "'");
      auto c = m.conectar(versao);
      const auto r = trocar(
          c, mod == modelo::nfe ? pedido_xml_nfe(numero, xml_documento(mod, numero)) : pedido_nfce_cliente(numero),
          versao);
      ASSERT_TRUE(r.has_value());
      if (indice_de(versao) >= 23) {
        ASSERT_NE(r->como<84>(), nullptr) << r->tipo;
        EXPECT_EQ(r->como<84>()->erros.size(), 1u);
      } else {
        EXPECT_EQ(r->tipo, mod == modelo::nfe ? 10 : 14);
        EXPECT_EQ(r->corpo.substr(0, 1), u8(mod == modelo::nfe ? 16 : 14));
      }
    }
  }
}

}  // namespace
}  // namespace tovra::test::kanten
