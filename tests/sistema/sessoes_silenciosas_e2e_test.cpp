#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
#include "support/proxy_banco.h"
#include "support/temp_dir.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "velk/configuration/util.h"

// The real server with both its databases reached through a relay that,
// while the double holds an authorisation's answer, freezes every database
// session the server has open: nothing passes either way and no socket is
// closed, as when the database's host is powered off or the network parts.
// New sessions pass. The answer the double gave must still be stored and
// answered, in seconds, not after the client library's read time-out.
namespace tovra::test::cancelamento {
namespace {

namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
using velk::erp::v10::erfb::modelo;
using situacao = repository::entity::documento_eletronico::situacao;
using namespace std::chrono_literals;

// A "main_database"/"xml_database" member of "database.json" for the
// database, reached through the relay's port.
std::string entrada_pelo_relay(const fresh_database& banco, std::uint16_t porta) {
  const auto& s = banco.settings();
  return R"({"host": "127.0.0.1", "port": )" + std::to_string(porta) + R"(, "name": ")" + banco.name() +
         R"(", "user": ")" + s.user + R"(", "password": ")" + velk::configuration::v5::util::encode(s.password) +
         R"("})";
}

template <class Condicao>
bool esperar(Condicao condicao) {
  const auto limite = std::chrono::steady_clock::now() + 30s;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > limite) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(sessoes_silenciosas_e2e, resposta_da_receita_gravada_quando_as_sessoes_do_banco_silenciam) {
  mundo& m = mundo::obter();
  m.sefaz().limpar_regras();
  m.gravar_arquivos_programa();
  auto relay = std::make_unique<proxy_banco>(m.base_principal().host(), m.base_principal().port());
  const auto arquivo = diretorio_configuracao() / "database.json";
  std::filesystem::remove(arquivo);
  write_file(arquivo, R"({"version": 1, "kind": "database", "main_database": )" +
                          entrada_pelo_relay(m.base_principal(), relay->porta()) + R"(, "xml_database": )" +
                          entrada_pelo_relay(m.base_xml(), relay->porta()) + "}");
  sistema::opcoes_servidor opcoes;
  opcoes.threads = 1;
  sistema::servidor_tovra servidor(opcoes);
  ASSERT_TRUE(servidor.iniciado()) << servidor.err();
  auto autorizar = [&](std::uint32_t numero, resp::AutorizarXml& out) {
    return sistema::chamar(servidor.porta_grpc(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                           pedidos::pedido_autorizar(modelo::nfe, numero), out, 100s);
  };
  {
    // The server's sessions opened and used.
    resp::AutorizarXml a;
    const auto st = autorizar(7401, a);
    ASSERT_TRUE(st.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO) << st.error_message() << servidor.err();
  }

  const std::string k = chave(modelo::nfe, 7402).to_string();
  sefaz::cenario retida;
  retida.t = sefaz::cenario::tipo::atraso;
  retida.atraso = 1500ms;
  sistema::regra(m.sefaz(), sefaz::servico::autorizacao, k, retida);
  auto autorizacao = std::async(std::launch::async, [&] {
    resp::AutorizarXml a;
    auto st = autorizar(7402, a);
    return std::make_pair(st, a);
  });
  // Authorised at the double, its answer held: the sessions go silent.
  ASSERT_TRUE(esperar([&] { return m.sefaz().protocolo_autorizacao(k).has_value(); })) << servidor.err();
  relay->congelar_sessoes();
  const auto congeladas = std::chrono::steady_clock::now();
  const std::string protocolo = *m.sefaz().protocolo_autorizacao(k);

  ASSERT_EQ(autorizacao.wait_for(100s), std::future_status::ready);
  const auto levou = std::chrono::steady_clock::now() - congeladas;
  const auto [st, autorizada] = autorizacao.get();
  ASSERT_TRUE(st.ok()) << st.error_message() << servidor.err();
  EXPECT_EQ(autorizada.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(autorizada.protocolo(), protocolo);
  // Well within the client library's read time-out of 120 s.
  EXPECT_LT(levou, 30s);
  // The server did meet the silent sessions.
  EXPECT_GE(relay->sessoes_retidas(), 1);

  const auto linha = m.ler(chave(modelo::nfe, 7402));
  EXPECT_EQ(linha.get_situacao(), situacao::autorizado);
  ASSERT_TRUE(linha.get_protocolo_autorizacao().has_value());
  EXPECT_EQ(std::to_string(*linha.get_protocolo_autorizacao()), protocolo);
  const auto xml = m.consultar_xml(QStringLiteral("SELECT xml_resposta_autorizacao FROM doce_xml WHERE chave = '%1'")
                                       .arg(QString::fromStdString(k)))
                       .value<TOVRA::Sql::ByteVector>();
  EXPECT_NE(std::string(xml.begin(), xml.end()).find("<nProt>" + protocolo + "</nProt>"), std::string::npos);

  // The relay goes first: its frozen sessions end, so that nothing of the
  // server waits on them while it stops.
  relay.reset();
  const auto r = servidor.parar();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
}

}  // namespace
}  // namespace tovra::test::cancelamento
