#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/configuracoes.h"
#include "db/connections.h"
#include "configuration/arquivo.h"
#include "configuration/type/cancelamento.h"
#include "grpc/old_grpc/detail.h"
#include "grpc/old_grpc/service_manager.h"
#include "grpc/server.h"
#include "mundo.h"
#include "servico/base_sefaz.h"
#include "nfe_exemplo.h"
#include "pedidos.h"
#include "servico/cancelamento/configuracao_cancelamento.h"
#include "support/certificates.h"
#include "support/grpc_client.h"
#include "support/temp_dir.h"
#include "tovra/old-grpc/service/Configuracao.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"
#include "velk/xml/document.h"

// The legacy API end to end: a real legacy client over loopback, the legacy
// server with its own manager, the services against the private MariaDB and
// the SEFAZ double. Every reply is checked on its `erro`.
namespace tovra::test::cancelamento::legado_api {

namespace app_grpc = tovra::app::grpc;
namespace msg = TOVRA::Grpc::Message;
namespace data = TOVRA::Grpc::Data;
namespace svc = TOVRA::Grpc::Service;
namespace detail = TOVRA::App::OldGrpc::detail;
using endpoint = tovra::configuration::type::service::endpoint;
using velk::erp::v10::erfb::modelo;
using situacao = repository::entity::documento_eletronico::situacao;
using t = sefaz::cenario::tipo;
using tovra::test::grpc::chamar;
using namespace std::chrono_literals;

inline constexpr std::uint64_t cnpj_mundo = 11222333000181ULL;
inline constexpr const char* csc = pedidos::csc;

using pedidos::xml_de;
inline msg::RequisicaoAutorizacao pedido_autorizar(modelo m, std::uint32_t numero) {
  return pedidos::pedido_autorizar_legado(m, numero);
}

// The member of the oneof and its value, the message.
struct codigo_visto {
  data::Erro::CodigoCase membro;
  int valor;
  std::string mensagem;
  bool operator==(const codigo_visto&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const codigo_visto& c) {
  return o << "{" << c.membro << ", " << c.valor << ", \"" << c.mensagem << "\"}";
}
inline codigo_visto codigo(const data::Erro& e) {
  int valor = e.codigo_geral();
  if (e.codigo_case() == data::Erro::kCodigoAutorizacao) valor = e.codigo_autorizacao();
  if (e.codigo_case() == data::Erro::kCodigoInutilizacao) valor = e.codigo_inutilizacao();
  return {e.codigo_case(), valor, e.mensagem()};
}
inline codigo_visto geral(int valor, std::string mensagem) {
  return {data::Erro::kCodigoGeral, valor, std::move(mensagem)};
}

// The `erro` of one call; status OK and an `erro` are required.
template <class Stub, class Request, class Response>
codigo_visto erro_de(Stub& stub, ::grpc::Status (Stub::*metodo)(::grpc::ClientContext*, const Request&, Response*),
                     const Request& pedido) {
  Response resposta;
  const auto status = chamar(stub, metodo, pedido, resposta);
  EXPECT_TRUE(status.ok()) << status.error_message();
  EXPECT_TRUE(resposta.has_erro());
  return codigo(resposta.erro());
}

inline const std::string desconhecido = "Erro desconhecido";

class legado : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The world's states, with the address of QR-code version 3 as well.
    std::string ufs = mundo::ufs_json();
    const std::string v2 = R"({"versao": 200,)";
    ufs.insert(ufs.find(v2),
               R"({"versao": 300, "homologacao": "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode", )"
               R"("producao": "https://www.nfce.fazenda.sp.gov.br/qrcode"}, )");
    servico::carregar_registros(mundo::obter().sefaz(), ufs);
    servidor_ =
        new app_grpc::server(endpoint{0, 4, "127.0.0.1"}, std::make_unique<tovra::app::old_grpc::service_manager>());
    auto p = servidor_->start();
    ASSERT_TRUE(p.has_value());
    porta_ = p.value();
  }
  static void TearDownTestSuite() { delete servidor_; }

  void SetUp() override {
    m.sefaz().limpar_regras();
    m.executar("DELETE FROM standby");
    app::definir_timeout_receita_nfe(20000);
    app::definir_timeout_receita_nfce(20000);
    gravar_prazo(0);
    carregar_arquivo_prazo();
    std::filesystem::remove(diretorio_configuracao() / "old_grpc.json");
  }
  void TearDown() override {
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }

  void rejeitar(sefaz::servico servico, const std::string& k, int codigo, std::string motivo) {
    sefaz::cenario c;
    c.t = t::rejeitar;
    c.codigo = codigo;
    c.motivo = std::move(motivo);
    regra(servico, k, std::move(c));
  }
  void regra(sefaz::servico servico, const std::string& k, sefaz::cenario c) {
    sefaz::regra r;
    r.servico = servico;
    r.chave = k;
    r.acao = std::move(c);
    m.sefaz().adicionar_regra(r);
  }

  mundo& m = mundo::obter();
  svc::NFe::Stub nfe{tovra::test::grpc::canal(porta_)};
  svc::Configuracao::Stub configuracao{tovra::test::grpc::canal(porta_)};
  static inline app_grpc::server* servidor_ = nullptr;
  static inline std::uint16_t porta_ = 0;
};

}  // namespace tovra::test::cancelamento::legado_api
