#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "sql/value.h"
#include "support/mariadb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

// Two voidings of one range through the real server at once: one range row
// is stored, its XML holds the double's protocol, and both clients are
// answered the voiding that is stored. Each interleaving is made certain:
// by the double holding one answer, or by the test holding a lock that one
// write waits on.
namespace tovra::test::cancelamento {
namespace {

namespace msg = TOVRA::Grpc::Message;
using NFe = TOVRA::Grpc::Service::NFe::Stub;
using t = sefaz::cenario::tipo;
using namespace std::chrono_literals;
using sistema::servidor_tovra;

class inutilizacao_e2e : public testing::Test {
 protected:
  void SetUp() override {
    m.sefaz().limpar_regras();
    m.gravar_arquivos_programa();
    sistema::opcoes_servidor o;
    o.threads = 8;
    servidor_ = std::make_unique<servidor_tovra>(o);
    ASSERT_TRUE(servidor_->iniciado()) << servidor_->err();
  }
  void TearDown() override {
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
    if (servidor_ != nullptr) {
      const auto r = servidor_->parar();
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
  }

  // A voiding through the legacy API, whose answer carries the protocol and
  // the distribution XML.
  std::future<std::pair<::grpc::Status, msg::RespostaInutilizacao>> inutilizar(std::uint32_t serie,
                                                                               std::uint32_t inicial) {
    const auto porta = servidor_->porta_legado();
    return std::async(std::launch::async, [porta, r = pedidos::pedido_inutilizar_legado(serie, inicial)] {
      msg::RespostaInutilizacao out;
      auto st = sistema::chamar(porta, &NFe::Inutilizar, r, out, 60s);
      return std::make_pair(st, out);
    });
  }

  // Statements of the server on the XML database that are waiting for a lock.
  int esperando_xml() {
    return m
        .consultar_xml(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                                      "ID <> CONNECTION_ID() AND INFO LIKE 'INSERT INTO doce_inutilizacao_xml%'"))
        .toInt();
  }

  // Voiding requests of the series the double has answered.
  std::size_t respondidas(std::uint32_t serie) {
    std::size_t n = 0;
    for (const auto& r : m.sefaz().requisicoes())
      if (r.servico == sefaz::servico::inutilizacao && r.codigo_status != 0 &&
          r.conteudo.find("<serie>" + std::to_string(serie) + "</serie>") != std::string::npos)
        ++n;
    return n;
  }

  // One range row, its XML with the double's protocol, and every answer
  // the voiding with that protocol.
  void conferir(std::uint32_t serie, std::uint32_t inicial,
                std::initializer_list<std::pair<::grpc::Status, msg::RespostaInutilizacao>*> respostas) {
    const auto protocolo =
        m.sefaz().protocolo_inutilizacao(m.cnpj.to_string(), static_cast<int>(serie), static_cast<int>(inicial));
    ASSERT_TRUE(protocolo.has_value());
    const QString faixa = QStringLiteral(" WHERE serie = %1 AND numero_inicial = %2").arg(serie).arg(inicial);
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM inutilizacao WHERE serie = %1").arg(serie)).toInt(), 1);
    const auto bytes = m.consultar_xml(QStringLiteral("SELECT xml_resposta FROM doce_inutilizacao_xml") + faixa)
                           .value<TOVRA::Sql::ByteVector>();
    const std::string resposta(bytes.begin(), bytes.end());
    EXPECT_NE(resposta.find("<nProt>" + *protocolo + "</nProt>"), std::string::npos) << resposta;
    for (const auto* r : respostas) {
      ASSERT_TRUE(r->first.ok()) << r->first.error_message();
      EXPECT_FALSE(r->second.has_erro()) << r->second.erro().DebugString() << servidor_->err();
      EXPECT_EQ(r->second.codigo_status(), 102u);
      EXPECT_EQ(std::to_string(r->second.numero_protocolo()), *protocolo);
      EXPECT_NE(r->second.xml_distribuicao().find("<nProt>" + *protocolo + "</nProt>"), std::string::npos);
    }
  }

  mundo& m = mundo::obter();
  std::unique_ptr<servidor_tovra> servidor_;
};

// The first voiding's answer (102) is held at the double after it voided the
// range; the second is answered 563 naming that protocol and stores the
// range first. The first, finding the range stored, writes nothing and is
// answered the stored voiding, not refused.
TEST_F(inutilizacao_e2e, a_faixa_guardada_por_outra_e_a_resposta_de_ambas) {
  const std::uint32_t serie = 41, inicial = 100;
  sefaz::regra retida;
  retida.servico = sefaz::servico::inutilizacao;
  retida.serie = static_cast<int>(serie);
  retida.acao.t = t::atraso;
  retida.acao.atraso = 2s;
  retida.vezes = 1;
  m.sefaz().adicionar_regra(retida);

  auto primeira = inutilizar(serie, inicial);
  ASSERT_TRUE(sistema::esperar([&] { return m.sefaz().inutilizada(m.cnpj.to_string(), serie, inicial); }));
  auto segunda = inutilizar(serie, inicial);
  auto r2 = segunda.get();
  auto r1 = primeira.get();
  EXPECT_EQ(m.sefaz().requisicoes().back().codigo_status, 563);
  conferir(serie, inicial, {&r1, &r2});
}

// Two voidings of one range pass the check for a stored range; the first is
// voided (102), the second rejected (563 without a protocol), each answer
// held at the double a while, the rejection longer. The first stores the
// range and writes its XML, held by the test's lock of the XML row's place
// until the rejection has come too (and, where it writes its XML, waits on
// the same lock). The stored XML is the voiding's, its client is told it
// succeeded, and the rejected one, which finds the range stored, writes
// nothing and is answered the stored voiding.
TEST_F(inutilizacao_e2e, xml_da_faixa_e_o_da_inutilizacao_que_a_guardou) {
  const std::uint32_t serie = 42, inicial = 200;
  auto regra = [&](t tipo, int codigo, std::chrono::milliseconds atraso) {
    sefaz::regra r;
    r.servico = sefaz::servico::inutilizacao;
    r.serie = static_cast<int>(serie);
    r.acao.t = tipo;
    r.acao.codigo = codigo;
    r.acao.motivo = "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização";
    r.acao.atraso = atraso;
    r.vezes = 1;
    m.sefaz().adicionar_regra(r);
  };
  auto trava = m.base_xml().connect();
  test::execute(trava.get(), "START TRANSACTION");
  test::execute(trava.get(), "SELECT xml_resposta FROM doce_inutilizacao_xml WHERE cnpj = '" + m.cnpj.to_string() +
                                 "' AND ano = 24 AND modelo = 55 AND serie = " + std::to_string(serie) +
                                 " AND numero_inicial = " + std::to_string(inicial) +
                                 " AND numero_final = " + std::to_string(inicial + 9) + " FOR UPDATE");
  regra(t::atraso, 0, 1500ms);
  auto primeira = inutilizar(serie, inicial);
  ASSERT_TRUE(sistema::esperar([&] { return m.sefaz().inutilizada(m.cnpj.to_string(), serie, inicial); }));
  regra(t::rejeitar, 563, 2500ms);
  auto segunda = inutilizar(serie, inicial);
  ASSERT_TRUE(sistema::esperar([&] { return respondidas(serie) == 2; })) << servidor_->err();
  ASSERT_TRUE(sistema::esperar([&] { return esperando_xml() >= 1; })) << servidor_->err();
  // Until the rejection's answer is there and, when it writes, its write waits.
  (void)sistema::esperar([&] { return esperando_xml() == 2; }, 3500ms);
  test::execute(trava.get(), "ROLLBACK");

  auto r1 = primeira.get();
  auto r2 = segunda.get();
  EXPECT_EQ(m.sefaz().requisicoes().back().codigo_status, 563);
  conferir(serie, inicial, {&r1, &r2});
  const auto bytes =
      m.consultar_xml(QStringLiteral("SELECT xml_resposta FROM doce_inutilizacao_xml WHERE serie = %1").arg(serie))
          .value<TOVRA::Sql::ByteVector>();
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("<cStat>102</cStat>"), std::string::npos);
}

}  // namespace
}  // namespace tovra::test::cancelamento
