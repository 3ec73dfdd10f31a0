#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "connect_proxy.h"
#include "configuration/type/web_server.h"
#include "support/certificates.h"
#include "support/descritores.h"
#include "support/paths.h"
#include "support/sefaz/sefaz_double.h"
#include "support/temp_dir.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/servico/result_category.h"
#include "velk/erp/erfb/nfe/servico/soap.h"
#include "velk/xml/document.h"
#include "../nfe_exemplo.h"

namespace {

namespace nfe = velk::erp::v10::erfb::nfe;
namespace srv = velk::erp::v10::erfb::nfe::servico;
namespace sefaz = tovra::test::sefaz;
namespace res = velk::core::v6::result;
namespace xml = velk::xml::v6;

constexpr const char* cnpj = "11222333000181";
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

class transporte_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sefaz::sefaz_double::opcoes op;
    op.schemas_dir = tovra::test::schemas_dir().string();
    duplo_ = new sefaz::sefaz_double(op);
    dir_ = new tovra::test::temp_dir("tovra-servico");
    std::ofstream(*dir_ / "ca.pem") << duplo_->ca_pem();
    std::ofstream(*dir_ / "outra_ca.pem") << tovra::test::certificates::make().ca_pem;
    auto emitido = duplo_->emitir_certificado(cnpj);
    res::stack rs;
    certificado_ = new velk::cryptography::v6::pkcs12(
        velk::cryptography::v6::pkcs12::from_byte_array(velk::core::v6::byte_array(emitido.pkcs12), emitido.senha, rs));
    ASSERT_FALSE(rs.failed());
  }
  static void TearDownTestSuite() {
    delete certificado_;
    delete dir_;
    delete duplo_;
  }
  void SetUp() override { duplo_->limpar_regras(); }
  void TearDown() override {
    duplo_->definir_conexoes(sefaz::sefaz_double::conexoes::aceitas);
    duplo_->segurar_handshake(milliseconds(0));
    for (const auto& f : duplo_->falhas_internas()) ADD_FAILURE() << "resposta fora do esquema: " << f;
  }

  // The value of the current item's argument, empty when it has none.
  static std::string argumento(const res::stack& s, std::string_view nome) {
    for (const auto& a : s.current().get_arguments())
      if (a.get_name() == nome) return a.get_value();
    return {};
  }

  // Whether `feito` holds within a few seconds.
  template <class F>
  static bool esperar(F feito) {
    const auto limite = steady_clock::now() + 10s;
    while (!feito()) {
      if (steady_clock::now() > limite) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  srv::configuracao_transporte configuracao(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    srv::configuracao_transporte c;
    c.certificado = *certificado_;
    c.arquivo_ca = (*dir_ / "ca.pem").string();
    c.timeout = timeout;
    return c;
  }

  static nfe::web_server_info ws(sefaz::servico s) {
    nfe::web_server_info w;
    w.set_endpoint_url(duplo_->url(s));
    w.set_action_url(sefaz::acao(s));
    w.set_namespace_url(sefaz::namespace_wsdl(s));
    return w;
  }

  static xml::element ler(const std::string& texto) {
    xml::document d;
    res::stack rs;
    EXPECT_TRUE(d.load(std::string_view(texto), rs));
    return *d.get_root();
  }

  static std::string consulta(const std::string& chave) {
    return "<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
           "<xServ>CONSULTAR</xServ><chNFe>" +
           chave + "</chNFe></consSitNFe>";
  }

  // A signed NFe of the example layout inside an enviNFe.
  static std::string lote(std::uint32_t numero, const velk::cryptography::v6::pkcs12& cert, bool sincrono = true) {
    tovra::test::nfe::opcoes o;
    o.numero = numero;
    return lote(o, cert, sincrono);
  }
  static std::string lote(const tovra::test::nfe::opcoes& o, const velk::cryptography::v6::pkcs12& cert,
                          bool sincrono = true) {
    res::stack rs;
    auto doc = nfe::sefaz_data::requisicao::documento_fiscal::from_xml(tovra::test::nfe::documento(o), rs);
    EXPECT_TRUE(doc.assinar(cert, rs));
    EXPECT_FALSE(rs.failed());
    return std::string(
               "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
               "<indSinc>") +
           (sincrono ? "1" : "0") + "</indSinc>" + doc.get_xml().get_contents() + "</enviNFe>";
  }

  static std::string chave(std::uint32_t numero) {
    tovra::test::nfe::opcoes o;
    o.numero = numero;
    return tovra::test::nfe::chave(o).to_string();
  }

  xml::element chamar(sefaz::servico s, const std::string& mensagem, res::stack& rs,
                      const srv::configuracao_transporte& c) {
    auto t = srv::criar_transporte_curl();
    return srv::chamar(*t, ws(s), ler(mensagem), c, rs);
  }
  xml::element chamar(sefaz::servico s, const std::string& mensagem, res::stack& rs) {
    return chamar(s, mensagem, rs, configuracao());
  }

  static std::string cstat(const xml::element& e, std::initializer_list<std::string_view> caminho = {"cStat"}) {
    const xml::element* c = e.find_path(caminho);
    return c ? c->get_text() : "";
  }

  static sefaz::sefaz_double* duplo_;
  static tovra::test::temp_dir* dir_;
  static velk::cryptography::v6::pkcs12* certificado_;
};

sefaz::sefaz_double* transporte_test::duplo_ = nullptr;
tovra::test::temp_dir* transporte_test::dir_ = nullptr;
velk::cryptography::v6::pkcs12* transporte_test::certificado_ = nullptr;

TEST_F(transporte_test, consulta_de_chave_desconhecida_e_resposta_e_o_certificado_chega_ao_duplo) {
  res::stack rs;
  auto antes = duplo_->requisicoes().size();
  xml::element r = chamar(sefaz::servico::consulta, consulta(chave(9001)), rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(r.get_name(), "retConsSitNFe");
  EXPECT_EQ(cstat(r), "217");
  auto vistas = duplo_->requisicoes();
  ASSERT_EQ(vistas.size(), antes + 1);
  EXPECT_NE(vistas.back().certificado_cliente.find(cnpj), std::string::npos);
  EXPECT_EQ(vistas.back().content_type.rfind("application/soap+xml", 0), 0u);
  EXPECT_NE(vistas.back().content_type.find(sefaz::acao(sefaz::servico::consulta)), std::string::npos);
}

TEST_F(transporte_test, mensagem_fora_do_esquema_e_rejeitada_pelo_duplo_como_a_receita) {
  res::stack rs;
  xml::element r = chamar(sefaz::servico::consulta, consulta("123"), rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(cstat(r), "215");
}

TEST_F(transporte_test, envelope_ou_acao_fora_do_padrao_recebem_soap_fault) {
  const std::string ns = sefaz::namespace_wsdl(sefaz::servico::consulta);
  const std::string msg = consulta(chave(9010));
  struct caso {
    std::string nome, envelope, acao;
  } casos[] = {
      {"SOAP 1.1",
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><nfeDadosMsg xmlns=\"" + ns +
           "\">" + msg + "</nfeDadosMsg></soap:Body></soap:Envelope>",
       sefaz::acao(sefaz::servico::consulta)},
      {"namespace do serviço", srv::montar_envelope(ws(sefaz::servico::autorizacao), msg),
       sefaz::acao(sefaz::servico::consulta)},
      {"ação", srv::montar_envelope(ws(sefaz::servico::consulta), msg), sefaz::acao(sefaz::servico::autorizacao)},
      {"XML", "<soap12:Envelope", sefaz::acao(sefaz::servico::consulta)},
  };
  auto t = srv::criar_transporte_curl();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    res::stack rs;
    auto r = t->enviar(duplo_->url(sefaz::servico::consulta), c.acao, c.envelope, configuracao(), rs);
    ASSERT_FALSE(rs.failed()) << rs.get_message();
    EXPECT_EQ(r.status, 500);
    srv::ler_envelope(r, rs);
    ASSERT_TRUE(rs.failed());
    EXPECT_EQ(rs.get_value(), 2);
    bool tem_fault = false;
    for (const auto& a : rs.get_argument_range()) tem_fault |= a.get_value().rfind("SOAP Fault", 0) == 0;
    EXPECT_TRUE(tem_fault);
  }
}

TEST_F(transporte_test, falhas_da_troca_falham_a_pilha_com_o_codigo_da_falha) {
  struct caso {
    sefaz::cenario::tipo tipo;
    int codigo;
  } casos[] = {
      {sefaz::cenario::tipo::http_500, 2},
      {sefaz::cenario::tipo::reset, 1},
      {sefaz::cenario::tipo::xml_malformado, 2},
      {sefaz::cenario::tipo::atraso, 3},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.tipo));
    sefaz::regra r;
    r.servico = sefaz::servico::consulta;
    r.acao.t = c.tipo;
    r.acao.atraso = std::chrono::milliseconds(3000);
    r.vezes = 1;
    duplo_->adicionar_regra(r);
    res::stack rs;
    chamar(sefaz::servico::consulta, consulta(chave(9002)), rs, configuracao(std::chrono::milliseconds(500)));
    ASSERT_TRUE(rs.failed());
    EXPECT_EQ(rs.get_category(), nfe::servico_result_category::instance());
    EXPECT_EQ(rs.get_value(), c.codigo);
  }
}

// The handshake fails on the server's certificate: nothing was sent.
TEST_F(transporte_test, servidor_de_outra_ac_e_recusado_antes_de_qualquer_envio) {
  auto c = configuracao();
  c.arquivo_ca = (*dir_ / "outra_ca.pem").string();
  auto antes = duplo_->requisicoes().size();
  res::stack rs;
  chamar(sefaz::servico::consulta, consulta(chave(9003)), rs, c);
  ASSERT_TRUE(rs.failed());
  EXPECT_EQ(rs.get_category(), nfe::servico_result_category::instance());
  EXPECT_EQ(rs.get_value(), 6);
  EXPECT_EQ(duplo_->requisicoes().size(), antes);
}

// A connection that fails before the request's first byte (refused, its SYN
// dropped, its handshake held past the connect time-out) says that nothing
// was sent, within the connect time-out whatever the exchange's own; nothing
// reaches the double, and the request goes out once the double takes
// connections again, its first byte reported once.
TEST_F(transporte_test, conexao_que_falha_antes_do_primeiro_byte_diz_que_nada_foi_enviado) {
  using conexoes = sefaz::sefaz_double::conexoes;
  struct caso {
    const char* nome;
    conexoes modo;
    milliseconds handshake;
    milliseconds minimo, maximo;
  } casos[] = {
      {"recusada", conexoes::recusadas, 0ms, 0ms, 400ms},
      {"descartada", conexoes::descartadas, 0ms, 550ms, 1500ms},
      {"handshake segurado", conexoes::aceitas, 5000ms, 550ms, 1500ms},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    duplo_->definir_conexoes(c.modo);
    duplo_->segurar_handshake(c.handshake);
    auto cfg = configuracao();
    cfg.timeout_conexao = 600ms;
    int enviados = 0;
    cfg.enviado = [&enviados] { ++enviados; };
    const auto antes = duplo_->requisicoes().size();
    res::stack rs;
    const auto inicio = steady_clock::now();
    chamar(sefaz::servico::consulta, consulta(chave(9050)), rs, cfg);
    const auto levou = steady_clock::now() - inicio;
    ASSERT_TRUE(rs.failed());
    EXPECT_EQ(rs.get_category(), nfe::servico_result_category::instance());
    EXPECT_EQ(rs.get_value(), 6) << rs.get_message();
    EXPECT_EQ(argumento(rs, "url"), ws(sefaz::servico::consulta).get_endpoint_url());
    EXPECT_GE(levou, c.minimo);
    EXPECT_LT(levou, c.maximo);
    EXPECT_EQ(enviados, 0);

    duplo_->definir_conexoes(conexoes::aceitas);
    duplo_->segurar_handshake(0ms);
    EXPECT_TRUE(esperar([] { return duplo_->handshakes_em_espera() == 0; }));
    EXPECT_EQ(duplo_->requisicoes().size(), antes);
    res::stack depois;
    auto r = chamar(sefaz::servico::consulta, consulta(chave(9050)), depois, cfg);
    ASSERT_FALSE(depois.failed()) << depois.get_message();
    EXPECT_EQ(cstat(r), "217");
    EXPECT_EQ(enviados, 1);
  }
  // After an exchange of the same work went out, such a connection is a
  // failure of the exchange: the work is in doubt.
  duplo_->definir_conexoes(conexoes::recusadas);
  auto cfg = configuracao();
  cfg.envio_anterior = true;
  res::stack rs;
  chamar(sefaz::servico::consulta, consulta(chave(9050)), rs, cfg);
  ASSERT_TRUE(rs.failed());
  EXPECT_EQ(rs.get_category(), nfe::servico_result_category::instance());
  EXPECT_EQ(rs.get_value(), 1);
}

// The check that the request may go is made right before its first byte,
// on a kept-alive connection as on a new one: refused there, nothing is
// sent and the watcher's reason is the failure; the connection the first
// exchange left is the one the second would have used (no new handshake).
TEST_F(transporte_test, envio_conferido_antes_do_primeiro_byte_tambem_em_conexao_mantida) {
  // Each new connection's handshake held a moment, to count them.
  duplo_->segurar_handshake(1ms);
  const int handshakes = duplo_->handshakes_segurados();
  auto t = srv::criar_transporte_curl();
  auto cfg = configuracao();
  bool deixa = true;
  int perguntas = 0, enviados = 0;
  cfg.pode_enviar = [&](res::stack& s) {
    ++perguntas;
    if (deixa) return true;
    res::push<nfe::servico_result_category, 2>(s, "o cliente saiu");
    return false;
  };
  cfg.enviado = [&enviados] { ++enviados; };
  auto trocar = [&](res::stack& rs) {
    return srv::chamar(*t, ws(sefaz::servico::consulta), ler(consulta(chave(9051))), cfg, rs);
  };
  res::stack primeira;
  EXPECT_EQ(cstat(trocar(primeira)), "217") << (primeira.failed() ? primeira.get_message() : "");
  EXPECT_EQ(enviados, 1);
  EXPECT_GE(perguntas, 1);
  EXPECT_EQ(duplo_->handshakes_segurados(), handshakes + 1);

  deixa = false;
  perguntas = 0;
  const auto antes = duplo_->requisicoes().size();
  res::stack recusada;
  trocar(recusada);
  ASSERT_TRUE(recusada.failed());
  EXPECT_EQ(recusada.get_value(), 2);
  EXPECT_EQ(argumento(recusada, "motivo"), "o cliente saiu");
  EXPECT_GE(perguntas, 1);
  EXPECT_EQ(enviados, 1);
  EXPECT_EQ(duplo_->handshakes_segurados(), handshakes + 1);
  EXPECT_EQ(duplo_->requisicoes().size(), antes);

  deixa = true;
  res::stack depois;
  EXPECT_EQ(cstat(trocar(depois)), "217");
  EXPECT_EQ(enviados, 2);
}

// A handshake held longer than its client waits: the exchange ends once the
// client has gone, seen by the check made about once a second while the
// connection is made, or at the client's deadline, with the watcher's
// reason rather than the connect time-out; nothing reaches the double.
TEST_F(transporte_test, cliente_que_sai_durante_o_handshake_nada_envia) {
  duplo_->segurar_handshake(5000ms);
  struct caso {
    const char* nome;
    bool com_prazo;
    milliseconds maximo;
  } casos[] = {{"cliente que sai", false, 1800ms}, {"prazo do cliente", true, 900ms}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto cfg = configuracao();
    cfg.timeout_conexao = 10s;
    const auto inicio = steady_clock::now();
    const auto saida = inicio + 500ms;
    cfg.pode_enviar = [saida](res::stack& s) {
      if (steady_clock::now() < saida) return true;
      res::push<nfe::servico_result_category, 2>(s, "o cliente saiu");
      return false;
    };
    if (c.com_prazo) cfg.prazo_conexao = saida;
    const auto antes = duplo_->requisicoes().size();
    res::stack rs;
    chamar(sefaz::servico::consulta, consulta(chave(9052)), rs, cfg);
    const auto levou = steady_clock::now() - inicio;
    ASSERT_TRUE(rs.failed());
    EXPECT_EQ(argumento(rs, "motivo"), "o cliente saiu");
    EXPECT_GE(levou, 500ms);
    EXPECT_LT(levou, c.maximo);
    EXPECT_TRUE(esperar([] { return duplo_->handshakes_em_espera() == 0; }));
    EXPECT_EQ(duplo_->requisicoes().size(), antes);
  }
}

// Under TLS 1.3 the client learns that its certificate was refused after
// its side of the handshake: the request may have been written by then (a
// failure of the exchange, in doubt) or not yet (nothing sent).
bool recusa_do_certificado(const res::stack& rs) {
  return rs.failed() && rs.get_category() == nfe::servico_result_category::instance() &&
         (rs.get_value() == 1 || rs.get_value() == 6);
}

TEST_F(transporte_test, certificado_de_cliente_de_outra_ac_e_recusado_pelo_duplo) {
  auto outro = tovra::test::certificates::make();
  res::stack rs;
  auto c = configuracao();
  c.certificado = velk::cryptography::v6::pkcs12::from_byte_array(outro.pkcs12, "1234", rs);
  ASSERT_FALSE(rs.failed());
  auto antes = duplo_->requisicoes().size();
  chamar(sefaz::servico::consulta, consulta(chave(9004)), rs, c);
  EXPECT_TRUE(recusa_do_certificado(rs)) << (rs.failed() ? rs.get_message() : "");
  EXPECT_EQ(duplo_->requisicoes().size(), antes);
}

TEST_F(transporte_test, sem_certificado_ou_sem_endereco_nada_e_enviado) {
  res::stack rs;
  auto c = configuracao();
  c.certificado = {};
  chamar(sefaz::servico::consulta, consulta(chave(9005)), rs, c);
  ASSERT_TRUE(rs.failed());
  EXPECT_EQ(rs.get_value(), 4);

  res::stack rs2;
  auto t = srv::criar_transporte_curl();
  srv::chamar(*t, nfe::web_server_info{}, ler(consulta(chave(9005))), configuracao(), rs2);
  ASSERT_TRUE(rs2.failed());
  EXPECT_EQ(rs2.get_category(), nfe::servico_result_category::instance());
  EXPECT_EQ(rs2.get_value(), 5);
}

TEST_F(transporte_test, o_proxy_configurado_e_usado) {
  tovra::test::connect_proxy proxy;
  auto c = configuracao();
  c.proxy = velk::network::v6::proxy("127.0.0.1", static_cast<std::uint16_t>(proxy.porta()));
  res::stack rs;
  xml::element r = chamar(sefaz::servico::consulta, consulta(chave(9006)), rs, c);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(cstat(r), "217");
  ASSERT_EQ(proxy.alvos().size(), 1u);
  EXPECT_EQ(proxy.alvos()[0], "localhost:" + std::to_string(duplo_->porta()));
}

TEST_F(transporte_test, autorizacao_sincrona_duplicidade_e_consulta_concordam) {
  res::stack rs;
  xml::element r = chamar(sefaz::servico::autorizacao, lote(501, *certificado_), rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(cstat(r), "104");
  EXPECT_EQ(cstat(r, {"protNFe", "infProt", "cStat"}), "100");
  auto nprot = duplo_->protocolo_autorizacao(chave(501));
  ASSERT_TRUE(nprot.has_value());
  EXPECT_EQ(cstat(r, {"protNFe", "infProt", "nProt"}), *nprot);

  xml::element dup = chamar(sefaz::servico::autorizacao, lote(501, *certificado_), rs);
  ASSERT_FALSE(rs.failed());
  EXPECT_EQ(cstat(dup, {"protNFe", "infProt", "cStat"}), "204");
  EXPECT_NE(cstat(dup, {"protNFe", "infProt", "xMotivo"}).find(*nprot), std::string::npos);

  // Another document under the same key (another digest) is a duplicate
  // with a difference, naming the key it holds.
  tovra::test::nfe::opcoes outro;
  outro.numero = 501;
  outro.email = "outro@cliente.com.br";
  xml::element diferente = chamar(sefaz::servico::autorizacao, lote(outro, *certificado_), rs);
  ASSERT_FALSE(rs.failed());
  EXPECT_EQ(cstat(diferente, {"protNFe", "infProt", "cStat"}), "539");
  const std::string motivo = cstat(diferente, {"protNFe", "infProt", "xMotivo"});
  EXPECT_NE(motivo.find("[chNFe: " + chave(501) + "]"), std::string::npos) << motivo;
  EXPECT_NE(motivo.find(*nprot), std::string::npos) << motivo;
  EXPECT_EQ(duplo_->protocolo_autorizacao(chave(501)), nprot);

  xml::element c = chamar(sefaz::servico::consulta, consulta(chave(501)), rs);
  ASSERT_FALSE(rs.failed());
  EXPECT_EQ(cstat(c), "100");
  EXPECT_EQ(cstat(c, {"protNFe", "infProt", "nProt"}), *nprot);
}

TEST_F(transporte_test, assinatura_alterada_ou_de_outra_ac_e_rejeitada) {
  std::string alterado = lote(502, *certificado_);
  auto pos = alterado.find("<xNome>");
  ASSERT_NE(pos, std::string::npos);
  alterado.insert(pos + 7, "X");
  res::stack rs;
  xml::element r = chamar(sefaz::servico::autorizacao, alterado, rs);
  ASSERT_FALSE(rs.failed());
  EXPECT_EQ(cstat(r), "297");

  auto outro = tovra::test::certificates::make();
  auto cert = velk::cryptography::v6::pkcs12::from_byte_array(outro.pkcs12, "1234", rs);
  r = chamar(sefaz::servico::autorizacao, lote(503, cert), rs);
  ASSERT_FALSE(rs.failed());
  EXPECT_EQ(cstat(r), "290");
  EXPECT_FALSE(duplo_->protocolo_autorizacao(chave(502)).has_value());
  EXPECT_FALSE(duplo_->protocolo_autorizacao(chave(503)).has_value());
}

TEST_F(transporte_test, lote_assincrono_passa_por_105_antes_do_protocolo) {
  sefaz::regra regra;
  regra.numero = 504;
  regra.acao.t = sefaz::cenario::tipo::assincrono;
  regra.acao.consultas_em_processamento = 1;
  duplo_->adicionar_regra(regra);
  res::stack rs;
  xml::element r = chamar(sefaz::servico::autorizacao, lote(504, *certificado_), rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  ASSERT_EQ(cstat(r), "103");
  std::string nrec = cstat(r, {"infRec", "nRec"});
  std::string cons =
      "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>" + nrec +
      "</nRec></consReciNFe>";
  EXPECT_EQ(cstat(chamar(sefaz::servico::ret_autorizacao, cons, rs)), "105");
  xml::element fim = chamar(sefaz::servico::ret_autorizacao, cons, rs);
  ASSERT_FALSE(rs.failed());
  EXPECT_EQ(cstat(fim), "104");
  EXPECT_EQ(cstat(fim, {"protNFe", "infProt", "cStat"}), "100");
}

// A gate holds the request before the double processes it (nothing
// remembered) or with its answer built (the authorisation remembered), until
// the test opens it; a gate never opened lets the request go after its
// bounded wait.
TEST_F(transporte_test, portao_retem_o_pedido_antes_ou_depois_do_processamento) {
  struct caso {
    const char* nome;
    std::uint32_t numero;
    bool antes;
    bool abrir;
  } casos[] = {
      {"antes", 511, true, true},
      {"depois", 512, false, true},
      {"nunca aberto", 513, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto portao =
        std::make_shared<sefaz::portao>(c.abrir ? std::chrono::milliseconds(30000) : std::chrono::milliseconds(300));
    sefaz::regra regra;
    regra.numero = static_cast<int>(c.numero);
    regra.acao.retencao = portao;
    regra.acao.reter_antes = c.antes;
    regra.vezes = 1;
    duplo_->adicionar_regra(regra);
    std::string resposta;
    bool falhou = true;
    std::thread envio([&] {
      res::stack rs;
      xml::element r = chamar(sefaz::servico::autorizacao, lote(c.numero, *certificado_), rs);
      falhou = rs.failed();
      resposta = cstat(r, {"protNFe", "infProt", "cStat"});
    });
    ASSERT_TRUE(portao->esperar_retidas());
    if (c.abrir) {
      EXPECT_EQ(duplo_->protocolo_autorizacao(chave(c.numero)).has_value(), !c.antes);
      std::size_t vistas = 0;
      for (const auto& q : duplo_->requisicoes())
        if (q.conteudo.find("NFe" + chave(c.numero)) != std::string::npos) ++vistas;
      EXPECT_EQ(vistas, c.antes ? 0u : 1u);
      EXPECT_TRUE(resposta.empty());
      portao->abrir();
    }
    envio.join();
    EXPECT_FALSE(falhou);
    EXPECT_EQ(resposta, "100");
    EXPECT_EQ(portao->retidas(), 1);
  }
}

TEST_F(transporte_test, denegacao_e_servico_paralisado) {
  struct caso {
    std::uint32_t numero;
    sefaz::cenario::tipo tipo;
    int codigo;
    std::string lote, protocolo;
  } casos[] = {
      {505, sefaz::cenario::tipo::denegar, 302, "104", "302"},
      {506, sefaz::cenario::tipo::paralisado, 109, "109", ""},
      {507, sefaz::cenario::tipo::consumo_indevido, 0, "656", ""},
      {508, sefaz::cenario::tipo::rejeitar, 539, "104", "539"},
  };
  for (const auto& c : casos) {
    sefaz::regra r;
    r.numero = static_cast<int>(c.numero);
    r.acao.t = c.tipo;
    r.acao.codigo = c.codigo;
    duplo_->adicionar_regra(r);
    res::stack rs;
    xml::element resp = chamar(sefaz::servico::autorizacao, lote(c.numero, *certificado_), rs);
    ASSERT_FALSE(rs.failed());
    EXPECT_EQ(cstat(resp), c.lote);
    EXPECT_EQ(cstat(resp, {"protNFe", "infProt", "cStat"}), c.protocolo);
  }
}

// One transport keeps a connection per certificate, bundle and server: the
// same certificate's requests share one, another company's certificate or
// another bundle never does, and each request carries its own certificate.
TEST_F(transporte_test, conexao_e_reaproveitada_so_pelo_mesmo_certificado_e_cadeia) {
  constexpr const char* outro_cnpj = "99888777000161";
  auto emitido = duplo_->emitir_certificado(outro_cnpj);
  res::stack rs;
  auto base = configuracao();
  auto de_outro = base;
  de_outro.certificado =
      velk::cryptography::v6::pkcs12::from_byte_array(velk::core::v6::byte_array(emitido.pkcs12), emitido.senha, rs);
  ASSERT_FALSE(rs.failed());
  tovra::test::write_file(*dir_ / "ca_copia.pem", duplo_->ca_pem());
  auto outra_cadeia = base;
  outra_cadeia.arquivo_ca = (*dir_ / "ca_copia.pem").string();

  auto t = srv::criar_transporte_curl();
  auto porta = [&](const srv::configuracao_transporte& c, const char* titular) {
    res::stack rs;
    auto r = srv::chamar(*t, ws(sefaz::servico::consulta), ler(consulta(chave(9030))), c, rs);
    EXPECT_FALSE(rs.failed()) << rs.get_message();
    EXPECT_EQ(cstat(r), "217");
    const auto vista = duplo_->requisicoes().back();
    EXPECT_NE(vista.certificado_cliente.find(titular), std::string::npos) << vista.certificado_cliente;
    return vista.porta_cliente;
  };
  const int primeira = porta(base, cnpj);
  EXPECT_EQ(porta(base, cnpj), primeira);
  const int do_outro = porta(de_outro, outro_cnpj);
  EXPECT_NE(do_outro, primeira);
  const int da_copia = porta(outra_cadeia, cnpj);
  EXPECT_NE(da_copia, primeira);
  EXPECT_NE(da_copia, do_outro);
  EXPECT_EQ(porta(base, cnpj), primeira);
  EXPECT_EQ(porta(de_outro, outro_cnpj), do_outro);
}

// A request that went out on a reused connection which then fails is not
// sent again: the double processed it, and a second copy would come back as
// a duplicate instead of the failure. The next request takes a new connection.
TEST_F(transporte_test, pedido_escrito_numa_conexao_reaproveitada_que_cai_nao_e_reenviado) {
  auto t = srv::criar_transporte_curl();
  auto autorizar = [&](std::uint32_t numero, res::stack& rs) {
    auto r = srv::chamar(*t, ws(sefaz::servico::autorizacao), ler(lote(numero, *certificado_)), configuracao(), rs);
    return cstat(r, {"protNFe", "infProt", "cStat"});
  };
  auto vistas_de = [](std::uint32_t numero) {
    int n = 0;
    for (const auto& v : duplo_->requisicoes()) n += v.conteudo.find(chave(numero)) != std::string::npos;
    return n;
  };
  res::stack rs;
  ASSERT_EQ(autorizar(601, rs), "100") << rs.get_message();
  const int porta = duplo_->requisicoes().back().porta_cliente;

  sefaz::regra r;
  r.numero = 602;
  r.acao.t = sefaz::cenario::tipo::reset;
  r.vezes = 1;
  duplo_->adicionar_regra(r);
  res::stack falha;
  autorizar(602, falha);
  ASSERT_TRUE(falha.failed());
  EXPECT_EQ(falha.get_category(), nfe::servico_result_category::instance());
  EXPECT_EQ(falha.get_value(), 1);
  EXPECT_EQ(duplo_->requisicoes().back().porta_cliente, porta);
  EXPECT_EQ(vistas_de(602), 1);
  EXPECT_TRUE(duplo_->protocolo_autorizacao(chave(602)).has_value());

  res::stack depois;
  EXPECT_EQ(autorizar(603, depois), "100") << depois.get_message();
  EXPECT_NE(duplo_->requisicoes().back().porta_cliente, porta);
}

// A double of the test's own and the configuration of a certificate it
// issued.
struct duplo_proprio {
  explicit duplo_proprio(sefaz::sefaz_double::opcoes op) : duplo(std::move(op)), dir("tovra-duplo-proprio") {
    tovra::test::write_file(dir / "ca.pem", duplo.ca_pem());
    auto emitido = duplo.emitir_certificado(cnpj);
    res::stack rs;
    configuracao.certificado =
        velk::cryptography::v6::pkcs12::from_byte_array(velk::core::v6::byte_array(emitido.pkcs12), emitido.senha, rs);
    EXPECT_FALSE(rs.failed()) << rs.get_message();
    configuracao.arquivo_ca = (dir / "ca.pem").string();
  }
  ~duplo_proprio() {
    for (const auto& f : duplo.falhas_internas()) ADD_FAILURE() << "resposta fora do esquema: " << f;
  }
  nfe::web_server_info ws(sefaz::servico s) const {
    nfe::web_server_info w;
    w.set_endpoint_url(duplo.url(s));
    w.set_action_url(sefaz::acao(s));
    w.set_namespace_url(sefaz::namespace_wsdl(s));
    return w;
  }

  sefaz::sefaz_double duplo;
  tovra::test::temp_dir dir;
  srv::configuracao_transporte configuracao;
};

// A double that closes kept-alive connections left idle for a second: the
// next authorisation finds its connection closed before writing anything
// and goes out once, on a new one.
TEST_F(transporte_test, conexao_ociosa_fechada_pelo_duplo_entre_duas_autorizacoes_e_refeita_sem_reenvio) {
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = tovra::test::schemas_dir().string();
  op.conexao_ociosa = std::chrono::seconds(1);
  duplo_proprio proprio(op);
  auto& duplo = proprio.duplo;
  const auto& c = proprio.configuracao;
  const nfe::web_server_info w = proprio.ws(sefaz::servico::autorizacao);
  res::stack rs;

  auto t = srv::criar_transporte_curl();
  std::vector<int> portas;
  for (std::uint32_t numero : {611u, 612u}) {
    xml::element r = srv::chamar(*t, w, ler(lote(numero, c.certificado)), c, rs);
    ASSERT_FALSE(rs.failed()) << rs.get_message();
    EXPECT_EQ(cstat(r, {"protNFe", "infProt", "cStat"}), "100");
    portas.push_back(duplo.requisicoes().back().porta_cliente);
    if (portas.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  }
  EXPECT_EQ(duplo.requisicoes().size(), 2u);
  EXPECT_NE(portas[0], portas[1]);
}

// Rounds of concurrent exchanges against a double that closes, or resets,
// each connection left idle for a second: after a pause every connection it
// closed is closed here too, whether or not the channel is used again, and
// the process holds no more sockets than before the rounds.
TEST_F(transporte_test, conexoes_ociosas_fechadas_ou_resetadas_pelo_servidor_sao_fechadas_aqui) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "fechamento");
    sefaz::sefaz_double::opcoes op;
    op.schemas_dir = tovra::test::schemas_dir().string();
    op.conexao_ociosa = std::chrono::seconds(1);
    op.fechar_com_reset = reset;
    duplo_proprio proprio(op);
    const auto& duplo = proprio.duplo;
    const auto& c = proprio.configuracao;
    const nfe::web_server_info w = proprio.ws(sefaz::servico::consulta);
    const xml::element mensagem = ler(consulta(chave(9040)));

    auto t = srv::criar_transporte_curl();
    const std::size_t antes = tovra::test::descritores(::getpid(), true);
    for (const int clientes : {8, 3}) {
      SCOPED_TRACE(clientes);
      std::atomic<int> falhas{0};
      std::vector<std::thread> threads;
      for (int i = 0; i < clientes; ++i)
        threads.emplace_back([&] {
          for (int n = 0; n < 4; ++n) {
            res::stack r;
            srv::chamar(*t, w, mensagem, c, r);
            if (r.failed()) ++falhas;
          }
        });
      for (auto& th : threads) th.join();
      EXPECT_EQ(falhas, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(3500));
      EXPECT_EQ(tovra::test::conexoes_para(::getpid(), duplo.porta()).close_wait, 0u);
      EXPECT_LE(tovra::test::descritores(::getpid(), true), antes);
    }
  }
}

// The double given an authority accepts, over TLS, the company certificates
// that authority issues with any of the certificates options, and refuses an
// expired one and one of another authority with the same name (only its key
// differs).
TEST_F(transporte_test, duplo_com_autoridade_dada_aceita_so_os_certificados_dela) {
  namespace certs = tovra::test::certificates;
  auto autoridade = std::make_shared<const certs::authority>("AC COMPARTILHADA DE TESTE");
  const certs::authority outra("AC COMPARTILHADA DE TESTE");
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = tovra::test::schemas_dir().string();
  op.autoridade = autoridade;
  sefaz::sefaz_double duplo(op);
  ASSERT_EQ(duplo.ca_pem(), autoridade->ca_pem());
  tovra::test::write_file(*dir_ / "compartilhada.pem", autoridade->ca_pem());

  struct caso {
    const char* nome;
    const certs::authority& emissor;
    bool legacy, with_chain;
    long not_after_seconds;
    bool aceito;
  } casos[] = {
      {"moderno com cadeia", *autoridade, false, true, 86400, true},
      {"legado sem cadeia", *autoridade, true, false, 86400, true},
      {"vencido", *autoridade, false, true, -3600, false},
      {"de outra autoridade", outra, false, true, 86400, false},
  };
  nfe::web_server_info w;
  w.set_endpoint_url(duplo.url(sefaz::servico::consulta));
  w.set_action_url(sefaz::acao(sefaz::servico::consulta));
  w.set_namespace_url(sefaz::namespace_wsdl(sefaz::servico::consulta));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    certs::options o;
    o.cnpj = "99888777000161";
    o.common_name = std::string("EMPRESA ") + c.nome + ":99888777000161";
    o.legacy = c.legacy;
    o.with_chain = c.with_chain;
    o.not_before_seconds = -7200;
    o.not_after_seconds = c.not_after_seconds;
    certs::certificate emitido = c.emissor.issue(o);
    res::stack rs;
    auto config = configuracao();
    config.certificado = velk::cryptography::v6::pkcs12::from_byte_array(emitido.pkcs12, o.password, rs);
    ASSERT_FALSE(rs.failed()) << rs.get_message();
    config.arquivo_ca = (*dir_ / "compartilhada.pem").string();
    auto antes = duplo.requisicoes().size();
    auto t = srv::criar_transporte_curl();
    xml::element r = srv::chamar(*t, w, ler(consulta(chave(9020))), config, rs);
    auto vistas = duplo.requisicoes();
    if (c.aceito) {
      ASSERT_FALSE(rs.failed()) << rs.get_message();
      EXPECT_EQ(cstat(r), "217");
      ASSERT_EQ(vistas.size(), antes + 1);
      EXPECT_NE(vistas.back().certificado_cliente.find(c.nome), std::string::npos);
    } else {
      EXPECT_TRUE(recusa_do_certificado(rs)) << (rs.failed() ? rs.get_message() : "");
      EXPECT_EQ(vistas.size(), antes);
    }
  }
  for (const auto& f : duplo.falhas_internas()) ADD_FAILURE() << "resposta fora do esquema: " << f;
}

// Further authorities given to the double are trusted as SEFAZ trusts every
// ICP-Brasil one: over TLS and for the signature's certificate, while a
// certificate of an authority it was not given stays refused.
TEST_F(transporte_test, duplo_aceita_as_autoridades_de_cliente_adicionais) {
  namespace certs = tovra::test::certificates;
  const certs::authority adicional("AC ADICIONAL DE TESTE");
  const certs::authority estranha("AC ESTRANHA DE TESTE");
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = tovra::test::schemas_dir().string();
  op.cas_clientes_pem = {adicional.ca_pem()};
  sefaz::sefaz_double duplo(op);
  tovra::test::write_file(*dir_ / "duplo_adicional.pem", duplo.ca_pem());

  struct caso {
    const char* nome;
    const certs::authority& emissor;
    bool aceito;
  } casos[] = {{"adicional", adicional, true}, {"estranha", estranha, false}};
  std::uint32_t numero = 9100;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    certs::options o;
    o.cnpj = cnpj;
    o.common_name = std::string("EMPRESA ") + c.nome + ":" + cnpj;
    o.legacy = false;
    certs::certificate emitido = c.emissor.issue(o);
    res::stack rs;
    auto config = configuracao();
    config.certificado = velk::cryptography::v6::pkcs12::from_byte_array(emitido.pkcs12, o.password, rs);
    ASSERT_FALSE(rs.failed()) << rs.get_message();
    config.arquivo_ca = (*dir_ / "duplo_adicional.pem").string();
    nfe::web_server_info w;
    w.set_endpoint_url(duplo.url(sefaz::servico::autorizacao));
    w.set_action_url(sefaz::acao(sefaz::servico::autorizacao));
    w.set_namespace_url(sefaz::namespace_wsdl(sefaz::servico::autorizacao));
    auto t = srv::criar_transporte_curl();
    xml::element r = srv::chamar(*t, w, ler(lote(++numero, config.certificado)), config, rs);
    if (c.aceito) {
      ASSERT_FALSE(rs.failed()) << rs.get_message();
      EXPECT_EQ(cstat(r, {"protNFe", "infProt", "cStat"}), "100");
      EXPECT_TRUE(duplo.protocolo_autorizacao(chave(numero)).has_value());
    } else {
      EXPECT_TRUE(rs.failed());
      EXPECT_FALSE(duplo.protocolo_autorizacao(chave(numero)).has_value());
    }
  }
  for (const auto& f : duplo.falhas_internas()) ADD_FAILURE() << "resposta fora do esquema: " << f;

  op.cas_clientes_pem = {"não é um certificado"};
  EXPECT_THROW(sefaz::sefaz_double{op}, std::runtime_error);
}

}  // namespace

namespace {

TEST(sefaz_double_web_server, o_arquivo_de_web_servers_e_aceito_e_aponta_para_o_duplo) {
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = tovra::test::schemas_dir().string();
  sefaz::sefaz_double duplo(op);
  std::string texto = duplo.web_server_json();
  auto lido = tovra::configuration::type::web_server::montar(velk::core::v6::byte_array(texto));
  ASSERT_TRUE(lido.has_value()) << lido.get_error().message();
  ASSERT_EQ(lido.value().servidores().size(), 2u);
  for (const auto& s : lido.value().servidores()) {
    EXPECT_EQ(s.nome(), "SP");
    ASSERT_TRUE(s.autorizacao().has_value());
    auto e = s.autorizacao()->homologacao();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->endpoint(), duplo.url(sefaz::servico::autorizacao));
    EXPECT_EQ(e->action(), sefaz::acao(sefaz::servico::autorizacao));
    ASSERT_TRUE(s.ret_autorizacao().has_value());
    EXPECT_EQ(s.ret_autorizacao()->homologacao()->endpoint(), duplo.url(sefaz::servico::ret_autorizacao));
    EXPECT_FALSE(s.status().has_value());
  }

  // Several authorisers, each under its name at its own prefix.
  texto = duplo.web_server_json({{"SP", ""}, {"AM", "/AM"}});
  auto varios = tovra::configuration::type::web_server::montar(velk::core::v6::byte_array(texto));
  ASSERT_TRUE(varios.has_value()) << varios.get_error().message();
  ASSERT_EQ(varios.value().servidores().size(), 4u);
  int de_am = 0;
  for (const auto& s : varios.value().servidores()) {
    SCOPED_TRACE(s.nome());
    ASSERT_TRUE(s.nome() == "SP" || s.nome() == "AM");
    const std::string prefixo = s.nome() == "AM" ? "/AM" : "";
    de_am += s.nome() == "AM";
    for (sefaz::servico servico : {sefaz::servico::autorizacao, sefaz::servico::consulta}) {
      const auto& endereco = servico == sefaz::servico::autorizacao ? s.autorizacao() : s.consulta();
      ASSERT_TRUE(endereco.has_value() && endereco->homologacao().has_value());
      EXPECT_EQ(endereco->homologacao()->endpoint(),
                "https://localhost:" + std::to_string(duplo.porta()) + prefixo + sefaz::caminho(servico));
    }
  }
  EXPECT_EQ(de_am, 2);
}

}  // namespace
