#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "cliente_e2e.h"
#include "pedidos.h"
#include "servidor_no_mundo.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/standby.grpc.pb.h"

// The company standby through the real program: the operator's standby is
// the one asked for, longer or shorter than the one stored, while one the
// server starts by itself never shortens a longer one. A minute passing is
// the stored intervals moved back by it, so nothing sleeps.
namespace tovra::test::cancelamento {
namespace {

namespace gdata = tovra::grpc::data;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;
using t = sefaz::cenario::tipo;

class standby_e2e : public servidor_no_mundo {
 protected:
  void SetUp() override {
    ++rodada_;
    m.executar("DELETE FROM standby");
    servidor_no_mundo::SetUp();
  }
  void TearDown() override {
    servidor_no_mundo::TearDown();
    m.executar("DELETE FROM standby");
  }

  ::grpc::Status configurar(std::uint32_t minutos) {
    tovra::grpc::request::standby::ConfigurarStandby r;
    r.set_cnpj(pedidos::cnpj_mundo);
    r.set_minutos_standby(minutos);
    tovra::grpc::response::standby::ConfigurarStandby out;
    return sistema::chamar(servidor_->porta_grpc(), &tovra::grpc::service::Standby::Stub::ConfigurarStandby, r, out);
  }

  // The authorisation's answer; `st` its status.
  tovra::grpc::response::doce::AutorizarXml autorizar(std::uint32_t numero, ::grpc::Status& st) {
    tovra::grpc::response::doce::AutorizarXml a;
    st = sistema::chamar(servidor_->porta_grpc(), &tovra::grpc::service::DOCe::Stub::AutorizarXml,
                         pedidos::pedido_autorizar(modelo::nfe, numero), a, 60s);
    return a;
  }
  // Refused before anything goes to the double.
  void recusada_em_standby(std::uint32_t numero) {
    ::grpc::Status st;
    autorizar(numero, st);
    EXPECT_EQ(st.error_code(), ::grpc::StatusCode::CANCELLED) << numero;
    EXPECT_EQ(st.error_message(), "Servidor em standby") << numero;
    EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {chave(modelo::nfe, numero).to_string()}),
              0u);
  }
  void autorizada(std::uint32_t numero) {
    ::grpc::Status st;
    const auto a = autorizar(numero, st);
    ASSERT_TRUE(st.ok()) << numero << ": " << st.error_message() << servidor_->err();
    EXPECT_EQ(a.situacao(), gdata::SITUACAO_AUTORIZADO) << numero;
  }
  void negada_301(std::uint32_t numero) {
    sefaz::cenario c;
    c.t = t::denegar;
    c.codigo = 301;
    sistema::regra(m.sefaz(), sefaz::servico::autorizacao, chave(modelo::nfe, numero).to_string(), c);
    ::grpc::Status st;
    const auto a = autorizar(numero, st);
    ASSERT_TRUE(st.ok()) << st.error_message() << servidor_->err();
    EXPECT_EQ(a.situacao(), gdata::SITUACAO_DENEGADO);
    EXPECT_EQ(a.codigo_resposta(), 301u);
  }
  // Every stored interval of the company moved back, as if that much time passed.
  void passar(std::chrono::seconds tempo) {
    m.executar("UPDATE standby SET data_inicio = data_inicio - INTERVAL " + std::to_string(tempo.count()) +
               " SECOND, data_fim = data_fim - INTERVAL " + std::to_string(tempo.count()) +
               " SECOND WHERE idempresa = " + std::to_string(m.empresa().get_id()));
  }

  // Documents of their own in each run of a test (--gtest_repeat).
  static std::uint32_t n(std::uint32_t numero) { return numero + 10'000 * rodada_; }

  static inline std::uint32_t rodada_ = 0;
};

// 15 minutes, then 1: both answered OK, and the minute is what stands.
TEST_F(standby_e2e, o_standby_mais_curto_do_operador_substitui_o_mais_longo) {
  ASSERT_TRUE(configurar(15).ok());
  ASSERT_TRUE(configurar(1).ok());
  recusada_em_standby(n(6101));
  passar(61s);
  autorizada(n(6102));
}

// A denial 301 blocks the company indefinitely; the operator's minute
// replaces that block, and once it ends the next document goes out.
TEST_F(standby_e2e, o_minuto_do_operador_substitui_o_bloqueio_da_denegacao_301) {
  negada_301(n(6201));
  recusada_em_standby(n(6202));
  ASSERT_TRUE(configurar(1).ok());
  recusada_em_standby(n(6203));
  passar(61s);
  autorizada(n(6204));
}

// A paralysis 108 answered after a 301 (its document sent before the
// denial came back) leaves the 301's block: ten minutes later the company
// is still blocked.
TEST_F(standby_e2e, uma_paralisacao_108_depois_da_301_nao_encurta_o_bloqueio) {
  auto portao = std::make_shared<sefaz::portao>();
  sefaz::cenario paralisado;
  paralisado.t = t::paralisado;
  paralisado.codigo = 108;
  paralisado.retencao = portao;
  sistema::regra(m.sefaz(), sefaz::servico::autorizacao, chave(modelo::nfe, n(6301)).to_string(), paralisado);
  ::grpc::Status st_retida;
  auto retida = std::async(std::launch::async, [&] { return autorizar(n(6301), st_retida); });
  ASSERT_TRUE(portao->esperar_retidas()) << servidor_->err();
  negada_301(n(6302));
  portao->abrir();
  ASSERT_EQ(retida.wait_for(60s), std::future_status::ready);
  retida.get();
  EXPECT_FALSE(st_retida.ok());
  EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::autorizacao, {chave(modelo::nfe, n(6301)).to_string()}),
            1u);
  passar(11min);
  recusada_em_standby(n(6303));
}

}  // namespace
}  // namespace tovra::test::cancelamento
