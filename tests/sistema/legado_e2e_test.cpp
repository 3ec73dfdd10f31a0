#include <gtest/gtest.h>

#include <QDate>

#include <string>
#include <vector>

#include "cadastro_demo.h"
#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "tovra/old-grpc/service/Configuracao.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

// The main road of the legacy gRPC API through the real program: a company
// registered as scripts/run registers its demonstration company, its NF-e and NFC-e authorised from
// XML, queried, corrected, cancelled, a range voided, the XML read back, a
// document resolved. Every reply is checked on its `erro`, and the SEFAZ
// double's view against each answer.
namespace tovra::test::cancelamento {
namespace {

namespace msg = TOVRA::Grpc::Message;
namespace data = TOVRA::Grpc::Data;
using NFe = TOVRA::Grpc::Service::NFe::Stub;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;
using sistema::chamar;

const std::string cnpj_texto = "33888999000106";
const std::uint64_t cnpj_novo = 33888999000106ULL;

TEST(legado_e2e, caminho_principal_de_uma_empresa_nova) {
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  sistema::servidor_tovra servidor;
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  const auto porta = servidor.porta_legado();

  // Registered as scripts/run registers its demonstration company; the
  // legacy installation of the same company is refused.
  const auto demo = sistema::cadastrar_como_scripts_run(servidor.porta_grpc(), cnpj_texto,
                                                        m.sefaz().emitir_certificado(cnpj_texto, "1234").pkcs12);
  ASSERT_EQ(demo.exit_code, 0) << demo.err << servidor.err();
  msg::RequisicaoInstalacao instalar;
  instalar.set_cnpj(cnpj_novo);
  instalar.set_razao_social("Legado Ponta a Ponta Ltda");
  instalar.set_uf("SP");
  instalar.set_codigo_grupo(32);
  instalar.set_nome_grupo("Grupo 32");
  instalar.set_token("token-do-grupo-32");
  instalar.set_fuso(-10800);
  instalar.set_senha_certificado("senha-legado");
  instalar.set_certificado(sistema::certificado_empresa(cnpj_texto, "senha-legado", "LEGADO PONTA A PONTA LTDA"));
  msg::RespostaInstalacao ri;
  auto st = chamar(porta, &TOVRA::Grpc::Service::Configuracao::Stub::Instalar, instalar, ri);
  ASSERT_TRUE(st.ok()) << st.error_message();
  ASSERT_TRUE(ri.has_erro());
  EXPECT_EQ(ri.erro().argumentos().at("tovra_error_message"), "A empresa já está cadastrada");

  struct documento {
    modelo mod;
    std::uint32_t numero;
    std::string chave;
    std::uint64_t protocolo = 0;
  };
  std::vector<documento> documentos{{modelo::nfe, 4101, pedidos::chave_de(modelo::nfe, 4101, cnpj_texto)},
                                    {modelo::nfce, 4102, pedidos::chave_de(modelo::nfce, 4102, cnpj_texto)}};
  for (auto& d : documentos) {
    SCOPED_TRACE(d.chave);
    msg::RespostaAutorizacao a;
    st = chamar(porta, &NFe::Autorizar, pedidos::pedido_autorizar_legado(d.mod, d.numero, cnpj_texto), a, 60s);
    ASSERT_TRUE(st.ok()) << st.error_message();
    ASSERT_FALSE(a.has_erro()) << a.erro().DebugString() << servidor.err();
    EXPECT_EQ(a.situacao_documento(), data::AUTORIZADO);
    EXPECT_EQ(a.codigo_status(), 100u);
    const auto protocolo = m.sefaz().protocolo_autorizacao(d.chave);
    ASSERT_TRUE(protocolo.has_value());
    EXPECT_EQ(std::to_string(a.numero_protocolo_autorizacao()), *protocolo);
    d.protocolo = a.numero_protocolo_autorizacao();
    EXPECT_NE(a.xml_distribuicao().find("<nfeProc"), std::string::npos);
    EXPECT_EQ(a.qrcode().empty(), d.mod == modelo::nfe);
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {d.chave}), 1u);

    msg::RequisicaoConsultarDocumentoEletronico consulta;
    consulta.set_cnpj(cnpj_novo);
    consulta.set_chave(d.chave);
    msg::RespostaConsultarDocumentoEletronico rc;
    ASSERT_TRUE(chamar(porta, &NFe::ConsultarDocumentoEletronico, consulta, rc).ok());
    ASSERT_FALSE(rc.has_erro()) << rc.erro().DebugString();
    EXPECT_EQ(rc.situacao_documento(), data::AUTORIZADO);
    EXPECT_EQ(rc.chave(), d.chave);
    EXPECT_EQ(rc.numero(), d.numero);
    EXPECT_EQ(rc.protocolo_autorizacao(), *protocolo);
    EXPECT_EQ(rc.protocolo_cancelamento(), "");
  }
  const std::string k = documentos[0].chave;

  msg::RequisicaoCartaCorrecao carta;
  carta.set_cnpj(cnpj_novo);
  carta.set_chave(k);
  carta.set_numero_sequencial(1);
  carta.set_correcao("Correcao do endereco do destinatario da mercadoria");
  msg::RespostaCartaCorrecao rcc;
  ASSERT_TRUE(chamar(porta, &NFe::CartaCorrecao, carta, rcc).ok());
  ASSERT_FALSE(rcc.has_erro()) << rcc.erro().DebugString();
  EXPECT_EQ(rcc.codigo_status(), 135u);
  EXPECT_FALSE(rcc.protocolo().empty());
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {k, "110110"}), 1u);

  msg::RequisicaoCancelamento cancelar;
  cancelar.set_cnpj(cnpj_novo);
  cancelar.set_chave(k);
  cancelar.set_justificativa("Cancelamento por erro de digitacao");
  msg::RespostaCancelamento rx;
  ASSERT_TRUE(chamar(porta, &NFe::Cancelar, cancelar, rx).ok());
  ASSERT_FALSE(rx.has_erro()) << rx.erro().DebugString();
  EXPECT_EQ(rx.codigo_status(), 135u);
  EXPECT_NE(rx.numero_protocolo_cancelamento(), 0u);
  EXPECT_TRUE(m.sefaz().cancelada(k));
  EXPECT_FALSE(m.sefaz().cancelada(documentos[1].chave));

  msg::RequisicaoInutilizacao inutilizar;
  inutilizar.set_cnpj(cnpj_novo);
  inutilizar.set_modelo(55);
  inutilizar.set_serie(1);
  inutilizar.set_ano(static_cast<std::uint32_t>(QDate::currentDate().year()));
  inutilizar.set_numero_inicial(4200);
  inutilizar.set_numero_final(4210);
  inutilizar.set_justificativa("Numeracao pulada por falha do sistema emissor");
  msg::RespostaInutilizacao rin;
  ASSERT_TRUE(chamar(porta, &NFe::Inutilizar, inutilizar, rin).ok());
  ASSERT_FALSE(rin.has_erro()) << rin.erro().DebugString();
  EXPECT_EQ(rin.codigo_status(), 102u);
  EXPECT_NE(rin.numero_protocolo(), 0u);
  EXPECT_NE(rin.xml_distribuicao().find("<ProcInutNFe"), std::string::npos);
  EXPECT_TRUE(m.sefaz().inutilizada(cnpj_texto, 1, 4200));
  EXPECT_TRUE(m.sefaz().inutilizada(cnpj_texto, 1, 4210));
  EXPECT_FALSE(m.sefaz().inutilizada(cnpj_texto, 1, 4211));

  // The cancelled NF-e's XML: its authorisation with the double's protocol,
  // the cancellation and the correction letter.
  msg::RequisicaoRecuperarXml recuperar;
  recuperar.set_cnpj(cnpj_novo);
  recuperar.set_chave(k);
  msg::RespostaRecuperarXml rr;
  ASSERT_TRUE(chamar(porta, &NFe::RecuperarXml, recuperar, rr).ok());
  ASSERT_FALSE(rr.has_erro()) << rr.erro().DebugString();
  EXPECT_EQ(rr.situacao_documento(), data::CANCELADO);
  EXPECT_NE(rr.xml_autorizacao().find("<nfeProc"), std::string::npos) << rr.xml_autorizacao().substr(0, 80);
  EXPECT_NE(rr.xml_autorizacao().find("<nProt>" + std::to_string(documentos[0].protocolo) + "</nProt>"),
            std::string::npos);
  EXPECT_NE(rr.xml_cancelamento().find("<nProt>" + std::to_string(rx.numero_protocolo_cancelamento()) + "</nProt>"),
            std::string::npos);
  EXPECT_NE(rr.xml_carta_correcao().find("110110"), std::string::npos);

  msg::RequisicaoResolverDocumento resolver;
  resolver.set_cnpj(cnpj_novo);
  resolver.set_chave(documentos[1].chave);
  msg::RespostaResolverDocumento rres;
  ASSERT_TRUE(chamar(porta, &NFe::Resolver, resolver, rres, 60s).ok());
  ASSERT_FALSE(rres.has_erro()) << rres.erro().DebugString();
  EXPECT_EQ(rres.situacao_documento(), data::AUTORIZADO);
  EXPECT_EQ(rres.numero_protocolo(), documentos[1].protocolo);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {documentos[1].chave}), 1u);

  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  EXPECT_TRUE(servidor.rodando());
  const auto fim = servidor.parar();
  EXPECT_EQ(fim.exit_code, 0) << fim.err;
}

}  // namespace
}  // namespace tovra::test::cancelamento
