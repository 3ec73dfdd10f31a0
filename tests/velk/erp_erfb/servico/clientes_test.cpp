#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/paths.h"
#include "support/sefaz/sefaz_double.h"
#include "support/temp_dir.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/cancelamento.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/carta_correcao.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/insucesso_entrega_nfe.h"
#include "velk/erp/erfb/nfe/servico/antes_da_troca.h"
#include "velk/erp/erfb/nfe/servico/clientes.h"
#include "velk/erp/erfb/nfe/servico/result_category.h"
#include "velk/erp/erfb/nfe/servico/soap.h"
#include "../nfe_exemplo.h"

namespace {

namespace erfb = velk::erp::v10::erfb;
namespace nfe = velk::erp::v10::erfb::nfe;
namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
namespace srv = velk::erp::v10::erfb::nfe::servico;
namespace sefaz = tovra::test::sefaz;
namespace res = velk::core::v6::result;

constexpr const char* cnpj_empresa = "11222333000181";

class clientes_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sefaz::sefaz_double::opcoes op;
    op.schemas_dir = tovra::test::schemas_dir().string();
    duplo_ = new sefaz::sefaz_double(op);
    dir_ = new tovra::test::temp_dir("tovra-clientes");
    std::ofstream(*dir_ / "ca.pem") << duplo_->ca_pem();
    auto emitido = duplo_->emitir_certificado(cnpj_empresa);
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
    for (const auto& f : duplo_->falhas_internas()) ADD_FAILURE() << "resposta fora do esquema: " << f;
  }

  template <class Cliente>
  static Cliente cliente(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    Cliente c;
    c.set_auth(*certificado_, velk::io::v6::path((*dir_ / "ca.pem").string()));
    c.set_proxy({});
    c.set_timeout(timeout);
    return c;
  }

  static nfe::web_server_info ws(sefaz::servico s) {
    nfe::web_server_info w;
    w.set_endpoint_url(duplo_->url(s));
    w.set_action_url(sefaz::acao(s));
    w.set_namespace_url(sefaz::namespace_wsdl(s));
    return w;
  }

  static tovra::test::nfe::opcoes opcoes(std::uint32_t numero) {
    tovra::test::nfe::opcoes o;
    o.numero = numero;
    return o;
  }

  static req::lote_autorizacao lote(std::uint32_t numero, bool sincrono = true) {
    res::stack rs;
    auto doc = req::documento_fiscal::from_xml(tovra::test::nfe::documento(opcoes(numero)), rs);
    EXPECT_TRUE(doc.assinar(*certificado_, rs));
    req::lote_autorizacao l;
    l.set_id(numero);
    l.set_indicador_sincrono(sincrono);
    EXPECT_TRUE(l.append_documento_fiscal(doc, rs));
    EXPECT_FALSE(rs.failed()) << rs.get_message();
    return l;
  }

  static erfb::chave_acesso chave(std::uint32_t numero) { return tovra::test::nfe::chave(opcoes(numero)); }

  // Authorises the document of that number and returns its protocol.
  static std::uint64_t autorizar(std::uint32_t numero) {
    res::stack rs;
    resp::lote_autorizacao r = cliente<srv::autorizacao>().executar(lote(numero), ws(sefaz::servico::autorizacao), rs);
    EXPECT_FALSE(rs.failed()) << rs.get_message();
    EXPECT_EQ(r.get_protocolos().size(), 1u);
    if (rs.failed() || r.get_protocolos().empty()) return 0;
    return r.get_protocolos()[0].get_numero_protocolo().value();
  }

  static req::lote_evento cancelamento(std::uint32_t numero, std::uint64_t protocolo) {
    res::stack rs;
    auto dados = req::cancelamento::from_data("Cancelamento por erro de digitacao", protocolo, rs);
    auto ev = req::evento::from_data(dados, chave(numero), erfb::ambiente::homologacao,
                                     velk::core::v6::datetime::now(-10800), rs);
    EXPECT_TRUE(ev.assinar(*certificado_, rs));
    req::lote_evento l(numero);
    EXPECT_TRUE(l.append(ev, rs));
    EXPECT_FALSE(rs.failed()) << rs.get_message();
    return l;
  }

  static resp::lote_evento cancelar(std::uint32_t numero, std::uint64_t protocolo, res::stack& rs) {
    auto c = cliente<srv::evento>();
    c.set_versao(nfe::versao::v4_00);
    return c.executar(cancelamento(numero, protocolo), ws(sefaz::servico::evento), rs);
  }

  static int status_evento(const resp::lote_evento& r) {
    if (r.get_eventos().size() != 1) return -1;
    const resp::cancelamento* c = std::get_if<resp::cancelamento>(&r.get_eventos()[0]);
    return c ? c->get_codigo_status() : -2;
  }

  struct resposta_carta {
    int codigo = -1;  // -1: not exactly one answer, -2: an answer of another kind
    std::string motivo;
    std::optional<std::uint64_t> protocolo;
  };
  static resposta_carta carta(std::uint32_t numero, int sequencial, res::stack& rs) {
    auto dados = req::carta_correcao::from_data("Corrige o endereco de entrega do destinatario", rs);
    auto ev = req::evento::from_data(dados, chave(numero), erfb::ambiente::homologacao,
                                     velk::core::v6::datetime::now(-10800), sequencial, rs);
    EXPECT_TRUE(ev.assinar(*certificado_, rs));
    req::lote_evento l(numero);
    EXPECT_TRUE(l.append(ev, rs));
    auto c = cliente<srv::evento>();
    c.set_versao(nfe::versao::v4_00);
    auto r = c.executar(l, ws(sefaz::servico::evento), rs);
    resposta_carta out;
    if (r.get_eventos().size() != 1) return out;
    const resp::carta_correcao* cc = std::get_if<resp::carta_correcao>(&r.get_eventos()[0]);
    if (!cc) return {-2, {}, {}};
    out.codigo = static_cast<int>(cc->get_codigo_status());
    out.motivo = cc->get_motivo();
    if (cc->get_numero_protocolo().has_value()) out.protocolo = *cc->get_numero_protocolo();
    return out;
  }

  static req::inutilizacao inutilizacao(std::uint32_t inicio, std::uint32_t fim) {
    res::stack rs;
    auto emitente = velk::erp::v10::cnpj::from_string(cnpj_empresa).value();
    auto r = req::inutilizacao::from_data(nfe::versao::v4_00, erfb::ambiente::homologacao,
                                          "Numeracao pulada por falha no sistema", velk::erp::v10::estado::sp,
                                          erfb::modelo::nfe, 24, 2, inicio, fim, emitente, rs);
    EXPECT_TRUE(r.assinar(*certificado_, rs));
    EXPECT_FALSE(rs.failed()) << rs.get_message();
    return r;
  }

  static resp::consulta consultar(std::uint32_t numero, res::stack& rs) {
    auto pedido = req::consulta::from_data(chave(numero), nfe::versao::v4_00, erfb::ambiente::homologacao, rs);
    return cliente<srv::consulta>().executar(pedido, ws(sefaz::servico::consulta), rs);
  }

  static sefaz::sefaz_double* duplo_;
  static tovra::test::temp_dir* dir_;
  static velk::cryptography::v6::pkcs12* certificado_;
};

sefaz::sefaz_double* clientes_test::duplo_ = nullptr;
tovra::test::temp_dir* clientes_test::dir_ = nullptr;
velk::cryptography::v6::pkcs12* clientes_test::certificado_ = nullptr;

TEST_F(clientes_test, autorizacao_sincrona_devolve_o_protocolo_que_o_duplo_guardou) {
  res::stack rs;
  auto r = cliente<srv::autorizacao>().executar(lote(701), ws(sefaz::servico::autorizacao), rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(r.get_codigo_status(), 104);
  ASSERT_EQ(r.get_protocolos().size(), 1u);
  EXPECT_EQ(r.get_protocolos()[0].get_codigo_status(), 100);
  EXPECT_EQ(std::to_string(r.get_protocolos()[0].get_numero_protocolo().value()),
            duplo_->protocolo_autorizacao(chave(701).to_string()).value());
}

TEST_F(clientes_test, recibo_em_processamento_e_depois_processado) {
  sefaz::regra regra;
  regra.numero = 702;
  regra.acao.t = sefaz::cenario::tipo::assincrono;
  regra.acao.consultas_em_processamento = 1;
  duplo_->adicionar_regra(regra);
  res::stack rs;
  auto r = cliente<srv::autorizacao>().executar(lote(702, false), ws(sefaz::servico::autorizacao), rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  ASSERT_EQ(r.get_codigo_status(), 103);
  ASSERT_TRUE(r.get_numero_recibo().has_value());
  auto pedido =
      req::consulta_recibo::from_data(erfb::ambiente::homologacao, nfe::versao::v4_00, r.get_numero_recibo().value(),
                                      velk::erp::v10::estado::sp, erfb::modelo::nfe);
  auto c = cliente<srv::consulta_recibo>();
  EXPECT_EQ(c.executar(pedido, ws(sefaz::servico::ret_autorizacao), rs).get_codigo_status(), 105);
  auto fim = c.executar(pedido, ws(sefaz::servico::ret_autorizacao), rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(fim.get_codigo_status(), 104);
  ASSERT_EQ(fim.get_protocolos().size(), 1u);
  EXPECT_EQ(fim.get_protocolos()[0].get_codigo_status(), 100);
}

TEST_F(clientes_test, cancelamento_registrado_duplicado_e_visto_na_consulta) {
  std::uint64_t protocolo = autorizar(703);
  ASSERT_NE(protocolo, 0u);
  res::stack rs;
  auto r = cancelar(703, protocolo, rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(r.get_codigo_status(), 128);
  EXPECT_EQ(status_evento(r), 135);
  EXPECT_TRUE(duplo_->cancelada(chave(703).to_string()));

  EXPECT_EQ(status_evento(cancelar(703, protocolo, rs)), 573);
  ASSERT_FALSE(rs.failed());

  auto c = consultar(703, rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(c.get_codigo_status(), 101);
  ASSERT_TRUE(c.get_protocolo_nfe().has_value());
  EXPECT_EQ(c.get_eventos().size(), 1u);
}

TEST_F(clientes_test, cancelamento_fora_de_prazo_e_de_nota_desconhecida) {
  std::uint64_t protocolo = autorizar(704);
  sefaz::regra regra;
  regra.servico = sefaz::servico::evento;
  regra.chave = chave(704).to_string();
  regra.acao.t = sefaz::cenario::tipo::fora_prazo;
  duplo_->adicionar_regra(regra);
  res::stack rs;
  EXPECT_EQ(status_evento(cancelar(704, protocolo, rs)), 155);
  EXPECT_EQ(status_evento(cancelar(705, 135260000000999, rs)), 217);
  EXPECT_FALSE(rs.failed()) << rs.get_message();
}

TEST_F(clientes_test, carta_de_correcao_vinculada_ou_nao_a_nota) {
  autorizar(712);
  res::stack rs;
  EXPECT_EQ(carta(712, 1, rs).codigo, 135);
  EXPECT_EQ(carta(713, 1, rs).codigo, 136);
  EXPECT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_FALSE(duplo_->cancelada(chave(712).to_string()));
}

// Once the authority holds the NF-e cancelled, a correction letter is
// refused without protocol and nothing is registered; a letter registered
// before the cancellation stays registered. A rule naming an event type
// leaves the other events of the key alone.
TEST_F(clientes_test, carta_de_correcao_de_nota_cancelada_e_recusada) {
  const std::uint64_t protocolo = autorizar(714);
  ASSERT_NE(protocolo, 0u);
  const std::string ch = chave(714).to_string();
  sefaz::regra so_cartas;
  so_cartas.servico = sefaz::servico::evento;
  so_cartas.chave = ch;
  so_cartas.tipo_evento = "110110";
  so_cartas.acao.t = sefaz::cenario::tipo::atraso;
  so_cartas.acao.atraso = std::chrono::milliseconds(300);
  duplo_->adicionar_regra(so_cartas);

  res::stack rs;
  const auto inicio = std::chrono::steady_clock::now();
  const auto primeira = carta(714, 1, rs);
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(300));
  EXPECT_EQ(primeira.codigo, 135);
  ASSERT_TRUE(primeira.protocolo.has_value());
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(status_evento(cancelar(714, protocolo, rs)), 135);
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(300));
  ASSERT_TRUE(duplo_->cancelada(ch));

  const auto recusada = carta(714, 2, rs);
  EXPECT_EQ(recusada.codigo, 580);
  EXPECT_EQ(recusada.motivo, "Rejeição: O evento exige uma NF-e autorizada");
  EXPECT_FALSE(recusada.protocolo.has_value());
  EXPECT_FALSE(duplo_->protocolo_evento(ch, "110110", 2).has_value());
  EXPECT_EQ(duplo_->protocolo_evento(ch, "110110", 1), std::to_string(*primeira.protocolo));
  // A letter sent again after the cancellation is still a duplicate.
  EXPECT_EQ(carta(714, 1, rs).codigo, 573);
  EXPECT_FALSE(rs.failed()) << rs.get_message();
}

// An event of the issuer names the state of its key as the author's
// (cOrgaoAutor); the authority refuses another state with 657 and
// registers nothing.
TEST_F(clientes_test, evento_do_emitente_com_orgao_autor_de_outro_estado_e_recusado) {
  struct caso {
    std::uint32_t numero;
    velk::erp::v10::estado autor;
    int codigo;
  };
  const caso casos[] = {{716, velk::erp::v10::estado::sp, 135}, {717, velk::erp::v10::estado::am, 657}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    autorizar(c.numero);
    res::stack rs;
    auto dados = req::cancelamento_insucesso_entrega_nfe::from_data(velk::erp::v10::get_codigo_ibge(c.autor),
                                                                    135260000000777, rs);
    auto ev = req::evento::from_data(dados, chave(c.numero), erfb::ambiente::homologacao,
                                     velk::core::v6::datetime::now(-10800), 1, rs);
    EXPECT_TRUE(ev.assinar(*certificado_, rs));
    req::lote_evento l(c.numero);
    EXPECT_TRUE(l.append(ev, rs));
    auto cliente_evento = cliente<srv::evento>();
    cliente_evento.set_versao(nfe::versao::v4_00);
    const auto r = cliente_evento.executar(l, ws(sefaz::servico::evento), rs);
    ASSERT_FALSE(rs.failed()) << rs.get_message();
    ASSERT_EQ(r.get_eventos().size(), 1u);
    const auto* resposta = std::get_if<resp::cancelamento_insucesso_entrega_nfe>(&r.get_eventos()[0]);
    ASSERT_NE(resposta, nullptr);
    EXPECT_EQ(resposta->get_codigo_status(), c.codigo) << resposta->get_motivo();
    EXPECT_EQ(duplo_->protocolo_evento(chave(c.numero).to_string(), "110193").has_value(), c.codigo == 135);
  }
}

TEST_F(clientes_test, inutilizacao_homologada_repetida_e_sobreposta) {
  auto c = cliente<srv::inutilizacao>();
  res::stack rs;
  auto r = c.executar(inutilizacao(800, 810), ws(sefaz::servico::inutilizacao), rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(r.get_codigo_status(), 102);
  ASSERT_TRUE(r.get_protocolo().has_value());
  EXPECT_TRUE(duplo_->inutilizada(cnpj_empresa, 2, 805));

  auto repetida = c.executar(inutilizacao(800, 810), ws(sefaz::servico::inutilizacao), rs);
  EXPECT_EQ(repetida.get_codigo_status(), 563);
  EXPECT_EQ(repetida.get_protocolo(), r.get_protocolo());
  auto sobreposta = c.executar(inutilizacao(805, 820), ws(sefaz::servico::inutilizacao), rs);
  EXPECT_EQ(sobreposta.get_codigo_status(), 241);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
}

TEST_F(clientes_test, consulta_de_nota_autorizada_e_desconhecida) {
  std::uint64_t protocolo = autorizar(706);
  res::stack rs;
  auto c = consultar(706, rs);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(c.get_codigo_status(), 100);
  ASSERT_TRUE(c.get_protocolo_nfe().has_value());
  EXPECT_EQ(c.get_protocolo_nfe()->get_numero_protocolo().value(), protocolo);
  EXPECT_EQ(consultar(707, rs).get_codigo_status(), 217);
  EXPECT_FALSE(rs.failed());
}

// Every client, every way the exchange can fail: the stack fails with the
// service category's code and nothing else is returned.
TEST_F(clientes_test, falhas_da_troca_em_todos_os_clientes) {
  const std::uint64_t protocolo = autorizar(708);
  struct cliente_caso {
    sefaz::servico servico;
    std::function<int(const nfe::web_server_info&, std::chrono::milliseconds, res::stack&)> chamar;
  };
  const cliente_caso clientes[] = {
      {sefaz::servico::autorizacao,
       [](const auto& w, auto t, res::stack& rs) {
         return cliente<srv::autorizacao>(t).executar(lote(709), w, rs).get_codigo_status();
       }},
      {sefaz::servico::ret_autorizacao,
       [](const auto& w, auto t, res::stack& rs) {
         auto p = req::consulta_recibo::from_data(erfb::ambiente::homologacao, nfe::versao::v4_00, 351000000000001,
                                                  velk::erp::v10::estado::sp, erfb::modelo::nfe);
         return cliente<srv::consulta_recibo>(t).executar(p, w, rs).get_codigo_status();
       }},
      {sefaz::servico::evento,
       [protocolo](const auto& w, auto t, res::stack& rs) {
         return static_cast<int>(
             cliente<srv::evento>(t).executar(cancelamento(708, protocolo), w, rs).get_codigo_status());
       }},
      {sefaz::servico::inutilizacao,
       [](const auto& w, auto t, res::stack& rs) {
         return static_cast<int>(
             cliente<srv::inutilizacao>(t).executar(inutilizacao(900, 901), w, rs).get_codigo_status());
       }},
      {sefaz::servico::consulta,
       [](const auto& w, auto t, res::stack& rs) {
         auto p = req::consulta::from_data(chave(708), nfe::versao::v4_00, erfb::ambiente::homologacao, rs);
         return static_cast<int>(cliente<srv::consulta>(t).executar(p, w, rs).get_codigo_status());
       }},
  };
  struct falha {
    sefaz::cenario::tipo tipo;
    int codigo;
  } const falhas[] = {
      {sefaz::cenario::tipo::http_500, 2},
      {sefaz::cenario::tipo::reset, 1},
      {sefaz::cenario::tipo::xml_malformado, 2},
      {sefaz::cenario::tipo::atraso, 3},
  };
  for (const auto& c : clientes) {
    for (const auto& f : falhas) {
      SCOPED_TRACE(std::string(sefaz::caminho(c.servico)) + " " + std::to_string(static_cast<int>(f.tipo)));
      sefaz::regra r;
      r.servico = c.servico;
      r.acao.t = f.tipo;
      r.acao.atraso = std::chrono::milliseconds(4000);
      r.vezes = 1;
      duplo_->adicionar_regra(r);
      res::stack rs;
      // Time enough for the double's other failures on a loaded machine,
      // well short of its delay.
      EXPECT_EQ(c.chamar(ws(c.servico), std::chrono::milliseconds(1500), rs), 0);
      ASSERT_TRUE(rs.failed());
      EXPECT_EQ(rs.get_category(), nfe::servico_result_category::instance());
      EXPECT_EQ(rs.get_value(), f.codigo);
    }
    SCOPED_TRACE(sefaz::caminho(c.servico));
    res::stack rs;
    c.chamar(nfe::web_server_info{}, std::chrono::milliseconds(400), rs);
    ASSERT_TRUE(rs.failed());
    EXPECT_EQ(rs.get_value(), 5);
  }
  // The answers were lost after the double had done the work, as happens
  // with the real services: the consultation tells what really happened.
  EXPECT_TRUE(duplo_->cancelada(chave(708).to_string()));
  res::stack rs;
  EXPECT_EQ(consultar(708, rs).get_codigo_status(), 101);
}

// Times the exchange hook ran, on any thread.
std::atomic<int> ganchos{0};
void contar_gancho() { ++ganchos; }

// A transport scripted in-process: the answer it gives is what the client
// reads; it notes how often the exchange hook had run when it was asked.
class transporte_roteiro final : public srv::transporte {
 public:
  explicit transporte_roteiro(std::string corpo) : corpo_(std::move(corpo)) {}
  srv::resposta_http enviar(const std::string& url, const std::string& acao, const std::string& envelope,
                            const srv::configuracao_transporte&, res::stack&) override {
    this->url = url;
    this->acao = acao;
    this->envelope = envelope;
    ++enviados;
    retido_durante = !retido.expired();
    ganchos_no_envio.push_back(ganchos.load());
    return {200, corpo_};
  }
  std::string url, acao, envelope;
  int enviados = 0;
  // What the watcher held for the exchange, seen from inside it.
  std::weak_ptr<void> retido;
  bool retido_durante = false;
  std::vector<int> ganchos_no_envio;

 private:
  std::string corpo_;
};

// The consultation's answer that the authority holds nothing of the key (217).
std::string nada_consta(const std::string& k) {
  return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4\"><retConsSitNFe "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic>"
         "<cStat>217</cStat><xMotivo>Rejeição: NF-e não consta na base de dados da SEFAZ</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2024-05-01T10:30:00-03:00</dhRecbto><chNFe>" +
         k + "</chNFe></retConsSitNFe></nfeResultMsg></soap:Body></soap:Envelope>";
}

TEST_F(clientes_test, transporte_de_roteiro_substitui_o_padrao) {
  nfe::web_server_info w;
  w.set_endpoint_url("https://sefaz.invalid/ws/NFeConsultaProtocolo4.asmx");
  w.set_action_url("http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4/nfeConsultaNF");
  w.set_namespace_url("http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4");
  auto roteiro = std::make_shared<transporte_roteiro>(nada_consta(chave(710).to_string()));
  auto anterior = srv::definir_transporte_padrao(roteiro);
  // The program's hook runs right before each exchange, whatever the transport.
  const auto gancho_anterior = srv::definir_antes_da_troca(&contar_gancho);
  ganchos = 0;
  res::stack rs;
  auto pedido = req::consulta::from_data(chave(710), nfe::versao::v4_00, erfb::ambiente::homologacao, rs);
  auto c = cliente<srv::consulta>().executar(pedido, w, rs);
  srv::definir_transporte_padrao(anterior);
  ASSERT_FALSE(rs.failed()) << rs.get_message();
  EXPECT_EQ(c.get_codigo_status(), 217);
  EXPECT_EQ(roteiro->acao, w.get_action_url());
  EXPECT_NE(roteiro->envelope.find("<nfeDadosMsg xmlns=\"" + w.get_namespace_url() + "\"><consSitNFe"),
            std::string::npos);

  // The wrong answer for the service is not an answer.
  auto cl = cliente<srv::autorizacao>();
  cl.set_transporte(roteiro);
  res::stack rs2;
  cl.executar(lote(711), w, rs2);
  srv::definir_antes_da_troca(gancho_anterior);
  ASSERT_TRUE(rs2.failed());
  EXPECT_EQ(rs2.get_category(), nfe::servico_result_category::instance());
  EXPECT_EQ(rs2.get_value(), 2);
  EXPECT_EQ(roteiro->ganchos_no_envio, (std::vector<int>{1, 2}));
}

// The watcher asked before each exchange: its refusal sends nothing and
// leaves its own item; what it holds for an exchange it lets go lives until
// the exchange is over.
TEST_F(clientes_test, vigia_recusa_antes_de_enviar_e_segura_durante_a_troca) {
  nfe::web_server_info w;
  w.set_endpoint_url("https://sefaz.invalid/ws/NFeConsultaProtocolo4.asmx");
  w.set_action_url("http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4/nfeConsultaNF");
  w.set_namespace_url("http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4");
  auto roteiro = std::make_shared<transporte_roteiro>(nada_consta(chave(712).to_string()));
  auto c = cliente<srv::consulta>();
  c.set_transporte(roteiro);

  struct caso {
    bool deixa;
  };
  for (const caso caso_atual : {caso{false}, caso{true}}) {
    SCOPED_TRACE(caso_atual.deixa);
    std::string perguntado;
    srv::definir_vigia_troca([&](const std::string& url, srv::troca_vigiada& troca, res::stack& s) {
      perguntado = url;
      if (!caso_atual.deixa) {
        res::push<nfe::servico_result_category, 1>(s, "recusada pelo vigia");
        return false;
      }
      auto marca = std::make_shared<int>(1);
      roteiro->retido = marca;
      troca.retido = marca;
      return true;
    });
    const int antes = roteiro->enviados;
    res::stack rs;
    auto pedido = req::consulta::from_data(chave(712), nfe::versao::v4_00, erfb::ambiente::homologacao, rs);
    const auto r = c.executar(pedido, w, rs);
    srv::definir_vigia_troca({});
    EXPECT_EQ(perguntado, w.get_endpoint_url());
    if (caso_atual.deixa) {
      ASSERT_FALSE(rs.failed()) << rs.get_message();
      EXPECT_EQ(r.get_codigo_status(), 217);
      EXPECT_EQ(roteiro->enviados, antes + 1);
      EXPECT_TRUE(roteiro->retido_durante);
      EXPECT_TRUE(roteiro->retido.expired());
    } else {
      ASSERT_TRUE(rs.failed());
      EXPECT_EQ(rs.get_category(), nfe::servico_result_category::instance());
      EXPECT_EQ(rs.get_value(), 1);
      EXPECT_EQ(roteiro->enviados, antes);
    }
  }
}

}  // namespace
