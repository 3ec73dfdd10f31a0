#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cliente_e2e.h"
#include "pedidos.h"
#include "servidor_no_mundo.h"
#include "support/mariadb.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"
#include "tovra/old-grpc/service/Configuracao.grpc.pb.h"

// Company administration through the real program: two changes of one
// company sent at once both take effect, registrations of one new company
// sent at once store it once and answer every other one as registered, a
// renewed certificate lifts the block its expired one set, a certificate of
// a long chain fits, and a text longer than its column is refused by name.
namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::empresa;
namespace resp = tovra::grpc::response::empresa;
namespace gdata = tovra::grpc::data;
using Empresa = tovra::grpc::service::Empresa::Stub;
using namespace std::chrono_literals;

// The company the changes are made to, apart from the world's own, which
// the other cases authorise with.
const std::string cnpj_alterada = "11444777000161";

class empresa_e2e : public servidor_no_mundo {
 protected:
  empresa_e2e() : servidor_no_mundo(8) {}
  void SetUp() override {
    ++rodada_;
    servidor_no_mundo::SetUp();
  }

  static std::uint64_t id_alterada() {
    static const std::uint64_t id = [] {
      certificates::options o;
      o.cnpj = cnpj_alterada;
      return mundo::obter().registrar_empresa(cnpj_alterada, o).get_id();
    }();
    return id;
  }
  std::string coluna(const char* tabela, const char* nome) {
    const char* chave = std::string(tabela) == "empresa" ? "id" : "idempresa";
    return m
        .consultar(QStringLiteral("SELECT CAST(%1 AS CHAR) FROM %2 WHERE %3 = %4")
                       .arg(QLatin1String(nome), QLatin1String(tabela), QLatin1String(chave))
                       .arg(id_alterada()))
        .toString()
        .toStdString();
  }

  // Holds the company's rows of the tables named, on a session of its own.
  mysql_ptr reter(std::initializer_list<const char*> tabelas) {
    auto trava = m.base_principal().connect();
    execute(trava.get(), "START TRANSACTION");
    for (const char* t : tabelas) {
      const char* chave = std::string(t) == "empresa" ? "id" : "idempresa";
      execute(trava.get(), std::string("SELECT id FROM ") + t + " WHERE " + chave + " = " +
                               std::to_string(id_alterada()) + " FOR UPDATE");
    }
    return trava;
  }
  // Lets the rows go once two server sessions of the world's database wait
  // in an UPDATE, as two changes that have read the company do.
  void soltar_com_duas_esperando(MYSQL* trava) {
    auto espera = m.base_principal().connect();
    const std::string sql =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND DB = '" +
        m.base_principal().name() + "' AND INFO LIKE 'UPDATE %'";
    EXPECT_TRUE(sistema::esperar([&] { return std::stoul(query_value(espera.get(), sql)) >= 2; }, 20s));
    execute(trava, "COMMIT");
  }

  // A CNPJ of its own for each run of a test (--gtest_repeat): the first 10
  // digits given, the run's number, the check digits.
  static std::string cnpj_da_rodada(const std::string& inicio) {
    return pedidos::cnpj_com_digitos(inicio + std::to_string(10 + rodada_ % 90));
  }

  static inline int rodada_ = 0;
};

// A pair of changes of different columns of one company: the two calls and
// the columns each one's round must leave.
struct par {
  const char* nome;
  std::function<::grpc::Status(std::uint16_t, int)> primeira, segunda;
  std::function<std::vector<std::string>(int)> esperado;
  std::vector<std::pair<const char*, const char*>> colunas;  // table, column
};

const std::vector<par>& pares() {
  static const std::vector<par> lista{
      {"environment and emission mode",
       [](std::uint16_t p, int r) {
         req::MudarAmbiente a;
         a.set_cnpj(cnpj_alterada);
         a.set_ambiente(r % 2 == 0 ? req::MudarAmbiente::AMBIENTE_PRODUCAO : req::MudarAmbiente::AMBIENTE_HOMOLOGACAO);
         resp::MudarAmbiente out;
         return sistema::chamar(p, &Empresa::MudarAmbiente, a, out);
       },
       [](std::uint16_t p, int r) {
         req::AlterarModoEmissao a;
         a.set_cnpj(cnpj_alterada);
         a.set_tipo_emissao(r % 2 == 0 ? gdata::TIPOEMISSAO_CONTINGENCIA_SVCAN : gdata::TIPOEMISSAO_NORMAL);
         resp::AlterarModoEmissao out;
         return sistema::chamar(p, &Empresa::AlterarModoEmissao, a, out);
       },
       // Stored codes: production 1, homologation 2; SVC-AN 6, normal 1.
       [](int r) {
         return std::vector<std::string>{r % 2 == 0 ? "1" : "2", r % 2 == 0 ? "6" : "1"};
       },
       {{"configuracao", "ambiente"}, {"configuracao", "modo_emissao"}}},
      {"company data and time-zone offset",
       [](std::uint16_t p, int r) {
         req::AlterarInformacoesEmpresa a;
         a.set_cnpj(cnpj_alterada);
         a.set_razao_social("Empresa Alterada " + std::to_string(r));
         a.set_email("rodada" + std::to_string(r) + "@alterada.com.br");
         resp::AlterarInformacoesEmpresa out;
         return sistema::chamar(p, &Empresa::AlterarInformacoesEmpresa, a, out);
       },
       [](std::uint16_t p, int r) {
         req::AlterarConfiguracoesGerais a;
         a.set_cnpj(cnpj_alterada);
         a.set_versao_documento(gdata::VERSAO_4_00);
         a.set_fuso(-3600 * (2 + r % 3));
         resp::AlterarConfiguracoesGerais out;
         return sistema::chamar(p, &Empresa::AlterarConfiguracoesGerais, a, out);
       },
       [](int r) {
         return std::vector<std::string>{"Empresa Alterada " + std::to_string(r),
                                         "rodada" + std::to_string(r) + "@alterada.com.br",
                                         std::to_string(-3600 * (2 + r % 3))};
       },
       {{"empresa", "razao_social"}, {"empresa", "email"}, {"configuracao", "fuso_horario"}}},
  };
  return lista;
}

// Two changes of one company at once, many rounds, each round's values
// unlike the last: both answered OK and both stored. In the held rounds the
// test holds the company's rows until both changes have read them and wait
// to write, the order that lost one of them for certain; in the others they
// run free.
TEST_F(empresa_e2e, duas_alteracoes_da_mesma_empresa_ao_mesmo_tempo_ficam_ambas) {
  constexpr int rodadas = 24;
  for (const par& p : pares()) {
    for (int r = 0; r < rodadas; ++r) {
      const bool retida = r % 2 == 0;
      SCOPED_TRACE(std::string(p.nome) + ", round " + std::to_string(r) + (retida ? ", rows held" : ""));
      mysql_ptr trava = retida ? reter({"empresa", "configuracao"}) : nullptr;
      std::barrier<> largada(2);
      ::grpc::Status st1, st2;
      std::thread t1([&] {
        largada.arrive_and_wait();
        st1 = p.primeira(porta(), r);
      });
      std::thread t2([&] {
        largada.arrive_and_wait();
        st2 = p.segunda(porta(), r);
      });
      if (retida) soltar_com_duas_esperando(trava.get());
      t1.join();
      t2.join();
      EXPECT_TRUE(st1.ok()) << st1.error_message();
      EXPECT_TRUE(st2.ok()) << st2.error_message();
      std::vector<std::string> guardado;
      for (const auto& [tabela, nome] : p.colunas) guardado.push_back(coluna(tabela, nome));
      EXPECT_EQ(guardado, p.esperado(r));
      if (HasFailure()) return;
    }
  }
}

// Two layout changes at once from 3.10, one to 4.00 and one keeping 3.10,
// each with its own offset, the rows held until both wait to write: the one
// that finds 4.00 stored since its read decides again from it, so the
// layout never goes back to 3.10. Both answered OK, the offset of one.
TEST_F(empresa_e2e, duas_alteracoes_da_versao_ao_mesmo_tempo_nunca_voltam_a_3_10) {
  auto gerais = [&](gdata::VersaoDocumento v, int fuso) {
    req::AlterarConfiguracoesGerais a;
    a.set_cnpj(cnpj_alterada);
    a.set_versao_documento(v);
    a.set_fuso(fuso);
    resp::AlterarConfiguracoesGerais out;
    return sistema::chamar(porta(), &Empresa::AlterarConfiguracoesGerais, a, out);
  };
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    m.executar("UPDATE configuracao SET versao_documento = 1 WHERE idempresa = " + std::to_string(id_alterada()));
    auto trava = reter({"configuracao"});
    ::grpc::Status st1, st2;
    std::thread t1([&] { st1 = gerais(gdata::VERSAO_4_00, -7200); });
    std::thread t2([&] { st2 = gerais(gdata::VERSAO_3_10, -10800); });
    soltar_com_duas_esperando(trava.get());
    t1.join();
    t2.join();
    EXPECT_TRUE(st1.ok()) << st1.error_message();
    EXPECT_TRUE(st2.ok()) << st2.error_message();
    EXPECT_EQ(coluna("configuracao", "versao_documento"), "2");
    const std::string fuso = coluna("configuracao", "fuso_horario");
    EXPECT_TRUE(fuso == "-7200" || fuso == "-10800") << fuso;
    if (HasFailure()) return;
  }
}

// An e-mail address longer than its column, in a change and in a
// registration: refused with a message that names the field, nothing
// stored; one that fits is stored.
TEST_F(empresa_e2e, um_email_maior_que_a_coluna_e_recusado_pelo_nome) {
  // 61 characters, then 60.
  const std::string longo = "a" + std::string(48, 'b') + "@example.com";
  const std::string cabe = "a" + std::string(47, 'b') + "@example.com";
  const std::string antes = coluna("empresa", "email");
  req::AlterarInformacoesEmpresa info;
  info.set_cnpj(cnpj_alterada);
  info.set_razao_social("Empresa Alterada");
  info.set_email(longo);
  resp::AlterarInformacoesEmpresa rinfo;
  auto st = sistema::chamar(porta(), &Empresa::AlterarInformacoesEmpresa, info, rinfo);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "O e-mail excede os 60 caracteres permitidos");
  EXPECT_EQ(coluna("empresa", "email"), antes);

  const std::string cnpj_nova = "55666777000181";
  req::Cadastrar cadastro;
  cadastro.set_cnpj(cnpj_nova);
  cadastro.set_razao_social("Empresa Nova Ltda");
  cadastro.set_uf("SP");
  cadastro.set_codigo_grupo(9901);
  cadastro.set_nome_grupo("Grupo 9901");
  cadastro.set_fuso(-10800);
  cadastro.set_senha_certificado("1234");
  cadastro.set_certificado(m.sefaz().emitir_certificado(cnpj_nova, "1234").pkcs12);
  cadastro.mutable_email()->set_value(longo);
  resp::Cadastrar rcad;
  st = sistema::chamar(porta(), &Empresa::Cadastrar, cadastro, rcad);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "O e-mail excede os 60 caracteres permitidos");
  EXPECT_EQ(
      m.consultar(
           QStringLiteral("SELECT COUNT(*) FROM empresa WHERE cnpj = '%1'").arg(QString::fromStdString(cnpj_nova)))
          .toInt(),
      0);

  info.set_email(cabe);
  st = sistema::chamar(porta(), &Empresa::AlterarInformacoesEmpresa, info, rinfo);
  EXPECT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(coluna("empresa", "email"), cabe);
}

// Eight registrations of one new company sent at once, through both gRPC
// APIs, many rounds: one stores the company, and each of the others, whether
// it read the company absent or not, is answered that it is registered,
// never with the database's refusal of the duplicate. Half of the rounds
// also create the company's group, which all eight try to create.
TEST_F(empresa_e2e, cadastros_simultaneos_da_mesma_empresa_cadastram_uma_vez) {
  constexpr int rodadas = 20;
  constexpr int cadastros = 8;
  const std::string senha = "1234";
  for (int rodada = 0; rodada < rodadas; ++rodada) {
    SCOPED_TRACE(rodada);
    char raiz[16];
    std::snprintf(raiz, sizeof raiz, "66%03d%02d70001", rodada_ % 1000, rodada);
    const std::string cnpj = pedidos::cnpj_com_digitos(raiz);
    const std::uint32_t grupo = rodada % 2 == 0 ? 1u : static_cast<std::uint32_t>(500000 + rodada_ * 100 + rodada);
    const std::string certificado = m.sefaz().emitir_certificado(cnpj, senha).pkcs12;
    std::barrier partida(cadastros);
    std::vector<std::string> respostas(cadastros);
    // The same registration in either API's request.
    auto preencher = [&](auto& c) {
      c.set_razao_social("Empresa Simultanea Ltda");
      c.set_uf("SP");
      c.set_codigo_grupo(grupo);
      c.set_nome_grupo("Grupo simultaneo");
      c.set_fuso(-10800);
      c.set_senha_certificado(senha);
      c.set_certificado(certificado);
    };
    std::vector<std::thread> clientes;
    for (int i = 0; i < cadastros; ++i) {
      clientes.emplace_back([&, i] {
        partida.arrive_and_wait();
        if (i % 2 == 0) {
          req::Cadastrar c;
          c.set_cnpj(cnpj);
          preencher(c);
          resp::Cadastrar r;
          const auto st = sistema::chamar(porta(), &Empresa::Cadastrar, c, r, 60s);
          respostas[i] = st.ok() ? "OK" : st.error_message();
        } else {
          TOVRA::Grpc::Message::RequisicaoInstalacao c;
          c.set_cnpj(std::stoull(cnpj));
          preencher(c);
          TOVRA::Grpc::Message::RespostaInstalacao r;
          const auto st = sistema::chamar(servidor_->porta_legado(),
                                          &TOVRA::Grpc::Service::Configuracao::Stub::Instalar, c, r, 60s);
          // The legacy API tells a refusal it has no code for in the
          // argument "tovra_error_message".
          const auto& argumentos = r.erro().argumentos();
          const auto texto = argumentos.find("tovra_error_message");
          respostas[i] = !st.ok()                    ? st.error_message()
                         : !r.has_erro()             ? "OK"
                         : texto != argumentos.end() ? texto->second
                                                     : r.erro().mensagem();
        }
      });
    }
    for (auto& t : clientes) t.join();
    int feitos = 0;
    for (int i = 0; i < cadastros; ++i) {
      if (respostas[i] == "OK") {
        ++feitos;
        continue;
      }
      EXPECT_EQ(respostas[i], "A empresa já está cadastrada") << "client " << i;
    }
    EXPECT_EQ(feitos, 1);
    const QString c = QString::fromStdString(cnpj);
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM empresa WHERE cnpj = '%1'").arg(c)).toInt(), 1);
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT COUNT(*) FROM certificado t JOIN empresa e ON e.id = t.idempresa "
                                         "WHERE e.cnpj = '%1'")
                              .arg(c))
                  .toInt(),
              1);
    EXPECT_EQ(m.consultar(QStringLiteral("SELECT g.codigo FROM grupo g JOIN empresa e ON e.idgrupo = g.id "
                                         "WHERE e.cnpj = '%1'")
                              .arg(c))
                  .toUInt(),
              grupo);
  }
}

// A company whose certificate expired: its document meets the certificate
// and the company is blocked at every service. The renewed certificate
// lifts that block and the next document is authorised. A standby the
// operator set is not the certificate's and stays through a replacement.
TEST_F(empresa_e2e, o_certificado_renovado_retira_o_bloqueio_do_vencido) {
  const std::string cnpj = cnpj_da_rodada("2233344400");
  certificates::options vencido;
  vencido.cnpj = cnpj;
  vencido.not_before_seconds = -400L * 86400;
  vencido.not_after_seconds = -86400;
  m.registrar_empresa(cnpj, vencido);
  auto autorizar = [&](std::uint32_t numero, ::grpc::Status& st) {
    tovra::grpc::response::doce::AutorizarXml a;
    st = sistema::chamar(porta(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                         pedidos::pedido_autorizar(velk::erp::v10::erfb::modelo::nfe, numero, cnpj), a, 60s);
    return a;
  };
  auto enviados = [&](std::uint32_t numero) {
    return sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao,
                                {pedidos::chave_de(velk::erp::v10::erfb::modelo::nfe, numero, cnpj)});
  };
  ::grpc::Status st;
  autorizar(7101, st);
  EXPECT_EQ(st.error_message(), "O certificado está vencido");
  autorizar(7102, st);
  EXPECT_EQ(st.error_message(), "Servidor em standby");
  EXPECT_EQ(enviados(7101) + enviados(7102), 0u);

  certificates::options renovado;
  renovado.cnpj = cnpj;
  req::AtualizarCertificado troca;
  troca.set_cnpj(cnpj);
  troca.set_senha(renovado.password);
  const auto novo = certificates::make(renovado);
  troca.set_certificado(std::string(reinterpret_cast<const char*>(novo.pkcs12.data()), novo.pkcs12.size()));
  resp::AtualizarCertificado rtroca;
  st = sistema::chamar(porta(), &Empresa::AtualizarCertificado, troca, rtroca);
  ASSERT_TRUE(st.ok()) << st.error_message();
  auto a = autorizar(7103, st);
  ASSERT_TRUE(st.ok()) << st.error_message() << servidor_->err();
  EXPECT_EQ(a.situacao(), gdata::SITUACAO_AUTORIZADO);
  EXPECT_EQ(enviados(7103), 1u);

  tovra::grpc::request::standby::ConfigurarStandby operador;
  operador.set_cnpj(cnpj);
  operador.set_minutos_standby(15);
  tovra::grpc::response::standby::ConfigurarStandby roperador;
  ASSERT_TRUE(
      sistema::chamar(porta(), &tovra::grpc::service::Standby::Stub::ConfigurarStandby, operador, roperador).ok());
  st = sistema::chamar(porta(), &Empresa::AtualizarCertificado, troca, rtroca);
  ASSERT_TRUE(st.ok()) << st.error_message();
  autorizar(7104, st);
  EXPECT_EQ(st.error_message(), "Servidor em standby");
  EXPECT_EQ(enviados(7104), 0u);
}

// A PKCS#12 of 100 KB, as a long chain makes it, is registered and
// replaced by another of that size: both stored whole, the expiry read
// back from each.
TEST_F(empresa_e2e, um_pkcs12_de_100_kb_e_cadastrado_e_substituido) {
  const std::string cnpj = cnpj_da_rodada("4455566600");
  auto arquivo = [&](long dias) {
    certificates::options o;
    o.cnpj = cnpj;
    o.not_after_seconds = dias * 86400;
    o.minimum_size = 100 * 1024;
    const auto c = certificates::make(o);
    return std::string(reinterpret_cast<const char*>(c.pkcs12.data()), c.pkcs12.size());
  };
  auto vencimento = [&] {
    req::ConsultarVencimentoCertificado p;
    p.set_cnpj(cnpj);
    resp::ConsultarVencimentoCertificado r;
    const auto st = sistema::chamar(porta(), &Empresa::ConsultarVencimentoCertificado, p, r);
    EXPECT_TRUE(st.ok()) << st.error_message();
    return r.data_vencimento();
  };
  auto guardado = [&] {
    return m
        .consultar(QStringLiteral("SELECT LENGTH(c.dados_pkcs12) FROM certificado c JOIN empresa e ON "
                                  "e.id = c.idempresa WHERE e.cnpj = '%1'")
                       .arg(QString::fromStdString(cnpj)))
        .toULongLong();
  };
  const std::string primeiro = arquivo(200);
  ASSERT_GE(primeiro.size(), 100u * 1024);
  req::Cadastrar cadastro;
  cadastro.set_cnpj(cnpj);
  cadastro.set_razao_social("Empresa Cadeia Longa Ltda");
  cadastro.set_uf("SP");
  cadastro.set_codigo_grupo(static_cast<std::uint32_t>(9902 + rodada_));
  cadastro.set_nome_grupo("Grupo da cadeia longa");
  cadastro.set_fuso(-10800);
  cadastro.set_senha_certificado("1234");
  cadastro.set_certificado(primeiro);
  resp::Cadastrar rcad;
  auto st = sistema::chamar(porta(), &Empresa::Cadastrar, cadastro, rcad);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(guardado(), primeiro.size());
  const std::string vence_primeiro = vencimento();

  const std::string segundo = arquivo(400);
  req::AtualizarCertificado troca;
  troca.set_cnpj(cnpj);
  troca.set_senha("1234");
  troca.set_certificado(segundo);
  resp::AtualizarCertificado rtroca;
  st = sistema::chamar(porta(), &Empresa::AtualizarCertificado, troca, rtroca);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(guardado(), segundo.size());
  EXPECT_GT(vencimento(), vence_primeiro);
}

}  // namespace
}  // namespace tovra::test::cancelamento
