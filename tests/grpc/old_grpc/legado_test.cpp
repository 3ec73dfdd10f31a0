#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/configuracoes.h"
#include "db/connections.h"
#include "configuration/arquivo.h"
#include "configuration/type/cancelamento.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/service_manager.h"
#include "grpc/server.h"
#include "mundo.h"
#include "servico/base_sefaz.h"
#include "nfe_exemplo.h"
#include "servico/cancelamento/configuracao_cancelamento.h"
#include "support/certificates.h"
#include "support/grpc_client.h"
#include "support/temp_dir.h"
#include "tovra/old-grpc/service/Configuracao.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"
#include "velk/xml/document.h"

// The legacy API end to end: a real legacy client over loopback, the legacy
// server with its own manager, the services against the private MariaDB and
// the SEFAZ double. Every reply is checked on its `erro`.
namespace tovra::test::cancelamento {
namespace {

namespace app_grpc = tovra::app::grpc;
namespace msg = TOVRA::Grpc::Message;
namespace data = TOVRA::Grpc::Data;
namespace svc = TOVRA::Grpc::Service;
namespace detail = TOVRA::App::OldGrpc::detail;
using endpoint = tovra::configuration::type::service::endpoint;
using velk::erp::v10::erfb::modelo;
using situacao = repository::entity::documento_eletronico::situacao;
using t = sefaz::cenario::tipo;
using tovra::test::grpc::chamar;
using namespace std::chrono_literals;

constexpr std::uint64_t cnpj_mundo = 11222333000181ULL;
constexpr const char* csc = "0123456789ABCDEF0123456789ABCDEF";

std::string xml_de(modelo m, std::uint32_t numero) {
  nfe::opcoes o;
  o.modelo = m;
  o.numero = numero;
  velk::core::v6::result::stack s;
  return std::string(velk::xml::v6::document(nfe::documento(o)).save(s).to_string_view());
}

msg::RequisicaoAutorizacao pedido_autorizar(modelo m, std::uint32_t numero) {
  msg::RequisicaoAutorizacao r;
  r.set_cnpj(cnpj_mundo);
  r.set_xml(xml_de(m, numero));
  if (m == modelo::nfce) {
    r.set_id_token("000001");
    r.set_csc(csc);
  }
  return r;
}

// What a test compares of an `erro`: the general code (or -1 for another
// member), the message, the arguments.
struct erro_visto {
  int geral;
  std::string mensagem;
  std::map<std::string, std::string> argumentos;
};
erro_visto ver(const data::Erro& e) {
  return {e.codigo_case() == data::Erro::kCodigoGeral ? e.codigo_geral() : -1,
          e.mensagem(),
          {e.argumentos().begin(), e.argumentos().end()}};
}

class legado : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The world's states, with the address of QR-code version 3 as well.
    std::string ufs = mundo::ufs_json();
    const std::string v2 = R"({"versao": 200,)";
    ufs.insert(ufs.find(v2),
               R"({"versao": 300, "homologacao": "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode", )"
               R"("producao": "https://www.nfce.fazenda.sp.gov.br/qrcode"}, )");
    servico::carregar_registros(mundo::obter().sefaz(), ufs);
    servidor_ =
        new app_grpc::server(endpoint{0, 4, "127.0.0.1"}, std::make_unique<tovra::app::old_grpc::service_manager>());
    auto p = servidor_->start();
    ASSERT_TRUE(p.has_value());
    porta_ = p.value();
  }
  static void TearDownTestSuite() { delete servidor_; }

  void SetUp() override {
    m.sefaz().limpar_regras();
    m.executar("DELETE FROM standby");
    app::definir_timeout_receita_nfe(20000);
    app::definir_timeout_receita_nfce(20000);
    gravar_prazo(0);
    carregar_arquivo_prazo();
    std::filesystem::remove(diretorio_configuracao() / "old_grpc.json");
  }
  void TearDown() override {
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  void rejeitar(sefaz::servico servico, const std::string& k, int codigo, std::string motivo) {
    sefaz::cenario c;
    c.t = t::rejeitar;
    c.codigo = codigo;
    c.motivo = std::move(motivo);
    regra(servico, k, std::move(c));
  }
  void regra(sefaz::servico servico, const std::string& k, sefaz::cenario c) {
    sefaz::regra r;
    r.servico = servico;
    r.chave = k;
    r.acao = std::move(c);
    m.sefaz().adicionar_regra(r);
  }

  mundo& m = mundo::obter();
  svc::NFe::Stub nfe{tovra::test::grpc::canal(porta_)};
  svc::Configuracao::Stub configuracao{tovra::test::grpc::canal(porta_)};
  static inline app_grpc::server* servidor_ = nullptr;
  static inline std::uint16_t porta_ = 0;
};

// Every one of the twenty methods answers an empty request with status OK;
// a second call is answered by the successor of the first object.
TEST_F(legado, all_twenty_methods_answer) {
  auto canal = tovra::test::grpc::canal(porta_);
  int metodos = 0;
  for (const char* servico : {svc::Configuracao::service_full_name(), svc::NFe::service_full_name()}) {
    const auto* d = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(servico);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < d->method_count(); ++i, ++metodos) {
      const std::string caminho = "/" + std::string(servico) + "/" + d->method(i)->name();
      SCOPED_TRACE(caminho);
      for (int vez = 0; vez < 2; ++vez) {
        const auto r = tovra::test::grpc::chamar_bruto(canal, caminho, "", 10000ms);
        EXPECT_TRUE(r.status.ok()) << r.status.error_code() << " " << r.status.error_message();
        // Every reply is a failure here, carried in its field 1.
        EXPECT_FALSE(r.corpo.empty());
      }
    }
  }
  EXPECT_EQ(metodos, 20);
}

// The legacy main road: a company registered, an NF-e and an NFC-e
// authorised from XML, queried, corrected, cancelled, a range voided, the
// XML read back and a document resolved.
TEST_F(legado, main_road) {
  msg::RequisicaoInstalacao instalar;
  instalar.set_cnpj(11444777000161ULL);
  instalar.set_razao_social("Filial Legado Ltda");
  instalar.set_uf("SP");
  instalar.set_codigo_grupo(77);
  instalar.set_nome_grupo(std::string("Grupo\0resto", 11));
  instalar.set_token("token-77");
  instalar.set_fuso(-10800);
  instalar.set_senha_certificado("senha");
  certificates::options opcoes;
  opcoes.cnpj = "11444777000161";
  opcoes.password = "senha";
  opcoes.common_name = "FILIAL LEGADO LTDA:11444777000161";
  const auto pkcs12 = certificates::make(opcoes).pkcs12;
  instalar.set_certificado(std::string(pkcs12.chars(), pkcs12.size()));
  msg::RespostaInstalacao ri;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::Instalar, instalar, ri).ok());
  EXPECT_FALSE(ri.has_erro()) << ri.erro().mensagem();
  EXPECT_EQ(m.consultar("SELECT nome FROM grupo WHERE codigo = 77").toString(), QStringLiteral("Grupo"));
  EXPECT_EQ(m.consultar("SELECT email FROM empresa WHERE cnpj = '11444777000161'").toString(), QString());
  // Registered once only.
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::Instalar, instalar, ri).ok());
  ASSERT_TRUE(ri.has_erro());
  EXPECT_EQ(ver(ri.erro()).geral, data::DESCONHECIDO);
  EXPECT_EQ(ri.erro().mensagem(), "Erro desconhecido");
  EXPECT_EQ(ri.erro().argumentos().at("tovra_error_category"), "tovra-app-servico-instalação");
  EXPECT_EQ(ri.erro().argumentos().at("tovra_error_message"), "A empresa já está cadastrada");
  EXPECT_EQ(ri.erro().argumentos().at("cnpj"), "11444777000161");

  const struct {
    modelo mod;
    std::uint32_t numero;
  } documentos[] = {{modelo::nfe, 8101}, {modelo::nfce, 8102}};
  for (const auto& d : documentos) {
    SCOPED_TRACE(d.numero);
    const std::string k = chave(d.mod, d.numero).to_string();
    msg::RespostaAutorizacao a;
    ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Autorizar, pedido_autorizar(d.mod, d.numero), a).ok());
    ASSERT_FALSE(a.has_erro()) << a.erro().mensagem();
    EXPECT_EQ(a.situacao_documento(), data::AUTORIZADO);
    EXPECT_EQ(a.codigo_status(), 100u);
    EXPECT_FALSE(a.motivo().empty());
    EXPECT_EQ(std::to_string(a.numero_protocolo_autorizacao()), m.sefaz().protocolo_autorizacao(k).value_or(""));
    EXPECT_TRUE(a.has_data_autorizacao());
    EXPECT_GE(a.data_autorizacao().date().year(), 2024u);
    EXPECT_NE(a.xml_distribuicao().find("<nfeProc"), std::string::npos);
    EXPECT_EQ(a.qrcode().empty(), d.mod == modelo::nfe);
    EXPECT_EQ(m.ler(chave(d.mod, d.numero)).get_situacao(), situacao::autorizado);

    msg::RequisicaoConsultarDocumentoEletronico consulta;
    consulta.set_cnpj(cnpj_mundo);
    consulta.set_chave(k);
    msg::RespostaConsultarDocumentoEletronico rc;
    ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::ConsultarDocumentoEletronico, consulta, rc).ok());
    ASSERT_FALSE(rc.has_erro()) << rc.erro().mensagem();
    EXPECT_EQ(rc.situacao_documento(), data::AUTORIZADO);
    EXPECT_EQ(rc.chave(), k);
    EXPECT_EQ(rc.numero(), d.numero);
    EXPECT_EQ(rc.serie(), 1u);
    EXPECT_EQ(rc.protocolo_autorizacao(), std::to_string(a.numero_protocolo_autorizacao()));
    EXPECT_TRUE(rc.has_data_emissao());
    EXPECT_TRUE(rc.has_data_autorizacao());
    EXPECT_FALSE(rc.has_data_cancelamento());
    EXPECT_EQ(rc.protocolo_cancelamento(), "");
  }
  const std::string k = chave(modelo::nfe, 8101).to_string();

  msg::RequisicaoCartaCorrecao carta;
  carta.set_cnpj(cnpj_mundo);
  carta.set_chave(k);
  carta.set_numero_sequencial(1);
  carta.set_correcao("Correcao do endereco do destinatario da mercadoria");
  msg::RespostaCartaCorrecao rcc;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::CartaCorrecao, carta, rcc).ok());
  ASSERT_FALSE(rcc.has_erro()) << rcc.erro().mensagem();
  EXPECT_EQ(rcc.codigo_status(), 135u);
  EXPECT_FALSE(rcc.motivo().empty());
  EXPECT_FALSE(rcc.protocolo().empty());
  EXPECT_EQ(rcc.chave(), "");

  msg::RequisicaoCancelamento cancelar;
  cancelar.set_cnpj(cnpj_mundo);
  cancelar.set_chave(k);
  cancelar.set_justificativa("Cancelamento por erro de digitacao");
  msg::RespostaCancelamento rx;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Cancelar, cancelar, rx).ok());
  ASSERT_FALSE(rx.has_erro()) << rx.erro().mensagem();
  EXPECT_EQ(rx.codigo_status(), 135u);
  EXPECT_NE(rx.numero_protocolo_cancelamento(), 0u);
  EXPECT_TRUE(rx.has_data_cancelamento());
  EXPECT_NE(rx.xml_distribuicao().find("procEventoNFe"), std::string::npos);
  EXPECT_TRUE(m.sefaz().cancelada(k));
  EXPECT_EQ(m.ler(chave(modelo::nfe, 8101)).get_protocolo_cancelamento().value_or(0),
            rx.numero_protocolo_cancelamento());

  msg::RequisicaoRecuperarXml recuperar;
  recuperar.set_cnpj(cnpj_mundo);
  recuperar.set_chave(k);
  msg::RespostaRecuperarXml rr;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::RecuperarXml, recuperar, rr).ok());
  ASSERT_FALSE(rr.has_erro()) << rr.erro().mensagem();
  EXPECT_EQ(rr.situacao_documento(), data::CANCELADO);
  EXPECT_NE(rr.xml_autorizacao().find("<nfeProc"), std::string::npos);
  EXPECT_NE(rr.xml_cancelamento().find("procEventoNFe"), std::string::npos);
  EXPECT_NE(rr.xml_carta_correcao().find("110110"), std::string::npos);

  msg::RequisicaoInutilizacao inutilizar;
  inutilizar.set_cnpj(cnpj_mundo);
  inutilizar.set_modelo(55);
  inutilizar.set_serie(1);
  inutilizar.set_ano(2026);
  inutilizar.set_numero_inicial(8500);
  inutilizar.set_numero_final(8510);
  inutilizar.set_justificativa("Numeracao pulada por falha do sistema emissor");
  msg::RespostaInutilizacao rin;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Inutilizar, inutilizar, rin).ok());
  ASSERT_FALSE(rin.has_erro()) << rin.erro().mensagem();
  EXPECT_EQ(rin.codigo_status(), 102u);
  EXPECT_NE(rin.numero_protocolo(), 0u);
  EXPECT_NE(rin.xml_distribuicao().find("<ProcInutNFe"), std::string::npos);
  EXPECT_TRUE(m.sefaz().inutilizada("11222333000181", 1, 8505));
  // The same range again is refused by the system's own records.
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Inutilizar, inutilizar, rin).ok());
  ASSERT_TRUE(rin.has_erro());
  EXPECT_EQ(rin.erro().codigo_inutilizacao(), data::NUMERACAO_JA_INUTILIZADA);
  EXPECT_EQ(rin.codigo_status(), 0u);

  msg::RequisicaoResolverDocumento resolver;
  resolver.set_cnpj(cnpj_mundo);
  resolver.set_chave(chave(modelo::nfce, 8102).to_string());
  msg::RespostaResolverDocumento rres;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Resolver, resolver, rres).ok());
  ASSERT_FALSE(rres.has_erro()) << rres.erro().mensagem();
  EXPECT_EQ(rres.situacao_documento(), data::AUTORIZADO);
  EXPECT_NE(rres.numero_protocolo(), 0u);
}

// The member of the oneof and its value, the message.
struct codigo_visto {
  data::Erro::CodigoCase membro;
  int valor;
  std::string mensagem;
  bool operator==(const codigo_visto&) const = default;
};
std::ostream& operator<<(std::ostream& o, const codigo_visto& c) {
  return o << "{" << c.membro << ", " << c.valor << ", \"" << c.mensagem << "\"}";
}
codigo_visto codigo(const data::Erro& e) {
  int valor = e.codigo_geral();
  if (e.codigo_case() == data::Erro::kCodigoAutorizacao) valor = e.codigo_autorizacao();
  if (e.codigo_case() == data::Erro::kCodigoInutilizacao) valor = e.codigo_inutilizacao();
  return {e.codigo_case(), valor, e.mensagem()};
}
codigo_visto geral(int valor, std::string mensagem) { return {data::Erro::kCodigoGeral, valor, std::move(mensagem)}; }

// The `erro` of one call; status OK and an `erro` are required.
template <class Stub, class Request, class Response>
codigo_visto erro_de(Stub& stub, ::grpc::Status (Stub::*metodo)(::grpc::ClientContext*, const Request&, Response*),
                     const Request& pedido) {
  Response resposta;
  const auto status = chamar(stub, metodo, pedido, resposta);
  EXPECT_TRUE(status.ok()) << status.error_message();
  EXPECT_TRUE(resposta.has_erro());
  return codigo(resposta.erro());
}

const std::string desconhecido = "Erro desconhecido";

// The (category, code) table through the server: each refusal of a step and
// a sample of the operations' failures, as the client reads them.
TEST_F(legado, refusals_and_failures_as_the_client_sees_them) {
  m.guardar(modelo::nfe, 8201, situacao::autorizado);
  const std::string guardada = chave(modelo::nfe, 8201).to_string();
  const std::string ausente = chave(modelo::nfe, 8299).to_string();
  const std::uint64_t nao_cadastrada = 99888777000100ULL;
  const std::uint64_t outra_raiz = 12345678000195ULL;

  auto autorizar = [&](std::string xml, std::uint64_t cnpj = cnpj_mundo) {
    msg::RequisicaoAutorizacao r;
    r.set_cnpj(cnpj);
    r.set_xml(std::move(xml));
    return erro_de(nfe, &svc::NFe::Stub::Autorizar, r);
  };
  auto cancelar = [&](std::uint64_t cnpj, const std::string& k, const std::string& substituta = "") {
    msg::RequisicaoCancelamento r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    r.set_justificativa("Cancelamento por erro de digitacao");
    r.set_chave_substituta(substituta);
    return erro_de(nfe, &svc::NFe::Stub::Cancelar, r);
  };
  auto consultar = [&](std::uint64_t cnpj, const std::string& k) {
    msg::RequisicaoConsultarDocumentoEletronico r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::ConsultarDocumentoEletronico, r);
  };
  auto ultimo = [&](std::uint64_t cnpj, int modelo_legado, std::uint32_t serie) {
    msg::RequisicaoConsultarUltimoDocumentoEletronico r;
    r.set_cnpj(cnpj);
    r.set_modelo(static_cast<data::Modelo>(modelo_legado));
    r.set_serie(serie);
    return erro_de(nfe, &svc::NFe::Stub::ConsultarUltimoDocumentoEletronico, r);
  };
  auto inutilizar = [&](std::uint32_t modelo_fiscal, std::uint32_t ano) {
    msg::RequisicaoInutilizacao r;
    r.set_cnpj(cnpj_mundo);
    r.set_modelo(modelo_fiscal);
    r.set_serie(2);
    r.set_ano(ano);
    r.set_numero_inicial(1);
    r.set_numero_final(2);
    r.set_justificativa("Numeracao pulada por falha do sistema emissor");
    return erro_de(nfe, &svc::NFe::Stub::Inutilizar, r);
  };
  auto recuperar = [&](std::uint64_t cnpj, const std::string& k) {
    msg::RequisicaoRecuperarXml r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::RecuperarXml, r);
  };
  auto resolver = [&](const std::string& k) {
    msg::RequisicaoResolverDocumento r;
    r.set_cnpj(cnpj_mundo);
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::Resolver, r);
  };
  auto descartar = [&](const std::string& k) {
    msg::RequisicaoDescartarDocumento r;
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::Descartar, r);
  };
  auto carta = [&](std::uint64_t cnpj, const std::string& k) {
    msg::RequisicaoCartaCorrecao r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    r.set_correcao("Correcao do endereco do destinatario da mercadoria");
    return erro_de(nfe, &svc::NFe::Stub::CartaCorrecao, r);
  };
  auto insucesso = [&](std::uint64_t cnpj, const std::string& k, int motivo) {
    msg::RequisicaoInsucessoEntregaNFe r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    r.set_motivo(static_cast<msg::RequisicaoInsucessoEntregaNFe::Motivo>(motivo));
    return erro_de(nfe, &svc::NFe::Stub::InsucessoEntregaNFe, r);
  };
  auto cancelar_insucesso = [&](std::uint64_t cnpj, const std::string& k) {
    msg::RequisicaoCancelarInsucessoEntregaNFe r;
    r.set_cnpj(cnpj);
    r.set_chave(k);
    return erro_de(nfe, &svc::NFe::Stub::CancelarInsucessoEntregaNFe, r);
  };
  auto ambiente = [&](std::uint64_t cnpj, int valor) {
    msg::RequisicaoMudarAmbiente r;
    r.set_cnpj(cnpj);
    r.set_ambiente(static_cast<msg::RequisicaoMudarAmbiente::Ambiente>(valor));
    return erro_de(configuracao, &svc::Configuracao::Stub::MudarAmbiente, r);
  };
  auto modo = [&](std::uint64_t cnpj, int valor) {
    msg::RequisicaoAlterarModoEmissao r;
    r.set_cnpj(cnpj);
    r.set_modo_emissao(static_cast<msg::RequisicaoAlterarModoEmissao::ModoEmissao>(valor));
    return erro_de(configuracao, &svc::Configuracao::Stub::AlterarModoEmissao, r);
  };
  auto gerais = [&](std::uint64_t cnpj, int versao) {
    msg::RequisicaoAlterarConfiguracoesGerais r;
    r.set_cnpj(cnpj);
    r.set_versao_documento(static_cast<msg::RequisicaoAlterarConfiguracoesGerais::VersaoDocumento>(versao));
    return erro_de(configuracao, &svc::Configuracao::Stub::AlterarConfiguracoesGerais, r);
  };
  auto standby = [&](std::uint64_t cnpj) {
    msg::RequisicaoConfigurarStandBy r;
    r.set_cnpj(cnpj);
    return erro_de(configuracao, &svc::Configuracao::Stub::ConfigurarStandBy, r);
  };
  auto standby_documento = [&](const std::string& k) {
    msg::RequisicaoConfigurarStandByDocumento r;
    r.set_chave(k);
    r.set_habilitar(true);
    return erro_de(configuracao, &svc::Configuracao::Stub::ConfigurarStandByDocumento, r);
  };
  auto certificado = [&](std::uint64_t cnpj) {
    msg::RequisicaoAtualizarCertificado r;
    r.set_cnpj(cnpj);
    r.set_senha_certificado("1234");
    return erro_de(configuracao, &svc::Configuracao::Stub::AtualizarCertificado, r);
  };
  auto vencimento = [&](std::uint64_t cnpj) {
    msg::RequisicaoConsultarVencimentoCertificado r;
    r.set_cnpj(cnpj);
    return erro_de(configuracao, &svc::Configuracao::Stub::ConsultarVencimentoCertificado, r);
  };

  const std::string cnpj_invalido = "CNPJ inválido.";
  const std::string chave_invalida = "Chave de acesso inválida.";
  const std::string nao_cadastrada_msg = "A empresa não está cadastrada no servidor";
  const std::string nao_encontrado = "O documento eletrônico não foi encontrado";
  const struct caso {
    const char* nome;
    std::function<codigo_visto()> chamada;
    codigo_visto esperado;
  } casos[] = {
      {"Autorizar: CNPJ 0", [&] { return autorizar(xml_de(modelo::nfe, 8202), 0); },
       geral(detail::CnpjInvalido, cnpj_invalido)},
      {"Autorizar: XML que não analisa", [&] { return autorizar("<NFe><infNFe"); },
       geral(data::DESCONHECIDO, desconhecido)},
      {"Autorizar: sem Id", [&] { return autorizar("<NFe><infNFe versao=\"4.00\"/></NFe>"); },
       geral(data::ARGUMENTO_INVALIDO, chave_invalida)},
      {"Autorizar: chave de outra raiz", [&] { return autorizar(xml_de(modelo::nfe, 8203), outra_raiz); },
       geral(data::DESCONHECIDO, desconhecido)},
      {"Cancelar: chave vazia com CNPJ inválido", [&] { return cancelar(0, ""); },
       geral(data::ARGUMENTO_INVALIDO, chave_invalida)},
      {"Cancelar: CNPJ inválido", [&] { return cancelar(5, guardada); }, geral(detail::CnpjInvalido, cnpj_invalido)},
      {"Cancelar: substituta malformada", [&] { return cancelar(cnpj_mundo, guardada, "123"); },
       geral(data::ARGUMENTO_INVALIDO, "Chave de acesso substituta inválida.")},
      {"Cancelar: documento ausente", [&] { return cancelar(cnpj_mundo, ausente); },
       geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      {"Consultar: não guardado", [&] { return consultar(cnpj_mundo, ausente); },
       geral(data::FALHA_AO_ENCONTRAR_DOCUMENTO, "Não foi possível encontrar um documento.")},
      {"Consultar: chave vazia", [&] { return consultar(cnpj_mundo, ""); },
       geral(data::FALHA_AO_CONVERTER_VALOR, "Erro ao converter valor")},
      {"Consultar: raiz diferente", [&] { return consultar(outra_raiz, guardada); },
       geral(data::DESCONHECIDO, desconhecido)},
      {"Último: série sem documentos", [&] { return ultimo(cnpj_mundo, 0, 77); },
       geral(data::FALHA_AO_ENCONTRAR_DOCUMENTO, "Não foi possível encontrar um documento.")},
      {"Último: modelo 2", [&] { return ultimo(cnpj_mundo, 2, 1); },
       geral(data::ARGUMENTO_INVALIDO, "Modelo da nota é inválido.")},
      {"Último: empresa não cadastrada", [&] { return ultimo(nao_cadastrada, 1, 1); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
      {"Inutilizar: modelo 0", [&] { return inutilizar(0, 26); },
       geral(data::ARGUMENTO_INVALIDO, "Modelo da nota é inválido.")},
      // The operation pushes its internal error over the refused year.
      {"Inutilizar: ano 1999", [&] { return inutilizar(65, 1999); },
       geral(data::ERRO_INTERNO, "Ocorreu um erro interno")},
      {"RecuperarXml: chave malformada", [&] { return recuperar(cnpj_mundo, "abc"); },
       geral(data::ARGUMENTO_INVALIDO, chave_invalida)},
      {"RecuperarXml: CNPJ e chave inválidos", [&] { return recuperar(0, "abc"); },
       geral(detail::CnpjInvalido, cnpj_invalido)},
      {"RecuperarXml: não guardado", [&] { return recuperar(cnpj_mundo, ausente); },
       geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      {"Resolver: chave malformada", [&] { return resolver("abc"); }, geral(data::DESCONHECIDO, desconhecido)},
      {"Descartar: não guardado", [&] { return descartar(ausente); },
       geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      // The operation looks the key up as received before converting it.
      {"Descartar: chave vazia", [&] { return descartar(""); }, geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      {"CartaCorrecao: chave malformada", [&] { return carta(cnpj_mundo, "abc"); },
       geral(data::ARGUMENTO_INVALIDO, "Chave de acesso inválida")},
      {"CartaCorrecao: raiz diferente", [&] { return carta(outra_raiz, guardada); },
       geral(data::DESCONHECIDO, desconhecido)},
      {"Insucesso: chave malformada", [&] { return insucesso(0, "abc", 0); },
       geral(data::FALHA_AO_CONVERTER_VALOR, chave_invalida)},
      {"Insucesso: CNPJ inválido", [&] { return insucesso(5, guardada, 0); },
       geral(data::FALHA_AO_CONVERTER_VALOR, cnpj_invalido)},
      {"Insucesso: motivo 4", [&] { return insucesso(cnpj_mundo, guardada, 4); },
       geral(data::ARGUMENTO_INVALIDO, "Motivo do insucesso da entrega da NFe inválido.")},
      {"CancelarInsucesso: CNPJ e chave inválidos", [&] { return cancelar_insucesso(5, "abc"); },
       geral(data::FALHA_AO_CONVERTER_VALOR, cnpj_invalido)},
      {"CancelarInsucesso: chave malformada", [&] { return cancelar_insucesso(cnpj_mundo, "abc"); },
       geral(data::FALHA_AO_CONVERTER_VALOR, chave_invalida)},
      {"MudarAmbiente: 2", [&] { return ambiente(cnpj_mundo, 2); },
       geral(data::ARGUMENTO_INVALIDO, "Ambiente inválido.")},
      {"MudarAmbiente: CNPJ e ambiente inválidos", [&] { return ambiente(0, 2); },
       geral(detail::CnpjInvalido, cnpj_invalido)},
      {"MudarAmbiente: não cadastrada", [&] { return ambiente(nao_cadastrada, 1); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
      {"AlterarModoEmissao: 7", [&] { return modo(cnpj_mundo, 7); },
       geral(data::ARGUMENTO_INVALIDO, "Modo de emissão inválido.")},
      {"AlterarConfiguracoesGerais: versão 2", [&] { return gerais(cnpj_mundo, 2); },
       geral(data::ARGUMENTO_INVALIDO, "Versão do documento inválida.")},
      {"AlterarConfiguracoesGerais: não cadastrada", [&] { return gerais(nao_cadastrada, 1); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
      {"ConfigurarStandBy: não cadastrada", [&] { return standby(nao_cadastrada); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
      {"ConfigurarStandByDocumento: chave desconhecida", [&] { return standby_documento("abc"); },
       geral(data::DOCUMENTO_NAO_EXISTE, nao_encontrado)},
      {"AtualizarCertificado: arquivo vazio", [&] { return certificado(cnpj_mundo); },
       geral(data::CERTIFICADO_INVALIDO, "Não foi possível carregar o certificado")},
      {"ConsultarVencimentoCertificado: não cadastrada", [&] { return vencimento(nao_cadastrada); },
       geral(data::EMPRESA_NAO_CADASTRADA, nao_cadastrada_msg)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(c.chamada(), c.esperado);
  }
  // Nothing was sent for the refused requests.
  EXPECT_FALSE(m.sefaz().protocolo_autorizacao(chave(modelo::nfe, 8202).to_string()).has_value());
  EXPECT_FALSE(m.sefaz().cancelada(guardada));
  EXPECT_EQ(m.ler(chave(modelo::nfe, 8201)).get_situacao(), situacao::autorizado);
}

// A rejection carries both the `erro` and the tax authority's answer.
TEST_F(legado, rejection_fills_the_reply_and_the_error) {
  const std::string k = chave(modelo::nfe, 8301).to_string();
  rejeitar(sefaz::servico::autorizacao, k, 539, "Rejeição: Duplicidade de NF-e");
  msg::RespostaAutorizacao a;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Autorizar, pedido_autorizar(modelo::nfe, 8301), a).ok());
  ASSERT_TRUE(a.has_erro());
  EXPECT_EQ(codigo(a.erro()),
            geral(data::ERRO_NA_RECEITA,
                  "A receita completou a operação mas o código status retornado indica que ocorreu um erro"));
  EXPECT_EQ(a.erro().argumentos().at("receita_codigo_status"), "539");
  EXPECT_EQ(a.codigo_status(), 539u);
  EXPECT_EQ(a.motivo(), "Rejeição: Duplicidade de NF-e");
  EXPECT_EQ(a.situacao_documento(), data::REJEITADO);
  EXPECT_EQ(a.numero_protocolo_autorizacao(), 0u);

  // The correction letter refused: the same, without protocol; the delivery
  // failure refused: the `erro` alone.
  const std::string autorizada = m.autorizar(modelo::nfe, 8302).get_chave().toStdString();
  rejeitar(sefaz::servico::evento, autorizada, 573, "Rejeição: Duplicidade de Evento");
  msg::RequisicaoCartaCorrecao carta;
  carta.set_cnpj(cnpj_mundo);
  carta.set_chave(autorizada);
  carta.set_correcao("Correcao do endereco do destinatario da mercadoria");
  msg::RespostaCartaCorrecao rc;
  // A sequence number of 300 reaches the event as 255, which it refuses;
  // cut to its low bits it would have been 44 and gone out.
  carta.set_numero_sequencial(300);
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::CartaCorrecao, carta, rc).ok());
  ASSERT_TRUE(rc.has_erro());
  EXPECT_EQ(rc.erro().argumentos().at("campo"), "nSeqEvento");
  carta.set_numero_sequencial(2);
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::CartaCorrecao, carta, rc).ok());
  ASSERT_TRUE(rc.has_erro());
  EXPECT_EQ(rc.erro().codigo_geral(), data::ERRO_NA_RECEITA) << rc.erro().DebugString();
  EXPECT_EQ(rc.codigo_status(), 573u);
  EXPECT_EQ(rc.motivo(), "Rejeição: Duplicidade de Evento");

  msg::RequisicaoInsucessoEntregaNFe insucesso;
  insucesso.set_cnpj(cnpj_mundo);
  insucesso.set_chave(autorizada);
  insucesso.set_numero_sequencial(1);
  *insucesso.mutable_data_hora_emissao() = detail::ConverterDataHora(velk::core::v6::datetime::now(-10800));
  *insucesso.mutable_data_hora_tentativa_entrega() = insucesso.data_hora_emissao();
  insucesso.set_numero_tentativa_entrega(1000);
  insucesso.set_motivo(msg::RequisicaoInsucessoEntregaNFe::RecusaDoRecebedor);
  insucesso.set_hash_tentativa_entrega("L9ThxnotKPzthJ7hu3bnORuT6xI=");
  insucesso.mutable_latitude_entrega()->set_number(-235);
  insucesso.mutable_latitude_entrega()->set_factor(1);
  insucesso.mutable_longitude_entrega()->set_number(-466);
  insucesso.mutable_longitude_entrega()->set_factor(1);
  msg::RespostaInsucessoEntregaNFe ri;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::InsucessoEntregaNFe, insucesso, ri).ok());
  ASSERT_TRUE(ri.has_erro());
  EXPECT_EQ(ri.erro().codigo_geral(), data::ERRO_NA_RECEITA) << ri.erro().DebugString();
  EXPECT_EQ(ri.codigo_status(), 0u);
  EXPECT_EQ(ri.motivo(), "");

  // Accepted now, and cancelled.
  m.sefaz().limpar_regras();
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::InsucessoEntregaNFe, insucesso, ri).ok());
  ASSERT_FALSE(ri.has_erro()) << ri.erro().mensagem();
  EXPECT_EQ(ri.codigo_status(), 135u);
  EXPECT_FALSE(ri.protocolo().empty());
  EXPECT_TRUE(ri.has_data_hora_autorizacao());
  msg::RequisicaoCancelarInsucessoEntregaNFe cancela;
  cancela.set_cnpj(cnpj_mundo);
  cancela.set_chave(autorizada);
  cancela.set_numero_sequencial(1);
  *cancela.mutable_data_hora_emissao() = insucesso.data_hora_emissao();
  msg::RespostaCancelarInsucessoEntregaNFe rx;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::CancelarInsucessoEntregaNFe, cancela, rx).ok());
  ASSERT_FALSE(rx.has_erro()) << rx.erro().mensagem();
  EXPECT_EQ(rx.codigo_status(), 135u);
  EXPECT_FALSE(rx.protocolo().empty());
  EXPECT_TRUE(rx.has_data_hora_cancelamento());
}

// The company's settings, certificate and standby changed through the API
// and read back from the database.
TEST_F(legado, company_settings_certificate_and_standby) {
  using empresa = repository::entity::empresa;
  const std::string texto = "11444777000242";
  const std::uint64_t numero = 11444777000242ULL;
  m.registrar_empresa(texto, {.cnpj = texto});
  auto ler = [&] {
    TOVRA::Sql::Error erro;
    velk::core::v6::result::stack s;
    auto e = empresa::obter_por_cnpj(app::database::obter_conexao_principal(erro),
                                     velk::erp::v10::cnpj::from_string(texto).value(), s);
    EXPECT_TRUE(e.has_value());
    return *e;
  };
  auto sem_erro = [](const auto& resposta) { return !resposta.has_erro() && resposta.ByteSizeLong() == 0; };

  const struct {
    msg::RequisicaoAlterarModoEmissao::ModoEmissao legado;
    velk::erp::v10::fiscal::tipo_emissao tipo;
  } modos[] = {{msg::RequisicaoAlterarModoEmissao::Fs, velk::erp::v10::fiscal::tipo_emissao::contingencia_fs_ia},
               {msg::RequisicaoAlterarModoEmissao::Scan, velk::erp::v10::fiscal::tipo_emissao::contingencia_scan},
               {msg::RequisicaoAlterarModoEmissao::Normal, velk::erp::v10::fiscal::tipo_emissao::normal}};
  for (const auto& c : modos) {
    msg::RequisicaoAlterarModoEmissao r;
    r.set_cnpj(numero);
    r.set_modo_emissao(c.legado);
    msg::RespostaAlterarModoEmissao resposta;
    ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::AlterarModoEmissao, r, resposta).ok());
    EXPECT_TRUE(sem_erro(resposta)) << resposta.erro().mensagem();
    EXPECT_EQ(ler().get_modo_emissao(), c.tipo);
  }

  msg::RequisicaoAlterarConfiguracoesGerais gerais;
  gerais.set_cnpj(numero);
  gerais.set_versao_documento(msg::RequisicaoAlterarConfiguracoesGerais::Venus);
  gerais.set_fuso(-3);
  msg::RespostaAlterarConfiguracoesGerais rg;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::AlterarConfiguracoesGerais, gerais, rg).ok());
  EXPECT_TRUE(sem_erro(rg)) << rg.erro().mensagem();
  EXPECT_EQ(ler().get_fuso_horario(), -3);
  EXPECT_EQ(ler().get_versao_documento(), empresa::versao::v4_00);

  msg::RequisicaoAlterarInformacoesEmpresa info;
  info.set_cnpj(numero);
  info.set_email("");
  info.set_razao_social("Razão Nova Ltda");
  msg::RespostaAlterarInformacoesEmpresa rinfo;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::AlterarInformacoesEmpresa, info, rinfo).ok());
  EXPECT_TRUE(sem_erro(rinfo)) << rinfo.erro().mensagem();
  EXPECT_EQ(ler().get_razao_social(), QStringLiteral("Razão Nova Ltda"));
  EXPECT_EQ(ler().get_uf(), QStringLiteral("SP"));

  msg::RequisicaoMudarAmbiente amb;
  amb.set_cnpj(numero);
  amb.set_ambiente(msg::RequisicaoMudarAmbiente::Producao);
  msg::RespostaMudarAmbiente ramb;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::MudarAmbiente, amb, ramb).ok());
  EXPECT_TRUE(sem_erro(ramb)) << ramb.erro().mensagem();
  EXPECT_EQ(ler().get_ambiente(), velk::erp::v10::erfb::ambiente::producao);

  // A new certificate with a password outside ASCII, and its expiry.
  certificates::options novo{.cnpj = texto, .password = "sênha"};
  novo.not_after_seconds = 40 * 86400;
  const auto pkcs12 = certificates::make(novo).pkcs12;
  msg::RequisicaoAtualizarCertificado cert;
  cert.set_cnpj(numero);
  cert.set_senha_certificado("sênha");
  cert.set_certificado(std::string(pkcs12.chars(), pkcs12.size()));
  msg::RespostaAtualizarCertificado rcert;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::AtualizarCertificado, cert, rcert).ok());
  EXPECT_TRUE(sem_erro(rcert)) << rcert.erro().mensagem();
  msg::RequisicaoConsultarVencimentoCertificado venc;
  venc.set_cnpj(numero);
  msg::RespostaConsultarVencimentoCertificado rvenc;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConsultarVencimentoCertificado, venc, rvenc).ok());
  EXPECT_FALSE(rvenc.has_erro()) << rvenc.erro().mensagem();
  ASSERT_TRUE(rvenc.has_vencimento_certificado());
  const QDate esperado = QDateTime::currentDateTimeUtc().addSecs(40 * 86400).date();
  EXPECT_LE(std::abs(QDate(static_cast<int>(rvenc.vencimento_certificado().year()),
                           static_cast<int>(rvenc.vencimento_certificado().month()),
                           static_cast<int>(rvenc.vencimento_certificado().day()))
                         .daysTo(esperado)),
            1);

  // Standby of the company for the largest number of minutes, then lifted.
  msg::RequisicaoConfigurarStandBy sb;
  sb.set_cnpj(numero);
  sb.set_minutos_standby(4294967295u);
  msg::RespostaConfigurarStandBy rsb;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConfigurarStandBy, sb, rsb).ok());
  EXPECT_TRUE(sem_erro(rsb)) << rsb.erro().mensagem();
  sb.set_minutos_standby(0);
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConfigurarStandBy, sb, rsb).ok());
  EXPECT_TRUE(sem_erro(rsb)) << rsb.erro().mensagem();

  // Standby of one document, on and off.
  m.guardar(modelo::nfe, 8401, situacao::autorizado);
  msg::RequisicaoConfigurarStandByDocumento sd;
  sd.set_chave(chave(modelo::nfe, 8401).to_string());
  sd.set_habilitar(true);
  msg::RespostaConfigurarStandByDocumento rsd;
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConfigurarStandByDocumento, sd, rsd).ok());
  EXPECT_TRUE(sem_erro(rsd)) << rsd.erro().mensagem();
  EXPECT_EQ(m.ler(chave(modelo::nfe, 8401)).get_situacao(), situacao::standby);
  sd.set_habilitar(false);
  ASSERT_TRUE(chamar(configuracao, &svc::Configuracao::Stub::ConfigurarStandByDocumento, sd, rsd).ok());
  EXPECT_TRUE(sem_erro(rsd)) << rsd.erro().mensagem();
  EXPECT_EQ(m.ler(chave(modelo::nfe, 8401)).get_situacao(), situacao::autorizado);

  // Discard of a registered document of long ago, then it is gone.
  m.guardar(modelo::nfe, 8402, situacao::registrado);
  const std::string k = chave(modelo::nfe, 8402).to_string();
  m.executar("UPDATE documento_eletronico SET data_emissao = '2020-01-01 00:00:00' WHERE chave = '" + k + "'");
  msg::RequisicaoDescartarDocumento descartar;
  descartar.set_chave(k);
  msg::RespostaDescartarDocumento rd;
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Descartar, descartar, rd).ok());
  EXPECT_TRUE(sem_erro(rd)) << rd.erro().mensagem();
  ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Descartar, descartar, rd).ok());
  EXPECT_EQ(rd.erro().codigo_geral(), data::DOCUMENTO_NAO_EXISTE);
}

// "old_grpc.json" picks the NFC-e QR-code version on every call; a file that
// fails the configuration checks, or a value outside 1 to 3, means version 2.
TEST_F(legado, qr_code_version_of_old_grpc_json) {
  const auto arquivo = diretorio_configuracao() / "old_grpc.json";
  const struct {
    const char* conteudo;  // nullptr: no file
    mode_t modo;
    const char* marca;
  } casos[] = {
      {nullptr, 0600, "|2|"},
      {R"({"qrcode_version": 3})", 0600, "|3|"},
      {R"({"qrcode_version": 3})", 0644, "|2|"},
      {R"({"qrcode_version": 4})", 0600, "|2|"},
      {R"({"qrcode_version": "3"})", 0600, "|2|"},
      {R"([3])", 0600, "|2|"},
      {"", 0600, "|2|"},
      {R"({"qrcode_version": 2})", 0600, "|2|"},
  };
  std::uint32_t numero = 8601;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.conteudo ? c.conteudo : "(none)");
    std::filesystem::remove(arquivo);
    if (c.conteudo) tovra::test::write_file(arquivo, c.conteudo, c.modo);
    msg::RespostaAutorizacao a;
    ASSERT_TRUE(chamar(nfe, &svc::NFe::Stub::Autorizar, pedido_autorizar(modelo::nfce, numero), a).ok());
    ASSERT_FALSE(a.has_erro()) << a.erro().DebugString();
    const std::string k = chave(modelo::nfce, numero).to_string();
    EXPECT_NE(a.qrcode().find(k + c.marca), std::string::npos) << a.qrcode();
    ++numero;
  }
  std::filesystem::remove(arquivo);
}

}  // namespace
}  // namespace tovra::test::cancelamento
