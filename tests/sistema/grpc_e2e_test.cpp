#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <string>
#include <vector>

#include "cadastro_demo.h"
#include "cliente_e2e.h"
#include "ler_arquivo.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

// The main road of the current gRPC API through the real program: a company
// registered as scripts/run registers its demonstration company, its NF-e and
// NFC-e authorised, queried, corrected, cancelled, a range voided, the XML
// archive downloaded and read back, a document resolved. The SEFAZ double's
// view is checked against each answer.
namespace tovra::test::cancelamento {
namespace {

namespace doce = tovra::grpc::request::doce;
namespace rdoce = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
namespace xml = tovra::grpc::request::xml;
using DOCe = tovra::grpc::service::DOCe::Stub;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;
using sistema::chamar;

const std::string cnpj_novo = "55666777000181";

TEST(grpc_e2e, caminho_principal_de_uma_empresa_nova) {
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  sistema::servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  const auto porta = servidor.porta_grpc();

  // Registered exactly as scripts/run registers its demonstration company
  // (tovra-demo-empresa, the double's certificate); a second registration
  // through the API is refused.
  const auto demo =
      sistema::cadastrar_como_scripts_run(porta, cnpj_novo, m.sefaz().emitir_certificado(cnpj_novo, "1234").pkcs12);
  ASSERT_EQ(demo.exit_code, 0) << demo.err << servidor.err();
  tovra::grpc::request::empresa::Cadastrar cadastro;
  cadastro.set_cnpj(cnpj_novo);
  cadastro.set_razao_social("Empresa Ponta a Ponta Ltda");
  cadastro.set_uf("SP");
  cadastro.set_fuso(-10800);
  cadastro.set_senha_certificado("1234");
  cadastro.set_certificado(m.sefaz().emitir_certificado(cnpj_novo, "1234").pkcs12);
  tovra::grpc::response::empresa::Cadastrar rcad;
  auto st = chamar(porta, &tovra::grpc::service::Empresa::Stub::Cadastrar, cadastro, rcad);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "A empresa já está cadastrada");

  const std::string nfe = pedidos::chave_de(modelo::nfe, 3101, cnpj_novo);
  const std::string nfce = pedidos::chave_de(modelo::nfce, 3102, cnpj_novo);
  struct documento {
    modelo mod;
    std::uint32_t numero;
    std::string chave, protocolo;
  };
  std::vector<documento> documentos{{modelo::nfe, 3101, nfe, {}}, {modelo::nfce, 3102, nfce, {}}};
  for (auto& d : documentos) {
    SCOPED_TRACE(d.chave);
    rdoce::AutorizarXml a;
    st = chamar(porta, &DOCe::AutorizarXml, pedidos::pedido_autorizar(d.mod, d.numero, cnpj_novo), a, 60s);
    ASSERT_TRUE(st.ok()) << st.error_message() << servidor.err();
    EXPECT_EQ(a.situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(a.codigo_resposta(), 100u);
    EXPECT_EQ(a.chave(), d.chave);
    const auto protocolo = m.sefaz().protocolo_autorizacao(d.chave);
    ASSERT_TRUE(protocolo.has_value());
    EXPECT_EQ(a.protocolo(), *protocolo);
    d.protocolo = *protocolo;
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {d.chave}), 1u);

    doce::ConsultarDocumentoEletronico consulta;
    consulta.set_cnpj(cnpj_novo);
    consulta.set_chave(d.chave);
    rdoce::ConsultarDocumentoEletronico c;
    st = chamar(porta, &DOCe::ConsultarDocumentoEletronico, consulta, c);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(c.documento().situacao(), gdata::SITUACAO_AUTORIZADO);
    EXPECT_EQ(c.documento().chave(), d.chave);
    EXPECT_EQ(c.documento().numero(), d.numero);
    EXPECT_EQ(c.documento().serie(), 1u);
    EXPECT_EQ(c.documento().protocolo_autorizacao(), d.protocolo);
    EXPECT_EQ(c.documento().protocolo_cancelamento(), "");
  }

  // A correction letter of the NF-e, registered by the double.
  rdoce::CartaCorrecao rcc;
  st = chamar(porta, &DOCe::CartaCorrecao, pedidos::pedido_carta_correcao(nfe, cnpj_novo), rcc);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(rcc.codigo_resposta(), 135u);
  EXPECT_FALSE(rcc.protocolo().empty());
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {nfe, "110110"}), 1u);

  // The NF-e cancelled: the double holds it cancelled, the query says so.
  rdoce::Cancelar x;
  st = chamar(porta, &DOCe::Cancelar, pedidos::pedido_cancelar(nfe, cnpj_novo), x);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(x.codigo_resposta(), 135u);
  EXPECT_FALSE(x.protocolo().empty());
  EXPECT_TRUE(m.sefaz().cancelada(nfe));
  EXPECT_FALSE(m.sefaz().cancelada(nfce));
  {
    doce::ConsultarDocumentoEletronico consulta;
    consulta.set_cnpj(cnpj_novo);
    consulta.set_chave(nfe);
    rdoce::ConsultarDocumentoEletronico c;
    ASSERT_TRUE(chamar(porta, &DOCe::ConsultarDocumentoEletronico, consulta, c).ok());
    EXPECT_EQ(c.documento().situacao(), gdata::SITUACAO_CANCELADO);
    EXPECT_EQ(c.documento().protocolo_cancelamento(), x.protocolo());
    EXPECT_EQ(c.documento().protocolo_autorizacao(), documentos[0].protocolo);
  }

  // A range voided at the double, and only that range.
  tovra::grpc::request::inutilizacao::InutilizarNumeracao inut;
  inut.set_cnpj(cnpj_novo);
  inut.set_modelo(gdata::MODELO_NFE);
  inut.set_serie(1);
  inut.set_ano(static_cast<std::uint32_t>(QDate::currentDate().year()));
  inut.set_numero_inicial(3200);
  inut.set_numero_final(3205);
  inut.set_justificativa("Numeracao pulada por falha no sistema");
  tovra::grpc::response::inutilizacao::InutilizarNumeracao rin;
  st = chamar(porta, &tovra::grpc::service::Inutilizacao::Stub::InutilizarNumeracao, inut, rin);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_TRUE(m.sefaz().inutilizada(cnpj_novo, 1, 3200));
  EXPECT_TRUE(m.sefaz().inutilizada(cnpj_novo, 1, 3205));
  EXPECT_FALSE(m.sefaz().inutilizada(cnpj_novo, 1, 3206));
  EXPECT_FALSE(m.sefaz().inutilizada(pedidos::cnpj_mundo, 1, 3203));

  // The archive of each model, streamed in chunks, reassembled and read back:
  // the authorisations with the double's protocols, the cancellation.
  // The NF-e's holds the voided range as well (its name: CNPJ, range,
  // series, model and year, each as wide as in the key).
  const std::string inutilizacao =
      cnpj_novo +
      "000003200000003205001"
      "55" +
      QStringLiteral("%1").arg(QDate::currentDate().year() % 100, 2, 10, QChar(u'0')).toStdString();
  const struct {
    gdata::Modelo modelo;
    xml::DownloadXml::Format formato;
    std::uint32_t de, ate;
    std::vector<std::string> nomes;
    const documento& doc;
  } arquivos[] = {
      {gdata::MODELO_NFE,
       xml::DownloadXml::FORMAT_ZIP,
       3100,
       3205,
       {inutilizacao + "-inut.xml", nfe + "-caneve.xml", nfe + "-nfe.xml"},
       documentos[0]},
      {gdata::MODELO_NFCE, xml::DownloadXml::FORMAT_GNUTAR, 3102, 3102, {nfce + "-nfce.xml"}, documentos[1]},
  };
  for (const auto& a : arquivos) {
    SCOPED_TRACE(a.doc.chave);
    xml::DownloadXml pedido;
    pedido.set_cnpj(cnpj_novo);
    pedido.set_situacoes(1 | 2 | 4);
    pedido.set_modelo(a.modelo);
    pedido.set_tipo_compactacao(a.formato);
    pedido.mutable_numero_inicial()->set_value(a.de);
    pedido.mutable_numero_final()->set_value(a.ate);
    tovra::grpc::service::Xml::Stub stub(tovra::test::grpc::canal(porta));
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx, 60s);
    auto leitor = stub.DownloadXml(&ctx, pedido);
    std::string bytes;
    int pedacos = 0;
    tovra::grpc::response::xml::DownloadXml pedaco;
    while (leitor->Read(&pedaco)) {
      bytes += pedaco.xml();
      ++pedacos;
    }
    st = leitor->Finish();
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_GE(pedacos, 1);
    std::string erro;
    const auto membros = tovra::test::ler_arquivo(bytes, erro);
    EXPECT_EQ(erro, "");
    std::vector<std::string> nomes;
    for (const auto& mb : membros) {
      nomes.push_back(mb.nome);
      if (mb.nome == a.doc.chave + "-nfe.xml" || mb.nome == a.doc.chave + "-nfce.xml") {
        EXPECT_EQ(mb.dados.rfind("<nfeProc", 0), 0u);
        EXPECT_NE(mb.dados.find("<nProt>" + a.doc.protocolo + "</nProt>"), std::string::npos);
      }
      if (mb.nome == a.doc.chave + "-caneve.xml") {
        EXPECT_NE(mb.dados.find("<nProt>" + x.protocolo() + "</nProt>"), std::string::npos);
      }
      if (mb.nome == inutilizacao + "-inut.xml") {
        EXPECT_NE(mb.dados.find("<ProcInutNFe"), std::string::npos);
      }
    }
    auto esperados = a.nomes;
    std::sort(nomes.begin(), nomes.end());
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(nomes, esperados);
  }

  // The NFC-e resolved: authorised with its one protocol, no new
  // authorisation sent.
  doce::ResolverDocumentoEletronico resolver;
  resolver.set_cnpj(cnpj_novo);
  resolver.set_chave(nfce);
  rdoce::ResolverDocumentoEletronico rr;
  st = chamar(porta, &DOCe::ResolverDocumentoEletronico, resolver, rr, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(rr.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(rr.protocolo(), documentos[1].protocolo);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {nfce}), 1u);

  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  EXPECT_TRUE(servidor.rodando());
  const auto fim = servidor.parar();
  EXPECT_EQ(fim.exit_code, 0) << fim.err;
}

}  // namespace
}  // namespace tovra::test::cancelamento
