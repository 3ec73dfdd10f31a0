#include <gtest/gtest.h>

#include <string>

#include "administracao.h"
#include "tovra/grpc/service/standby.grpc.pb.h"
#include "tovra/grpc/service/xml.grpc.pb.h"

namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::standby;
namespace resp = tovra::grpc::response::standby;
using situacao = repository::entity::documento_eletronico::situacao;

class standby : public administracao {
 protected:
  void SetUp() override {
    m.executar("DELETE FROM standby");
    m.executar("DELETE FROM standby_documento_eletronico");
  }

  using stub = tovra::grpc::service::Standby::Stub;
  static ::grpc::Status empresa(const std::string& cnpj, std::uint32_t minutos) {
    req::ConfigurarStandby r;
    r.set_cnpj(cnpj);
    r.set_minutos_standby(minutos);
    resp::ConfigurarStandby out;
    return chamar(&stub::ConfigurarStandby, r, out);
  }
  static ::grpc::Status documento(const std::string& chave, bool habilitar) {
    req::ConfigurarStandbyDocumento r;
    r.set_chave(chave);
    r.set_habilitar(habilitar);
    resp::ConfigurarStandbyDocumento out;
    return chamar(&stub::ConfigurarStandbyDocumento, r, out);
  }
  static tovra::grpc::data::SituacaoDocumento situacao_lida(const std::string& chave) {
    tovra::grpc::request::xml::RecuperarXml r;
    r.set_cnpj("11222333000181");
    r.set_chave(chave);
    tovra::grpc::response::xml::RecuperarXml out;
    const auto status = chamar(&tovra::grpc::service::Xml::Stub::RecuperarXml, r, out);
    EXPECT_TRUE(status.ok()) << status.error_message();
    return out.situacao();
  }

  // Services in standby and the longest and shortest of their spans, in seconds.
  std::string linhas() {
    return m
        .consultar(
            QStringLiteral("SELECT CONCAT(COUNT(*), ' ', COALESCE(MIN(TIMESTAMPDIFF(SECOND, data_inicio, "
                           "data_fim)), '-'), ' ', COALESCE(MAX(data_fim), '-')) FROM standby WHERE idempresa = %1")
                .arg(m.empresa().get_id()))
        .toString()
        .toStdString();
  }
};

// A company's standby: the minutes become the span at every service, the
// largest number is clamped at the last storable moment, 0 lifts it.
TEST_F(standby, configurar_standby_statuses_and_spans) {
  const struct {
    const char* cnpj;
    std::uint32_t minutos;
    ::grpc::StatusCode codigo;
    const char* mensagem;
    std::string linhas;  // empty: not checked
  } casos[] = {
      {"", 15, ::grpc::StatusCode::INVALID_ARGUMENT, "CNPJ inválido", "0 - -"},
      {"11222333000180", 15, ::grpc::StatusCode::INVALID_ARGUMENT, "CNPJ inválido", "0 - -"},
      {"11444777000161", 15, ::grpc::StatusCode::NOT_FOUND, "A empresa não está cadastrada no servidor", "0 - -"},
      {"11222333000181", 15, ::grpc::StatusCode::OK, "", ""},
      {"11222333000181", 4'294'967'295u, ::grpc::StatusCode::OK, "", ""},
      {"11222333000181", 0, ::grpc::StatusCode::OK, "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.cnpj) + " " + std::to_string(c.minutos));
    const auto status = empresa(c.cnpj, c.minutos);
    EXPECT_EQ(status.error_code(), c.codigo) << status.error_message();
    EXPECT_EQ(status.error_message(), c.mensagem);
    const std::string l = linhas();
    if (!c.linhas.empty()) {
      EXPECT_EQ(l, c.linhas);
    } else if (c.minutos == 15) {
      EXPECT_EQ(l.substr(0, 6), "7 900 ");
    } else if (c.minutos == 0) {
      EXPECT_EQ(l.substr(0, 4), "7 0 ");
    } else {
      EXPECT_EQ(l.substr(l.size() - 19), "9999-12-31 23:59:59");
    }
  }
}

// A document's standby, switched on and off and read back as its situation.
TEST_F(standby, configurar_standby_documento_and_read_back) {
  const std::string k = guardar_com_xml(4101, situacao::autorizado);
  // Authorised with its protocol, so lifting the standby restores that.
  m.executar("UPDATE documento_eletronico SET protocolo_autorizacao = '135240000000001' WHERE chave = '" + k + "'");
  ASSERT_TRUE(documento(k, true).ok());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM standby_documento_eletronico WHERE chave = '" + k + "'"), 7u);
  EXPECT_EQ(situacao_lida(k), tovra::grpc::data::SITUACAO_STAND_BY);
  ASSERT_TRUE(documento(k, false).ok());
  EXPECT_EQ(contar("SELECT COUNT(*) FROM standby_documento_eletronico"), 0u);
  EXPECT_EQ(situacao_lida(k), tovra::grpc::data::SITUACAO_AUTORIZADO);

  for (const std::string& chave : {std::string(), nfe::chave(4199).to_string()}) {
    const auto status = documento(chave, true);
    EXPECT_EQ(status.error_code(), ::grpc::StatusCode::NOT_FOUND) << chave;
    EXPECT_EQ(status.error_message(), "O documento eletrônico não foi encontrado");
  }
}

}  // namespace
}  // namespace tovra::test::cancelamento
