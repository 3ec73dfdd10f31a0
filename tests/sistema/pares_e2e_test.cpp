#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cliente_e2e.h"
#include "ler_arquivo.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "sql/value.h"
#include "support/grpc_client.h"
#include "support/mariadb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

// A document row and its XML are written to two databases, one after the
// other. The real server is ended (SIGKILL) while its XML write waits
// behind the test's lock of the key's doce_xml row, the row already
// written, or the XML database refuses that write; a repeat of the
// operation or a resolution then completes what was left, and the row, the
// stored XML, the downloads and every answer agree with the double.
namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
using velk::erp::v10::erfb::modelo;
using situacao = repository::entity::documento_eletronico::situacao;
using t = sefaz::cenario::tipo;
using namespace std::chrono_literals;
using sistema::esperar;
using sistema::servidor_tovra;

class pares_e2e : public testing::Test {
 protected:
  void SetUp() override {
    m.sefaz().limpar_regras();
    m.gravar_arquivos_programa();
    iniciar();
  }
  void TearDown() override {
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
    if (servidor_ != nullptr && servidor_->rodando()) {
      const auto r = servidor_->parar();
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
  }

  void iniciar() {
    servidor_ = std::make_unique<servidor_tovra>();
    ASSERT_TRUE(servidor_->iniciado()) << servidor_->err();
  }
  std::uint16_t porta() const { return servidor_->porta_grpc(); }

  // The session of the server whose write of the key's doce_xml row waits
  // behind the test's lock; 0 while there is none.
  long long escrita_retida() {
    return m
        .consultar_xml(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                                      "ID <> CONNECTION_ID() AND (INFO LIKE '%INSERT INTO doce_xml%' OR INFO LIKE "
                                      "'%UPDATE doce_xml%')"))
        .toLongLong();
  }

  // Ends the server while its held write waits, and that write with it, as
  // if the server had ended before sending it.
  void encerrar_com_a_escrita_retida() {
    long long sessao = 0;
    ASSERT_TRUE(esperar([&] { return (sessao = escrita_retida()) != 0; })) << servidor_->err();
    servidor_->matar();
    // The session may already have ended with the server's connection; what
    // matters is that it is gone.
    auto c = m.base_xml().connect();
    const std::string kill = "KILL " + std::to_string(sessao);
    if (mysql_query(c.get(), kill.c_str()) != 0) {
      EXPECT_EQ(mysql_errno(c.get()), 1094u) << mysql_error(c.get());
    }
    ASSERT_TRUE(esperar([&] {
      return m.consultar_xml(
                  QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(sessao))
                 .toInt() == 0;
    }));
  }

  // Holds the key's doce_xml row (or the key, while it has none) until
  // the transaction ends.
  mysql_ptr travar_xml(const std::string& k) {
    auto trava = m.base_xml().connect();
    test::execute(trava.get(), "START TRANSACTION");
    if (m.consultar_xml(
             QStringLiteral("SELECT COUNT(*) FROM doce_xml WHERE chave = '%1'").arg(QString::fromStdString(k)))
            .toInt() == 0)
      test::execute(trava.get(), "INSERT INTO doce_xml (chave) VALUES ('" + k + "')");
    else
      test::execute(trava.get(), "SELECT chave FROM doce_xml WHERE chave = '" + k + "' FOR UPDATE");
    return trava;
  }

  ::grpc::Status autorizar(std::uint32_t numero, resp::AutorizarXml& out) {
    return sistema::chamar(porta(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                           pedidos::pedido_autorizar(modelo::nfe, numero), out, 60s);
  }

  std::future<::grpc::Status> autorizar_em_paralelo(std::uint32_t numero) {
    return std::async(std::launch::async, [p = porta(), numero] {
      resp::AutorizarXml out;
      return sistema::chamar(p, &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                             pedidos::pedido_autorizar(modelo::nfe, numero), out, 60s);
    });
  }

  // A row that names the double's protocol without its protNFe beside it:
  // the next resolution answers the row's outcome and stores the protNFe,
  // and the nfeProc handed out carries it.
  resp::ResolverDocumentoEletronico completar_protocolo(std::uint32_t numero, const std::string& protocolo,
                                                        tovra::grpc::data::SituacaoDocumento esperada) {
    const std::string k = chave(modelo::nfe, numero).to_string();
    EXPECT_EQ(m.xml_guardado("xml_resposta_autorizacao", k).find(protocolo), std::string::npos);
    resp::ResolverDocumentoEletronico r;
    const auto st = resolver(k, r);
    EXPECT_TRUE(st.ok()) << st.error_message() << servidor_->err();
    EXPECT_EQ(r.situacao(), esperada);
    EXPECT_EQ(r.protocolo(), protocolo);
    EXPECT_NE(m.xml_guardado("xml_resposta_autorizacao", k).find("<nProt>" + protocolo + "</nProt>"),
              std::string::npos);
    const auto arquivos = baixar(numero);
    EXPECT_EQ(arquivos.count(k + "-nfe.xml"), 1u);
    if (arquivos.count(k + "-nfe.xml") == 1) {
      EXPECT_EQ(arquivos.at(k + "-nfe.xml").rfind("<nfeProc", 0), 0u);
      EXPECT_NE(arquivos.at(k + "-nfe.xml").find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
    }
    return r;
  }

  ::grpc::Status resolver(const std::string& k, resp::ResolverDocumentoEletronico& out) {
    req::ResolverDocumentoEletronico r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_chave(k);
    return sistema::chamar(porta(), &tovra::grpc::service::DOCe::Stub::ResolverDocumentoEletronico, r, out, 60s);
  }

  // The download of the company's authorised, cancelled and denied NF-e of
  // the number, by file name.
  std::map<std::string, std::string> baixar(std::uint32_t numero) {
    tovra::grpc::request::xml::DownloadXml pedido;
    pedido.set_cnpj(pedidos::cnpj_mundo);
    pedido.set_situacoes(1 | 2 | 8);
    pedido.set_modelo(gdata::MODELO_NFE);
    pedido.set_tipo_compactacao(tovra::grpc::request::xml::DownloadXml::FORMAT_ZIP);
    pedido.mutable_numero_inicial()->set_value(numero);
    pedido.mutable_numero_final()->set_value(numero);
    tovra::grpc::service::Xml::Stub stub(tovra::test::grpc::canal(porta()));
    ::grpc::ClientContext ctx;
    tovra::test::grpc::prazo(ctx, 60s);
    auto leitor = stub.DownloadXml(&ctx, pedido);
    std::string bytes;
    tovra::grpc::response::xml::DownloadXml pedaco;
    while (leitor->Read(&pedaco)) bytes += pedaco.xml();
    const auto st = leitor->Finish();
    EXPECT_TRUE(st.ok()) << st.error_message();
    std::string erro;
    std::map<std::string, std::string> out;
    for (auto& membro : tovra::test::ler_arquivo(bytes, erro)) out[membro.nome] = std::move(membro.dados);
    EXPECT_EQ(erro, "");
    return out;
  }

  ::grpc::Status recuperar(const std::string& k) {
    tovra::grpc::request::xml::RecuperarXml r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_chave(k);
    tovra::grpc::response::xml::RecuperarXml out;
    return sistema::chamar(porta(), &tovra::grpc::service::Xml::Stub::RecuperarXml, r, out);
  }

  std::size_t consultas(const std::string& k) { return sistema::requisicoes(m.sefaz(), sefaz::servico::consulta, {k}); }

  mundo& m = mundo::obter();
  std::unique_ptr<servidor_tovra> servidor_;
};

// A cancellation stored in the row, its XML pair not: the server ended
// while the pair's write waited, over nothing or over an earlier attempt's
// refused pair, or the XML database refused the write. The row reads
// cancelled with the double's protocol; the resolution asks the double
// once and stores the cancellation event it holds, which the download then
// carries; a resolution of the whole row asks nothing.
TEST_F(pares_e2e, cancelamento_sem_o_seu_par_e_completado_pela_resolucao) {
  struct caso {
    const char* nome;
    std::uint32_t numero;
    bool recusa_anterior;
    bool banco_recusa;
  };
  const caso casos[] = {
      {"servidor encerrado", 9101, false, false},
      {"servidor encerrado sobre o par de uma recusa", 9102, true, false},
      {"banco XML recusa o par", 9103, false, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string k = chave(modelo::nfe, c.numero).to_string();
    resp::AutorizarXml a;
    auto st = autorizar(c.numero, a);
    ASSERT_TRUE(st.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO) << st.error_message() << servidor_->err();

    if (c.recusa_anterior) {
      sefaz::cenario recusa;
      recusa.t = t::rejeitar;
      recusa.codigo = 501;
      recusa.motivo = "Rejeição: Prazo de cancelamento superior ao previsto na Legislação";
      sistema::regra(m.sefaz(), sefaz::servico::evento, k, recusa);
      resp::Cancelar recusado;
      st = sistema::chamar(porta(), &tovra::grpc::service::DOCe::Stub::Cancelar, pedidos::pedido_cancelar(k), recusado,
                           60s);
      ASSERT_TRUE(st.ok()) << st.error_message();
      ASSERT_EQ(recusado.codigo_resposta(), 501u);
      ASSERT_NE(m.xml_guardado("xml_resposta_cancelamento", k).find("<cStat>501</cStat>"), std::string::npos);
    }

    sefaz::cenario retida;
    retida.t = t::atraso;
    retida.atraso = 2s;
    sistema::regra(m.sefaz(), sefaz::servico::evento, k, retida);
    const auto p = porta();
    auto cancelamento = std::async(std::launch::async, [p, k] {
      resp::Cancelar out;
      return sistema::chamar(p, &tovra::grpc::service::DOCe::Stub::Cancelar, pedidos::pedido_cancelar(k), out, 60s);
    });
    ASSERT_TRUE(esperar([&] { return m.sefaz().protocolo_evento(k, "110111").has_value(); })) << servidor_->err();
    const std::string protocolo = *m.sefaz().protocolo_evento(k, "110111");
    mysql_ptr trava;
    if (c.banco_recusa)
      m.executar_xml("RENAME TABLE doce_xml TO doce_xml_fora");
    else
      trava = travar_xml(k);
    ASSERT_TRUE(esperar([&] { return m.ler(chave(modelo::nfe, c.numero)).get_situacao() == situacao::cancelado; }))
        << servidor_->err();
    if (c.banco_recusa) {
      ASSERT_EQ(cancelamento.wait_for(60s), std::future_status::ready);
      EXPECT_FALSE(cancelamento.get().ok());
      m.executar_xml("RENAME TABLE doce_xml_fora TO doce_xml");
    } else {
      encerrar_com_a_escrita_retida();
      test::execute(trava.get(), "ROLLBACK");
      ASSERT_EQ(cancelamento.wait_for(60s), std::future_status::ready);
      EXPECT_FALSE(cancelamento.get().ok());
      iniciar();
    }
    ASSERT_EQ(m.xml_guardado("xml_resposta_cancelamento", k).find(protocolo), std::string::npos);

    const auto antes = consultas(k);
    resp::ResolverDocumentoEletronico r;
    st = resolver(k, r);
    ASSERT_TRUE(st.ok()) << st.error_message() << servidor_->err();
    EXPECT_EQ(r.situacao(), gdata::SITUACAO_CANCELADO);
    EXPECT_EQ(r.codigo_resposta(), 101u);
    EXPECT_EQ(r.protocolo(), protocolo);
    EXPECT_EQ(consultas(k), antes + 1);

    const auto linha = m.ler(chave(modelo::nfe, c.numero));
    EXPECT_EQ(linha.get_situacao(), situacao::cancelado);
    ASSERT_TRUE(linha.get_protocolo_cancelamento().has_value());
    EXPECT_EQ(std::to_string(*linha.get_protocolo_cancelamento()), protocolo);
    EXPECT_NE(m.xml_guardado("xml_resposta_cancelamento", k).find("<nProt>" + protocolo + "</nProt>"),
              std::string::npos);
    EXPECT_NE(m.xml_guardado("xml_envio_cancelamento", k).find("<tpEvento>110111</tpEvento>"), std::string::npos);
    const auto arquivos = baixar(c.numero);
    ASSERT_EQ(arquivos.count(k + "-caneve.xml"), 1u);
    EXPECT_NE(arquivos.at(k + "-caneve.xml").find("<nProt>" + protocolo + "</nProt>"), std::string::npos);
    st = recuperar(k);
    EXPECT_TRUE(st.ok()) << st.error_message();

    resp::ResolverDocumentoEletronico de_novo;
    st = resolver(k, de_novo);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(de_novo.protocolo(), protocolo);
    EXPECT_EQ(consultas(k), antes + 1);
  }
}

// A denial the resolution found, stored in the row while the server ended
// before the protocol's XML: the next resolution stores the double's, and
// the download's nfeProc carries it.
TEST_F(pares_e2e, denegacao_sem_o_seu_protocolo_e_completada_pela_resolucao) {
  const std::uint32_t numero = 9201;
  const std::string k = chave(modelo::nfe, numero).to_string();
  sefaz::cenario negada;
  negada.t = t::denegar;
  negada.codigo = 110;
  negada.atraso = 120s;
  sistema::regra(m.sefaz(), sefaz::servico::autorizacao, k, negada);
  auto autorizacao = autorizar_em_paralelo(numero);
  ASSERT_TRUE(esperar([&] { return m.sefaz().protocolo_autorizacao(k).has_value(); })) << servidor_->err();
  const std::string protocolo = *m.sefaz().protocolo_autorizacao(k);
  servidor_->matar();
  ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
  iniciar();

  auto trava = travar_xml(k);
  const auto segunda = porta();
  auto resolucao = std::async(std::launch::async, [segunda, k] {
    req::ResolverDocumentoEletronico r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_chave(k);
    resp::ResolverDocumentoEletronico out;
    return sistema::chamar(segunda, &tovra::grpc::service::DOCe::Stub::ResolverDocumentoEletronico, r, out, 60s);
  });
  ASSERT_TRUE(esperar([&] { return m.ler(chave(modelo::nfe, numero)).get_situacao() == situacao::denegado; }))
      << servidor_->err();
  encerrar_com_a_escrita_retida();
  test::execute(trava.get(), "ROLLBACK");
  ASSERT_EQ(resolucao.wait_for(60s), std::future_status::ready);
  iniciar();
  EXPECT_EQ(completar_protocolo(numero, protocolo, gdata::SITUACAO_DENEGADO).codigo_resposta(), 110u);
}

// An authorisation whose answer was stored in the row while the server
// ended before the protocol's XML: a resolution finds the document
// authorised with the row's protocol and stores its XML, and the nfeProc
// handed out carries it.
TEST_F(pares_e2e, autorizacao_sem_o_seu_protocolo_e_completada_pela_resolucao) {
  const std::uint32_t numero = 9251;
  const std::string k = chave(modelo::nfe, numero).to_string();
  auto portao = std::make_shared<sefaz::portao>();
  sefaz::cenario retida;
  retida.retencao = portao;
  sistema::regra(m.sefaz(), sefaz::servico::autorizacao, k, retida);
  auto autorizacao = autorizar_em_paralelo(numero);
  ASSERT_TRUE(portao->esperar_retidas()) << servidor_->err();
  const std::string protocolo = m.sefaz().protocolo_autorizacao(k).value_or("");
  ASSERT_FALSE(protocolo.empty());
  auto trava = travar_xml(k);
  portao->abrir();
  ASSERT_TRUE(esperar([&] { return m.ler(chave(modelo::nfe, numero)).get_situacao() == situacao::autorizado; }))
      << servidor_->err();
  encerrar_com_a_escrita_retida();
  test::execute(trava.get(), "ROLLBACK");
  ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
  iniciar();
  completar_protocolo(numero, protocolo, gdata::SITUACAO_AUTORIZADO);
  EXPECT_TRUE(recuperar(k).ok());
}

// A registration whose row went in while the server ended before its
// request XML: nothing was sent. Two new authorisations of the key at once,
// their XML differing in the emitter's name, then meet the row: one takes
// the registration over, is sent once and authorised, the other is refused
// as a second one in sequence is; the stored request is the one sent.
TEST_F(pares_e2e, registro_sem_o_xml_de_envio_e_retomado_por_nova_autorizacao) {
  const std::uint32_t numero = 9301;
  const std::string k = chave(modelo::nfe, numero).to_string();
  auto trava = travar_xml(k);
  auto autorizacao = autorizar_em_paralelo(numero);
  ASSERT_TRUE(esperar([&] {
    return m.consultar(QStringLiteral("SELECT COUNT(*) FROM documento_eletronico WHERE chave = '%1'")
                           .arg(QString::fromStdString(k)))
               .toInt() == 1;
  })) << servidor_->err();
  encerrar_com_a_escrita_retida();
  test::execute(trava.get(), "ROLLBACK");
  ASSERT_EQ(autorizacao.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(autorizacao.get().ok());
  ASSERT_EQ(m.ler(chave(modelo::nfe, numero)).get_situacao(), situacao::registrado);
  ASSERT_EQ(m.xml_guardado("xml_envio_autorizacao", k), "");
  ASSERT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 0u);
  iniciar();

  const std::string nomes[2] = {"<xNome>Empresa Teste Ltda</xNome>", "<xNome>Empresa Teste Ltda Filial</xNome>"};
  req::AutorizarXml pedidos_de_novo[2] = {pedidos::pedido_autorizar(modelo::nfe, numero),
                                          pedidos::pedido_autorizar(modelo::nfe, numero)};
  std::string outro = pedidos_de_novo[1].xml();
  const auto posicao = outro.find(nomes[0]);
  ASSERT_NE(posicao, std::string::npos);
  outro.replace(posicao, nomes[0].size(), nomes[1]);
  pedidos_de_novo[1].set_xml(outro);
  std::barrier juntos(2);
  std::pair<::grpc::Status, resp::AutorizarXml> respostas[2];
  std::vector<std::thread> clientes;
  for (int i = 0; i < 2; ++i)
    clientes.emplace_back([&, i] {
      juntos.arrive_and_wait();
      respostas[i].first = sistema::chamar(porta(), &tovra::grpc::service::DOCe::Stub::AutorizarXml, pedidos_de_novo[i],
                                           respostas[i].second, 60s);
    });
  for (auto& c : clientes) c.join();

  int vencedor = -1;
  for (int i = 0; i < 2; ++i) {
    const auto& [st, a] = respostas[i];
    if (st.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO) {
      EXPECT_EQ(vencedor, -1) << "both authorised";
      vencedor = i;
      continue;
    }
    EXPECT_EQ(st.error_message(), "O documento informado já está cadastrado no servidor");
  }
  ASSERT_NE(vencedor, -1) << respostas[0].first.error_message() << " / " << respostas[1].first.error_message()
                          << servidor_->err();
  const auto protocolo = m.sefaz().protocolo_autorizacao(k);
  ASSERT_TRUE(protocolo.has_value());
  EXPECT_EQ(respostas[vencedor].second.protocolo(), *protocolo);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k, nomes[vencedor]}), 1u);
  const auto linha = m.ler(chave(modelo::nfe, numero));
  EXPECT_EQ(linha.get_situacao(), situacao::autorizado);
  EXPECT_NE(m.xml_guardado("xml_envio_autorizacao", k).find(nomes[vencedor]), std::string::npos);
  EXPECT_NE(m.xml_guardado("xml_resposta_autorizacao", k).find("<nProt>" + *protocolo + "</nProt>"), std::string::npos);
}

}  // namespace
}  // namespace tovra::test::cancelamento
