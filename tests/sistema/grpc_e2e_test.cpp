#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "cadastro_demo.h"
#include "cliente_e2e.h"
#include "ler_arquivo.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_no_mundo.h"
#include "servidor_tovra.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/inutilizacao.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

// The main road of the current gRPC API through the real program: a company
// registered as scripts/run registers its demonstration company, its NF-e and
// NFC-e authorised, queried, corrected, cancelled, a range voided, the XML
// archive downloaded and read back, a document resolved. The SEFAZ double's
// view is checked against each answer. Then the answers an operation gives
// from a row another operation stored, and an XML authorisation whose key is
// not its XML's.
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

// The world company's wall-clock (-04:00) of a date-time the double wrote
// ("2026-12-19T06:16:52-03:00"), as date and time texts.
std::pair<std::string, std::string> na_parede(const std::string& dh) {
  const QDateTime lida = QDateTime::fromString(QString::fromStdString(dh), Qt::ISODate).toOffsetFromUtc(mundo::fuso);
  return {lida.toString(QStringLiteral("yyyy-MM-dd")).toStdString(),
          lida.toString(QStringLiteral("hh:mm:ss")).toStdString()};
}

// The text of the first element of that name in the XML; empty when none.
std::string texto_de(const std::string& xml, const std::string& nome) {
  const std::string abre = "<" + nome + ">";
  const auto inicio = xml.find(abre);
  if (inicio == std::string::npos) return {};
  const auto fim = xml.find("</" + nome + ">", inicio);
  if (fim == std::string::npos) return {};
  return xml.substr(inicio + abre.size(), fim - inicio - abre.size());
}

// Two operations of one world document through the current API, one
// answering from the row the other stored meanwhile, each interleaving made
// certain by the double's gates. The program runs under the host zone of
// the parameter: the dates answered are the company's wall-clock whatever
// the host's and the authority's offsets are.
class grpc_guardado_e2e : public servidor_no_mundo, public testing::WithParamInterface<const char*> {
 protected:
  grpc_guardado_e2e() : servidor_no_mundo(na_zona(GetParam())) {}

  static sistema::opcoes_servidor na_zona(const char* zona) {
    sistema::opcoes_servidor o;
    o.tz = zona;
    return o;
  }

  // A number of its own for each case and repetition.
  static std::uint32_t numero() {
    static std::uint32_t proximo = 8600;
    return proximo++;
  }

  template <class Resposta, class Pedido>
  std::future<std::pair<::grpc::Status, Resposta>> em_paralelo(::grpc::Status (DOCe::*metodo)(::grpc::ClientContext*,
                                                                                              const Pedido&, Resposta*),
                                                               Pedido pedido) {
    return std::async(std::launch::async, [porta = porta(), metodo, pedido = std::move(pedido)] {
      Resposta r;
      auto st = chamar(porta, metodo, pedido, r, 60s);
      return std::make_pair(st, r);
    });
  }

  static doce::ResolverDocumentoEletronico pedido_resolver(const std::string& k) {
    doce::ResolverDocumentoEletronico r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_chave(k);
    return r;
  }

  // The cancellation stored for the document, as the API's query by key and
  // the stored row and answer give it, against the double's registration:
  // its protocol, and its date (the answer's dhRegEvento) on the company's
  // wall-clock. Returns them with the stored reason.
  struct cancelamento_guardado {
    std::string protocolo, motivo, data, hora;
  };
  cancelamento_guardado cancelado_como_no_duplo(std::uint32_t n) {
    const std::string k = chave(modelo::nfe, n).to_string();
    cancelamento_guardado g;
    const auto protocolo = m.sefaz().protocolo_evento(k, "110111");
    EXPECT_TRUE(protocolo.has_value());
    EXPECT_TRUE(m.sefaz().cancelada(k));
    g.protocolo = protocolo.value_or("?");
    const std::string resposta = m.xml_guardado("xml_resposta_cancelamento", k);
    EXPECT_EQ(texto_de(resposta, "nProt"), g.protocolo) << resposta;
    EXPECT_EQ(texto_de(resposta, "cStat"), "135") << resposta;
    std::tie(g.data, g.hora) = na_parede(texto_de(resposta, "dhRegEvento"));

    doce::ConsultarDocumentoEletronico consulta;
    consulta.set_cnpj(pedidos::cnpj_mundo);
    consulta.set_chave(k);
    rdoce::ConsultarDocumentoEletronico c;
    const auto st = chamar(porta(), &DOCe::ConsultarDocumentoEletronico, consulta, c);
    EXPECT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(c.documento().situacao(), gdata::SITUACAO_CANCELADO);
    EXPECT_EQ(c.documento().protocolo_cancelamento(), g.protocolo);
    EXPECT_EQ(c.documento().data_cancelamento(), g.data);
    g.motivo = c.documento().motivo();
    EXPECT_EQ(g.motivo, texto_de(resposta, "xMotivo"));

    EXPECT_EQ(m.ler(chave(modelo::nfe, n))
                  .get_data_cancelamento()
                  .value_or(QDateTime())
                  .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                  .toStdString(),
              g.data + " " + g.hora);
    return g;
  }
};

// A resolution reads the document in flight while its authorisation is
// held at the double before it is processed; the resolution's consultation
// finds nothing there (217) and is held with that answer. Meanwhile the
// authorisation is let through and a second client cancels the document.
// The resolution's re-send then meets the stored cancellation: it sends
// nothing and answers 101 with the cancellation's protocol, reason and date,
// not the authorisation's.
TEST_P(grpc_guardado_e2e, reenvio_da_resolucao_encontra_o_cancelamento_guardado) {
  const std::uint32_t n = numero();
  const std::string k = chave(modelo::nfe, n).to_string();
  const auto original = sistema::reter(m.sefaz(), sefaz::servico::autorizacao, k, true);
  auto autorizacao = em_paralelo(&DOCe::AutorizarXml, pedidos::pedido_autorizar(modelo::nfe, n));
  ASSERT_TRUE(original->esperar_retidas()) << servidor_->err();
  const auto consulta_retida = sistema::reter(m.sefaz(), sefaz::servico::consulta, k, false);
  auto resolucao = em_paralelo(&DOCe::ResolverDocumentoEletronico, pedido_resolver(k));
  ASSERT_TRUE(consulta_retida->esperar_retidas()) << servidor_->err();

  original->abrir();
  ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
  const auto [st_autorizacao, autorizada] = autorizacao.get();
  ASSERT_TRUE(st_autorizacao.ok()) << st_autorizacao.error_message() << servidor_->err();
  ASSERT_EQ(autorizada.codigo_resposta(), 100u);
  // The cancellation's date a second after the authorisation's.
  std::this_thread::sleep_for(1100ms);
  rdoce::Cancelar x;
  const auto st = chamar(porta(), &DOCe::Cancelar, pedidos::pedido_cancelar(k), x, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message() << servidor_->err();
  ASSERT_EQ(x.codigo_resposta(), 135u);

  consulta_retida->abrir();
  ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
  const auto [st_resolucao, resolvida] = resolucao.get();
  ASSERT_TRUE(st_resolucao.ok()) << st_resolucao.error_message() << servidor_->err();
  const auto g = cancelado_como_no_duplo(n);
  EXPECT_EQ(resolvida.situacao(), gdata::SITUACAO_CANCELADO);
  EXPECT_EQ(resolvida.codigo_resposta(), 101u);
  EXPECT_EQ(resolvida.chave(), k);
  EXPECT_EQ(resolvida.codigo_interno(), autorizada.codigo_interno());
  EXPECT_EQ(resolvida.motivo_receita(), g.motivo);
  EXPECT_EQ(resolvida.protocolo(), g.protocolo);
  EXPECT_EQ(std::make_pair(resolvida.data_autorizacao(), resolvida.hora_autorizacao()), std::make_pair(g.data, g.hora));
  // The cancellation's own answer said the same.
  EXPECT_EQ(x.protocolo(), g.protocolo);
  EXPECT_EQ(std::make_pair(x.data_autorizacao(), x.hora_autorizacao()), std::make_pair(g.data, g.hora));
  EXPECT_NE(resolvida.protocolo(), autorizada.protocolo());
  EXPECT_NE(resolvida.hora_autorizacao(), autorizada.hora_autorizacao());

  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::consulta, {k}), 1u);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {k, "110111"}), 1u);
}

// Two clients cancel one document. The first one's exchange is held at the
// double with its answer built: a 155 under a protocol the double keeps no
// cancellation for, so that its own answer differs from the one that is
// stored in status, protocol, reason and date. The second is registered
// (135) and stored meanwhile. The first then finds the row cancelled by the
// other: it writes nothing and answers the stored cancellation, the one the
// double holds and the query shows, never its own.
TEST_P(grpc_guardado_e2e, cancelamento_que_perdeu_para_outro_responde_o_guardado) {
  const std::uint32_t n = numero();
  const std::string k = chave(modelo::nfe, n).to_string();
  rdoce::AutorizarXml a;
  auto st = chamar(porta(), &DOCe::AutorizarXml, pedidos::pedido_autorizar(modelo::nfe, n), a, 60s);
  ASSERT_TRUE(st.ok() && a.codigo_resposta() == 100u) << st.error_message() << servidor_->err();

  sefaz::cenario outro_desfecho;
  outro_desfecho.t = sefaz::cenario::tipo::rejeitar;
  outro_desfecho.codigo = 155;
  outro_desfecho.motivo = "Cancelamento homologado fora de prazo";
  outro_desfecho.protocolo_na_recusa = true;
  const auto retida = sistema::reter(m.sefaz(), sefaz::servico::evento, k, false, outro_desfecho);
  auto perdedor = em_paralelo(&DOCe::Cancelar, pedidos::pedido_cancelar(k));
  ASSERT_TRUE(retida->esperar_retidas()) << servidor_->err();
  ASSERT_FALSE(m.sefaz().cancelada(k));
  // The held answer's date is a second behind the other's.
  std::this_thread::sleep_for(1100ms);

  auto pedido_vencedor = pedidos::pedido_cancelar(k);
  pedido_vencedor.set_justificativa("Cancelamento por pedido do cliente apos a venda");
  rdoce::Cancelar vencedor;
  st = chamar(porta(), &DOCe::Cancelar, pedido_vencedor, vencedor, 60s);
  ASSERT_TRUE(st.ok()) << st.error_message() << servidor_->err();
  EXPECT_EQ(vencedor.codigo_resposta(), 135u);

  retida->abrir();
  ASSERT_EQ(perdedor.wait_for(60s), std::future_status::ready);
  const auto [st_perdedor, perdeu] = perdedor.get();
  ASSERT_TRUE(st_perdedor.ok()) << st_perdedor.error_message() << servidor_->err();
  const auto g = cancelado_como_no_duplo(n);
  const rdoce::Cancelar* const respostas[] = {&vencedor, &perdeu};
  for (const auto* r : respostas) {
    SCOPED_TRACE(r == &vencedor ? "o registrado" : "o que perdeu");
    EXPECT_EQ(r->codigo_resposta(), 135u);
    EXPECT_EQ(r->motivo_receita(), g.motivo);
    EXPECT_EQ(r->protocolo(), g.protocolo);
    EXPECT_EQ(std::make_pair(r->data_autorizacao(), r->hora_autorizacao()), std::make_pair(g.data, g.hora));
    EXPECT_EQ(r->codigo_interno(), a.codigo_interno());
  }
  // The stored pair is the registered one's.
  EXPECT_NE(m.xml_guardado("xml_envio_cancelamento", k).find(pedido_vencedor.justificativa()), std::string::npos);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {k, "110111"}), 2u);
  tovra::grpc::request::xml::RecuperarXml recuperar;
  recuperar.set_cnpj(pedidos::cnpj_mundo);
  recuperar.set_chave(k);
  tovra::grpc::response::xml::RecuperarXml recuperado;
  st = chamar(porta(), &tovra::grpc::service::Xml::Stub::RecuperarXml, recuperar, recuperado);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(recuperado.situacao(), gdata::SITUACAO_CANCELADO);
}

INSTANTIATE_TEST_SUITE_P(zonas, grpc_guardado_e2e, testing::Values("UTC", "America/Sao_Paulo", "Asia/Tokyo"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           std::string nome = i.param;
                           std::replace(nome.begin(), nome.end(), '/', '_');
                           return nome;
                         });

// An XML authorisation whose request key is not the XML's, differing in one
// of the fields the key carries (the current API's request names the
// document by its key alone): refused with the field named before anything
// is registered, so that nothing is stored or sent under either key, and
// the same XML under its own key is then authorised as usual.
class grpc_chave_e2e : public servidor_no_mundo {};

TEST_F(grpc_chave_e2e, autorizacao_xml_com_chave_diferente_da_do_xml_e_recusada) {
  using velk::erp::v10::erfb::chave_acesso;
  struct caso {
    const char* campo;
    modelo mod;
    int serie, mes;
    std::uint32_t numero, codigo_numerico;
  };
  // Each case's request key is its XML's with one field moved on by the
  // amount given (0: unchanged).
  const caso casos[] = {
      {"série", modelo::nfe, 1, 0, 0, 0},
      {"número", modelo::nfe, 0, 0, 500000, 0},
      {"código numérico", modelo::nfe, 0, 0, 0, 1},
      {"mês da emissão", modelo::nfe, 0, 1, 0, 0},
      {"número de uma NFC-e", modelo::nfce, 0, 0, 500000, 0},
  };
  // Numbers of their own on each repetition of the test.
  static std::uint32_t proximo = 8700;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    const std::uint32_t n = proximo++;
    const auto do_xml = chave(c.mod, n);
    const auto pedida = chave_acesso::montar(
        do_xml.get_estado(), do_xml.get_ano(), (do_xml.get_mes() - 1 + c.mes) % 12 + 1, do_xml.get_documento_emitente(),
        c.mod, do_xml.get_serie() + c.serie, n + c.numero, do_xml.get_tipo_emissao(),
        (do_xml.get_codigo_numerico() + c.codigo_numerico) % 100000000u);
    ASSERT_TRUE(pedida.has_value());
    ASSERT_NE(pedida->to_string(), do_xml.to_string());

    auto pedido = pedidos::pedido_autorizar(c.mod, n);
    pedido.set_chave(pedida->to_string());
    rdoce::AutorizarXml a;
    auto st = chamar(porta(), &DOCe::AutorizarXml, pedido, a, 60s);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
    EXPECT_EQ(st.error_message(), "A chave de acesso da requisição difere da chave de acesso do XML");
    for (const auto& k : {pedida->to_string(), do_xml.to_string()}) {
      SCOPED_TRACE(k);
      const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE chave = '%2'");
      EXPECT_EQ(m.consultar(sql.arg(QStringLiteral("documento_eletronico"), QString::fromStdString(k))).toInt(), 0);
      EXPECT_EQ(m.consultar_xml(sql.arg(QStringLiteral("doce_xml"), QString::fromStdString(k))).toInt(), 0);
      EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 0u);
      doce::ConsultarDocumentoEletronico consulta;
      consulta.set_cnpj(pedidos::cnpj_mundo);
      consulta.set_chave(k);
      rdoce::ConsultarDocumentoEletronico achado;
      EXPECT_EQ(chamar(porta(), &DOCe::ConsultarDocumentoEletronico, consulta, achado).error_code(),
                ::grpc::StatusCode::NOT_FOUND);
    }

    // The same XML under its own key: nothing the refusal left stands in
    // its way.
    st = chamar(porta(), &DOCe::AutorizarXml, pedidos::pedido_autorizar(c.mod, n), a, 60s);
    ASSERT_TRUE(st.ok()) << st.error_message() << servidor_->err();
    EXPECT_EQ(a.codigo_resposta(), 100u);
    EXPECT_EQ(a.chave(), do_xml.to_string());
    EXPECT_EQ(a.protocolo(), m.sefaz().protocolo_autorizacao(do_xml.to_string()).value_or("?"));
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {do_xml.to_string()}), 1u);
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {pedida->to_string()}), 0u);
  }
}

}  // namespace
}  // namespace tovra::test::cancelamento
