#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "cliente_e2e.h"
#include "mundo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "sql/value.h"
#include "support/grpc_client.h"
#include "support/mariadb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

// A document row and its XML are written to two databases, one after the
// other. The real server is ended (SIGKILL) while its XML write waits
// behind the test's lock of the key's doce_xml row, the row already
// written, or the XML database refuses that write; a repeat of the
// operation or a resolution then completes what was left, and the row, the
// stored XML, the downloads and every answer agree with the double.
namespace tovra::test::cancelamento {
namespace {

namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
using velk::erp::v10::erfb::modelo;
using situacao = repository::entity::documento_eletronico::situacao;
using namespace std::chrono_literals;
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

  template <class Condicao>
  static bool esperar(Condicao condicao) {
    const auto limite = std::chrono::steady_clock::now() + 30s;
    while (!condicao()) {
      if (std::chrono::steady_clock::now() > limite) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // The session of the server whose write of the key's doce_xml row waits
  // behind the test's lock; 0 while there is none.
  long long escrita_retida() {
    return m
        .consultar_xml(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                                      "ID <> CONNECTION_ID() AND INFO LIKE '%INSERT INTO doce_xml%'"))
        .toLongLong();
  }

  // Ends the server while its held write waits, and that write with it, as
  // if the server had ended before sending it.
  void encerrar_com_a_escrita_retida() {
    long long sessao = 0;
    ASSERT_TRUE(esperar([&] { return (sessao = escrita_retida()) != 0; })) << servidor_->err();
    servidor_->matar();
    m.executar_xml("KILL " + std::to_string(sessao));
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

  std::string guardado_xml(const char* coluna, const std::string& k) {
    const auto b = m.consultar_xml(QStringLiteral("SELECT %1 FROM doce_xml WHERE chave = '%2'")
                                       .arg(QLatin1String(coluna), QString::fromStdString(k)))
                       .value<TOVRA::Sql::ByteVector>();
    return std::string(b.begin(), b.end());
  }

  ::grpc::Status autorizar(std::uint32_t numero, resp::AutorizarXml& out) {
    return sistema::chamar(porta(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                           pedidos::pedido_autorizar(modelo::nfe, numero), out, 60s);
  }

  mundo& m = mundo::obter();
  std::unique_ptr<servidor_tovra> servidor_;
};

// A registration whose row went in while the server ended before its
// request XML: nothing was sent, and a repeat of the authorisation takes
// the registration over, is sent once and authorised.
TEST_F(pares_e2e, registro_sem_o_xml_de_envio_e_retomado_por_nova_autorizacao) {
  const std::uint32_t numero = 9301;
  const std::string k = chave(modelo::nfe, numero).to_string();
  auto trava = travar_xml(k);
  const auto p = porta();
  auto autorizacao = std::async(std::launch::async, [p, numero] {
    resp::AutorizarXml out;
    return sistema::chamar(p, &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                           pedidos::pedido_autorizar(modelo::nfe, numero), out, 60s);
  });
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
  ASSERT_EQ(guardado_xml("xml_envio_autorizacao", k), "");
  ASSERT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 0u);
  iniciar();

  resp::AutorizarXml a;
  const auto st = autorizar(numero, a);
  ASSERT_TRUE(st.ok()) << st.error_message() << servidor_->err();
  EXPECT_EQ(a.situacao(), gdata::SITUACAO_AUTORIZADO);
  const auto protocolo = m.sefaz().protocolo_autorizacao(k);
  ASSERT_TRUE(protocolo.has_value());
  EXPECT_EQ(a.protocolo(), *protocolo);
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {k}), 1u);
  const auto linha = m.ler(chave(modelo::nfe, numero));
  EXPECT_EQ(linha.get_situacao(), situacao::autorizado);
  EXPECT_NE(guardado_xml("xml_envio_autorizacao", k).find("<infNFe"), std::string::npos);
  EXPECT_NE(guardado_xml("xml_resposta_autorizacao", k).find("<nProt>" + *protocolo + "</nProt>"), std::string::npos);
}

}  // namespace
}  // namespace tovra::test::cancelamento
