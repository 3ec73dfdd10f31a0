#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"
#include "velk/configuration/util.h"

// The real server with both its databases reached through a relay that
// - while the double holds an authorisation's answer, freezes every database
//   session the server has open: nothing passes either way and no socket is
//   closed, as when the database's host is powered off or the network
//   parts. New sessions pass. The answer the double gave must still be
//   stored and answered, in seconds, not after the client library's read
//   time-out;
// - resets every session the server has open (an RST) between two
//   statements of an operation's transaction, as a NAT, a load balancer or
//   a proxy restarting does. The operation is stored whole or not at all,
//   and its answer says which.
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

// "database.json" with both databases reached through the relay.
void gravar_banco_pelo_relay(mundo& m, const proxy_banco& relay) {
  const auto arquivo = diretorio_configuracao() / "database.json";
  std::filesystem::remove(arquivo);
  write_file(arquivo, R"({"version": 1, "kind": "database", "main_database": )" +
                          entrada_pelo_relay(m.base_principal(), relay.porta()) + R"(, "xml_database": )" +
                          entrada_pelo_relay(m.base_xml(), relay.porta()) + "}");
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
  gravar_banco_pelo_relay(m, *relay);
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

// The server on a relay that resets its sessions on demand.
class sessoes_reiniciadas_e2e : public testing::Test {
 protected:
  void SetUp() override {
    m.sefaz().limpar_regras();
    m.gravar_arquivos_programa();
    relay_ = std::make_unique<proxy_banco>(m.base_principal().host(), m.base_principal().port());
    gravar_banco_pelo_relay(m, *relay_);
    sistema::opcoes_servidor opcoes;
    opcoes.threads = 1;
    servidor_ = std::make_unique<sistema::servidor_tovra>(opcoes);
    ASSERT_TRUE(servidor_->iniciado()) << servidor_->err();
  }
  void TearDown() override {
    relay_.reset();
    if (!servidor_) return;
    const auto r = servidor_->parar();
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }

  int contar(const std::string& sql) { return m.consultar(QString::fromStdString(sql)).toInt(); }

  mundo& m = mundo::obter();
  std::unique_ptr<proxy_banco> relay_;
  std::unique_ptr<sistema::servidor_tovra> servidor_;
};

// An operator's standby of a document, switched on and then off: the
// standby rows and the document's situation in one transaction per
// service, the sessions reset after each statement of the first in turn.
// The call fails and nothing of it is stored (before, switching on
// committed the situation on a new session without its row, a standby
// nothing could lift, and switching off was reported done with the row
// kept); the same call again stores the whole of it.
TEST_F(sessoes_reiniciadas_e2e, standby_de_documento_fica_inteiro_ou_nao_fica) {
  const std::string k = chave(modelo::nfe, 7411).to_string();
  m.executar("DELETE FROM standby_documento_eletronico WHERE chave = '" + k + "'");
  m.guardar(modelo::nfe, 7411, situacao::autorizado);
  auto configurar = [&](bool habilitar) {
    tovra::grpc::request::standby::ConfigurarStandbyDocumento r;
    r.set_chave(k);
    r.set_habilitar(habilitar);
    tovra::grpc::response::standby::ConfigurarStandbyDocumento out;
    return sistema::chamar(servidor_->porta_grpc(), &tovra::grpc::service::Standby::Stub::ConfigurarStandbyDocumento, r,
                           out, 60s);
  };
  const std::string linhas = "SELECT COUNT(*) FROM standby_documento_eletronico WHERE chave = '" + k + "'";
  struct fase {
    bool habilitar;
    // The statements after which the sessions are reset, one call each.
    std::vector<const char*> depois_de;
    situacao antes, depois;
  };
  const fase fases[] = {
      {true,
       {"INSERT INTO standby_documento_eletronico", "UPDATE documento_eletronico SET"},
       situacao::autorizado,
       situacao::standby},
      {false, {"DELETE FROM standby_documento_eletronico"}, situacao::standby, situacao::autorizado},
  };
  for (const auto& f : fases) {
    SCOPED_TRACE(f.habilitar ? "on" : "off");
    const int linhas_antes = contar(linhas);
    for (const char* depois_de : f.depois_de) {
      SCOPED_TRACE(depois_de);
      const int reiniciadas = relay_->sessoes_reiniciadas();
      relay_->reiniciar_depois_de(depois_de);
      const auto cortada = configurar(f.habilitar);
      EXPECT_GT(relay_->sessoes_reiniciadas(), reiniciadas);
      EXPECT_FALSE(cortada.ok());
      EXPECT_EQ(m.ler(chave(modelo::nfe, 7411)).get_situacao(), f.antes);
      EXPECT_EQ(contar(linhas), linhas_antes);
    }
    const auto inteira = configurar(f.habilitar);
    ASSERT_TRUE(inteira.ok()) << inteira.error_message() << servidor_->err();
    EXPECT_EQ(m.ler(chave(modelo::nfe, 7411)).get_situacao(), f.depois);
    if (f.habilitar) {
      EXPECT_GE(contar(linhas), 1);
    } else {
      EXPECT_EQ(contar(linhas), 0);
    }
  }
}

// A company's registration: group, company, configuration and certificate
// in one transaction, the sessions reset after each statement of it in
// turn. The call fails and nothing of it is stored (before, the
// certificate was committed on a new session without its company, and the
// call answered success); the same call again stores the whole of it.
TEST_F(sessoes_reiniciadas_e2e, cadastro_de_empresa_fica_inteiro_ou_nao_fica) {
  const std::string cnpj = "58058058000176";
  // Each run registers the company anew.
  const std::string da_empresa = " WHERE idempresa IN (SELECT id FROM empresa WHERE cnpj = '" + cnpj + "')";
  for (const std::string& sql :
       {"DELETE FROM certificado" + da_empresa, "DELETE FROM configuracao" + da_empresa,
        "DELETE FROM empresa WHERE cnpj = '" + cnpj + "'", std::string("DELETE FROM grupo WHERE codigo = 5805")}) {
    m.executar(sql);
  }
  tovra::grpc::request::empresa::Cadastrar pedido;
  pedido.set_cnpj(cnpj);
  pedido.set_razao_social("Empresa Reiniciada Ltda");
  pedido.set_uf("SP");
  pedido.set_codigo_grupo(5805);
  pedido.set_nome_grupo("REINICIADA");
  pedido.set_fuso(-10800);
  pedido.set_senha_certificado("1234");
  pedido.set_certificado(m.sefaz().emitir_certificado(cnpj, "1234").pkcs12);
  auto cadastrar = [&] {
    tovra::grpc::response::empresa::Cadastrar out;
    return sistema::chamar(servidor_->porta_grpc(), &tovra::grpc::service::Empresa::Stub::Cadastrar, pedido, out, 60s);
  };
  struct tabela {
    const char* sql;
    int antes;
  };
  tabela tabelas[] = {{"SELECT COUNT(*) FROM grupo", 0},
                      {"SELECT COUNT(*) FROM empresa", 0},
                      {"SELECT COUNT(*) FROM configuracao", 0},
                      {"SELECT COUNT(*) FROM certificado", 0}};
  for (auto& t : tabelas) t.antes = contar(t.sql);

  for (const char* depois_de :
       {"INSERT INTO grupo (", "INSERT INTO empresa (", "INSERT INTO configuracao (", "INSERT INTO certificado ("}) {
    SCOPED_TRACE(depois_de);
    const int reiniciadas = relay_->sessoes_reiniciadas();
    relay_->reiniciar_depois_de(depois_de);
    const auto cortado = cadastrar();
    EXPECT_GT(relay_->sessoes_reiniciadas(), reiniciadas);
    EXPECT_FALSE(cortado.ok());
    for (const auto& t : tabelas) EXPECT_EQ(contar(t.sql), t.antes) << t.sql;
  }

  const auto inteiro = cadastrar();
  ASSERT_TRUE(inteiro.ok()) << inteiro.error_message() << servidor_->err();
  for (const auto& t : tabelas) EXPECT_EQ(contar(t.sql), t.antes + 1) << t.sql;
  EXPECT_EQ(contar("SELECT COUNT(*) FROM empresa JOIN configuracao ON configuracao.idempresa = empresa.id JOIN "
                   "certificado ON certificado.idempresa = empresa.id JOIN grupo ON grupo.id = empresa.idgrupo WHERE "
                   "empresa.cnpj = '" +
                   cnpj + "'"),
            1);
}

}  // namespace
}  // namespace tovra::test::cancelamento
