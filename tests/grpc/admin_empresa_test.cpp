#include <QDate>
#include <QDateTime>

#include <string>

#include "admin.h"
#include "support/certificates.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "velk/log/capturing.h"

// The Empresa service: registration with a certificate made here, the
// settings and their enumeration tables, the certificate's replacement and
// expiry, and the print and e-mail jobs.
namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::empresa;
namespace resp = tovra::grpc::response::empresa;
namespace gdata = tovra::grpc::data;
using Empresa = tovra::grpc::service::Empresa::Stub;
using situacao = repository::entity::documento_eletronico::situacao;
using velk::erp::v10::erfb::modelo;

const std::string nova_cnpj = "44455566600024";

std::string bytes(const velk::core::v6::byte_array& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

certificates::certificate certificado_novo(const std::string& senha, long validade_segundos,
                                           long inicio_segundos = -86400) {
  certificates::options o;
  o.cnpj = nova_cnpj;
  o.common_name = "NOVA EMPRESA LTDA:" + nova_cnpj;
  o.password = senha;
  o.not_before_seconds = inicio_segundos;
  o.not_after_seconds = validade_segundos;
  return certificates::make(o);
}

std::string dia_em(long segundos) {
  return QDateTime::currentDateTimeUtc().addSecs(segundos).date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

class empresa_grpc : public admin {
 protected:
  std::string configuracao(const char* coluna, const std::string& cnpj = principal_cnpj) {
    return texto(m.consultar(
        QStringLiteral("SELECT CAST(c.%1 AS SIGNED) FROM configuracao c JOIN empresa e ON e.id = c.idempresa "
                       "WHERE e.cnpj = '%2'")
            .arg(QLatin1String(coluna), QString::fromStdString(cnpj))));
  }
  std::string empresa(const char* coluna, const std::string& cnpj) {
    return texto(m.consultar(QStringLiteral("SELECT %1 FROM empresa WHERE cnpj = '%2'")
                                 .arg(QLatin1String(coluna), QString::fromStdString(cnpj))));
  }
  ::grpc::Status versao(const std::string& cnpj, resp::ObterVersaoLayout& r) {
    req::ObterVersaoLayout p;
    p.set_cnpj(cnpj);
    return chamar(&Empresa::ObterVersaoLayout, p, r);
  }
  ::grpc::Status vencimento(const std::string& cnpj, std::string& data) {
    req::ConsultarVencimentoCertificado p;
    p.set_cnpj(cnpj);
    resp::ConsultarVencimentoCertificado r;
    auto st = chamar(&Empresa::ConsultarVencimentoCertificado, p, r);
    data = r.data_vencimento();
    return st;
  }
};

TEST_F(empresa_grpc, register_change_settings_and_replace_the_certificate) {
  const std::string senha = "s3nh@-secreta";
  const auto c = certificado_novo(senha, 200L * 86400);
  req::Cadastrar cadastro;
  cadastro.set_cnpj(nova_cnpj);
  cadastro.set_razao_social("Nova Empresa Ltda");
  cadastro.set_uf("SP");
  cadastro.set_codigo_grupo(77);
  cadastro.set_nome_grupo("Grupo 77");
  cadastro.set_token("token-do-grupo-77");
  cadastro.set_fuso(-10800);
  cadastro.set_senha_certificado(senha);
  cadastro.set_certificado(bytes(c.pkcs12));
  cadastro.mutable_email()->set_value("contato@nova.com.br");
  auto st = chamar(&Empresa::Cadastrar, cadastro);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(empresa("razao_social", nova_cnpj), "Nova Empresa Ltda");
  EXPECT_EQ(empresa("uf", nova_cnpj), "SP");
  EXPECT_EQ(empresa("email", nova_cnpj), "contato@nova.com.br");
  EXPECT_EQ(configuracao("fuso_horario", nova_cnpj), "-10800");
  EXPECT_EQ(texto(m.consultar(QStringLiteral("SELECT token FROM grupo WHERE codigo = 77"))), "token-do-grupo-77");

  // Registered once only.
  st = chamar(&Empresa::Cadastrar, cadastro);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "A empresa já está cadastrada");

  resp::ObterVersaoLayout v;
  ASSERT_TRUE(versao(nova_cnpj, v).ok());
  EXPECT_EQ(v.versao(), gdata::VERSAO_4_00);

  // 4.00 is never taken back to 3.10; the time zone is still stored.
  req::AlterarConfiguracoesGerais gerais;
  gerais.set_cnpj(nova_cnpj);
  gerais.set_versao_documento(gdata::VERSAO_3_10);
  gerais.set_fuso(7200);
  st = chamar(&Empresa::AlterarConfiguracoesGerais, gerais);
  ASSERT_TRUE(st.ok()) << st.error_message();
  ASSERT_TRUE(versao(nova_cnpj, v).ok());
  EXPECT_EQ(v.versao(), gdata::VERSAO_4_00);
  EXPECT_EQ(configuracao("fuso_horario", nova_cnpj), "7200");

  // Without uf the state is kept; with it the state changes.
  req::AlterarInformacoesEmpresa info;
  info.set_cnpj(nova_cnpj);
  info.set_razao_social("Nova Razão Ltda");
  info.set_email("fiscal@nova.com.br");
  ASSERT_TRUE(chamar(&Empresa::AlterarInformacoesEmpresa, info).ok());
  EXPECT_EQ(empresa("razao_social", nova_cnpj), "Nova Razão Ltda");
  EXPECT_EQ(empresa("email", nova_cnpj), "fiscal@nova.com.br");
  EXPECT_EQ(empresa("uf", nova_cnpj), "SP");
  info.mutable_uf()->set_value("RJ");
  ASSERT_TRUE(chamar(&Empresa::AlterarInformacoesEmpresa, info).ok());
  EXPECT_EQ(empresa("uf", nova_cnpj), "RJ");
  // A present empty state reaches the operation, which keeps the stored one.
  info.mutable_uf()->set_value("");
  ASSERT_TRUE(chamar(&Empresa::AlterarInformacoesEmpresa, info).ok());
  EXPECT_EQ(empresa("uf", nova_cnpj), "RJ");
  EXPECT_EQ(linhas("UF com valor inválido, mantendo valor anterior").size(), 1u);

  std::string data;
  st = vencimento(nova_cnpj, data);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(data, dia_em(200L * 86400));

  // A new file with its own password replaces the stored one.
  const std::string outra = "outra-senha-9";
  const auto nova = certificado_novo(outra, 400L * 86400);
  req::AtualizarCertificado troca;
  troca.set_cnpj(nova_cnpj);
  troca.set_senha(outra);
  troca.set_certificado(bytes(nova.pkcs12));
  st = chamar(&Empresa::AtualizarCertificado, troca);
  ASSERT_TRUE(st.ok()) << st.error_message();
  ASSERT_TRUE(vencimento(nova_cnpj, data).ok());
  EXPECT_EQ(data, dia_em(400L * 86400));

  // An expired one is refused and changes nothing.
  const auto vencido = certificado_novo(outra, -86400, -10L * 86400);
  troca.set_certificado(bytes(vencido.pkcs12));
  st = chamar(&Empresa::AtualizarCertificado, troca);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "O certificado está vencido");
  ASSERT_TRUE(vencimento(nova_cnpj, data).ok());
  EXPECT_EQ(data, dia_em(400L * 86400));

  // A wrong password is the operation's refusal too.
  troca.set_certificado(bytes(nova.pkcs12));
  troca.set_senha("errada");
  EXPECT_EQ(chamar(&Empresa::AtualizarCertificado, troca).error_code(), ::grpc::StatusCode::CANCELLED);

  // No password, token or certificate reached the log.
  EXPECT_FALSE(registrado(senha));
  EXPECT_FALSE(registrado(outra));
  EXPECT_FALSE(registrado("token-do-grupo-77"));
}

TEST_F(empresa_grpc, enumeration_tables) {
  // The API's emission type is the fiscal ordinal plus one; the stored code
  // is the configuration's own.
  const struct {
    int api;
    const char* guardado;
  } tipos[] = {{1, "1"}, {2, "5"}, {3, "2"}, {4, "3"}, {5, "4"}, {6, "6"}, {7, "7"}};
  req::AlterarModoEmissao modo;
  modo.set_cnpj(principal_cnpj);
  for (const auto& t : tipos) {
    SCOPED_TRACE(t.api);
    modo.set_tipo_emissao(static_cast<gdata::TipoEmissao>(t.api));
    auto st = chamar(&Empresa::AlterarModoEmissao, modo);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(configuracao("modo_emissao"), t.guardado);
  }
  for (const int fora : {0, 9, -1}) {
    SCOPED_TRACE(fora);
    modo.set_tipo_emissao(static_cast<gdata::TipoEmissao>(fora));
    auto st = chamar(&Empresa::AlterarModoEmissao, modo);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(st.error_message(), "Tipo de emissão inválido");
  }
  // Off-line passes the endpoint; having no stored code, the operation refuses it.
  modo.set_tipo_emissao(gdata::TIPOEMISSAO_CONTINGENCIA_OFFLINE);
  EXPECT_EQ(chamar(&Empresa::AlterarModoEmissao, modo).error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(configuracao("modo_emissao"), "7");
  modo.set_tipo_emissao(gdata::TIPOEMISSAO_NORMAL);
  ASSERT_TRUE(chamar(&Empresa::AlterarModoEmissao, modo).ok());

  // The environment as the layout's tpAmb: production 1, homologation 2.
  req::MudarAmbiente amb;
  amb.set_cnpj(principal_cnpj);
  amb.set_ambiente(req::MudarAmbiente::AMBIENTE_PRODUCAO);
  ASSERT_TRUE(chamar(&Empresa::MudarAmbiente, amb).ok());
  EXPECT_EQ(configuracao("ambiente"), "1");
  amb.set_ambiente(req::MudarAmbiente::AMBIENTE_HOMOLOGACAO);
  ASSERT_TRUE(chamar(&Empresa::MudarAmbiente, amb).ok());
  EXPECT_EQ(configuracao("ambiente"), "2");
  for (const int fora : {0, 3}) {
    amb.set_ambiente(static_cast<req::MudarAmbiente::Ambiente>(fora));
    auto st = chamar(&Empresa::MudarAmbiente, amb);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(st.error_message(), "Ambiente inválido");
  }
  EXPECT_EQ(configuracao("ambiente"), "2");

  req::AlterarConfiguracoesGerais gerais;
  gerais.set_cnpj(principal_cnpj);
  gerais.set_fuso(-14400);
  for (const int fora : {0, 3}) {
    gerais.set_versao_documento(static_cast<gdata::VersaoDocumento>(fora));
    auto st = chamar(&Empresa::AlterarConfiguracoesGerais, gerais);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(st.error_message(), "Versão de documento inválida");
  }
  gerais.set_versao_documento(gdata::VERSAO_4_00);
  ASSERT_TRUE(chamar(&Empresa::AlterarConfiguracoesGerais, gerais).ok());
  resp::ObterVersaoLayout v;
  ASSERT_TRUE(versao(principal_cnpj, v).ok());
  EXPECT_EQ(v.versao(), gdata::VERSAO_4_00);

  // The CNPJ is checked first and logged with the text received.
  modo.set_cnpj("11.222.333/0001-00");
  modo.set_tipo_emissao(static_cast<gdata::TipoEmissao>(0));
  auto st = chamar(&Empresa::AlterarModoEmissao, modo);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(st.error_message(), "CNPJ inválido");
  int achadas = 0;
  for (const auto& r : velk::log::v6::capturing::get_records())
    if (r.category_name == "tovra.grpc.alterarmodoemissao" && campo(r, "CNPJ") == "11.222.333/0001-00") ++achadas;
  EXPECT_EQ(achadas, 1);
}

// A CNPJ that parses but has no company: every method answers the
// operation's failure with CANCELLED and its message.
TEST_F(empresa_grpc, unregistered_company_is_the_operations_refusal) {
  std::vector<std::pair<const char*, ::grpc::Status>> casos;
  {
    req::AlterarConfiguracoesGerais p;
    p.set_cnpj(sem_cadastro);
    p.set_versao_documento(gdata::VERSAO_4_00);
    casos.emplace_back("AlterarConfiguracoesGerais", chamar(&Empresa::AlterarConfiguracoesGerais, p));
  }
  {
    req::AlterarInformacoesEmpresa p;
    p.set_cnpj(sem_cadastro);
    casos.emplace_back("AlterarInformacoesEmpresa", chamar(&Empresa::AlterarInformacoesEmpresa, p));
  }
  {
    req::AlterarModoEmissao p;
    p.set_cnpj(sem_cadastro);
    p.set_tipo_emissao(gdata::TIPOEMISSAO_NORMAL);
    casos.emplace_back("AlterarModoEmissao", chamar(&Empresa::AlterarModoEmissao, p));
  }
  {
    req::MudarAmbiente p;
    p.set_cnpj(sem_cadastro);
    p.set_ambiente(req::MudarAmbiente::AMBIENTE_PRODUCAO);
    casos.emplace_back("MudarAmbiente", chamar(&Empresa::MudarAmbiente, p));
  }
  {
    resp::ObterVersaoLayout r;
    casos.emplace_back("ObterVersaoLayout", versao(sem_cadastro, r));
    EXPECT_EQ(r.versao(), gdata::VERSAO_UNKNOWN);
  }
  {
    std::string data;
    casos.emplace_back("ConsultarVencimentoCertificado", vencimento(sem_cadastro, data));
    EXPECT_EQ(data, "");
  }
  {
    req::AtualizarCertificado p;
    p.set_cnpj(sem_cadastro);
    casos.emplace_back("AtualizarCertificado", chamar(&Empresa::AtualizarCertificado, p));
  }
  {
    req::Imprimir p;
    p.set_cnpj(sem_cadastro);
    p.set_chave(chave(modelo::nfe, 1).to_string());
    casos.emplace_back("Imprimir", chamar(&Empresa::Imprimir, p));
  }
  {
    req::Cadastrar p;
    p.set_cnpj(sem_cadastro);
    p.set_uf("");
    casos.emplace_back("Cadastrar sem UF", chamar(&Empresa::Cadastrar, p));
  }
  for (const auto& [nome, st] : casos) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
    EXPECT_FALSE(st.error_message().empty());
  }
  EXPECT_EQ(texto(m.consultar(QStringLiteral("SELECT COUNT(*) FROM empresa WHERE cnpj = '77788899900095'"))), "0");
}

TEST_F(empresa_grpc, print_and_email_jobs) {
  const auto doc = m.guardar(modelo::nfe, 901, situacao::autorizado);
  const std::string k = doc.get_chave().toStdString();
  auto linha = [&](int tipo) {
    return texto(m.consultar(QStringLiteral("SELECT CONCAT_WS('|', IFNULL(impressora, '-'), copias, prioridade, "
                                            "enviou) FROM impressao WHERE chave = '%1' AND tipo_documento = %2")
                                 .arg(QString::fromStdString(k))
                                 .arg(tipo)));
  };
  req::Imprimir p;
  p.set_cnpj(principal_cnpj);
  p.set_chave(k);
  ASSERT_TRUE(chamar(&Empresa::Imprimir, p).ok());
  EXPECT_EQ(linha(1), "-|1|9|0");
  p.mutable_nome_impressora()->set_value("Caixa 2");
  p.mutable_numero_copias()->set_value(2);
  ASSERT_TRUE(chamar(&Empresa::Imprimir, p).ok());
  EXPECT_EQ(linha(1), "Caixa 2|2|9|0");
  // A present empty name is a name; absent copies are one.
  p.mutable_nome_impressora()->set_value("");
  p.clear_numero_copias();
  ASSERT_TRUE(chamar(&Empresa::Imprimir, p).ok());
  EXPECT_EQ(linha(1), "|1|9|0");
  p.mutable_numero_copias()->set_value(255);
  ASSERT_TRUE(chamar(&Empresa::Imprimir, p).ok());
  EXPECT_EQ(linha(1), "|255|9|0");

  // More copies than the job holds are refused, never cut.
  for (const std::uint32_t demais : {256u, 300u, 4294967295u}) {
    SCOPED_TRACE(demais);
    p.mutable_numero_copias()->set_value(demais);
    auto st = chamar(&Empresa::Imprimir, p);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::INVALID_ARGUMENT);
    EXPECT_EQ(st.error_message(), "Argumento inválido: numero_copias");
    EXPECT_EQ(linha(1), "|255|9|0");
  }
  const auto l = linhas("Argumento inválido");
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back().category_name, "tovra.grpc.imprimir");

  // No authorised correction letter: refused and nothing queued.
  req::ImprimirCartaCorrecao cc;
  cc.set_cnpj(principal_cnpj);
  cc.set_chave(k);
  auto st = chamar(&Empresa::ImprimirCartaCorrecao, cc);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "O documento não possui carta de correção");
  EXPECT_EQ(linha(2), "");

  // The e-mail is always of the correction letter: refused as its print is
  // while the document holds none, queued once it does.
  req::EnviarEmail e;
  e.set_cnpj(principal_cnpj);
  e.set_chave(k);
  e.set_destinatario("a@b.com");
  e.set_cc("c@d.com");
  e.set_anexar_danfe(false);
  st = chamar(&Empresa::EnviarEmail, e);
  EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED);
  EXPECT_EQ(st.error_message(), "O documento não possui carta de correção");
  EXPECT_EQ(texto(m.consultar(
                QStringLiteral("SELECT COUNT(*) FROM email WHERE chave = '%1'").arg(QString::fromStdString(k)))),
            "0");
  m.executar("UPDATE documento_eletronico SET protocolo_carta_correcao = 135240000000001 WHERE chave = '" + k + "'");
  st = chamar(&Empresa::EnviarEmail, e);
  ASSERT_TRUE(st.ok()) << st.error_message();
  EXPECT_EQ(texto(m.consultar(QStringLiteral("SELECT CONCAT_WS('|', destinatario, cc, cco, anexodanfe, prioridade, "
                                             "enviado, tipo_documento) FROM email WHERE chave = '%1'")
                                  .arg(QString::fromStdString(k)))),
            "a@b.com|c@d.com||2|9|0|2")
      << "kind 2 is the correction letter; anexodanfe 2 is no";
  e.set_chave("123");
  EXPECT_EQ(chamar(&Empresa::EnviarEmail, e).error_code(), ::grpc::StatusCode::CANCELLED);
}

}  // namespace
}  // namespace tovra::test::cancelamento
