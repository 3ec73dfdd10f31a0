// The real program on a host whose zone is not the company's: an SP company
// (-03:00) served from a host at UTC or at Manaus (-04:00) sees the outcomes
// and dates a host in São Paulo gives it. The cancellation goes through
// kanten, the query through the legacy gRPC API.
#include <gtest/gtest.h>

#include <QDateTime>

#include <optional>
#include <string>

#include "cliente_e2e.h"
#include "kanten/processo/consulta/apoio.h"
#include "kanten/processo/mundo.h"
#include "kanten/processo/pedidos.h"
#include "servidor_tovra.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"

namespace tovra::test::sistema {
namespace {

namespace nk = tovra::network::kanten;
namespace res = nk::response;
namespace pd = kanten::pedidos;
namespace msg = TOVRA::Grpc::Message;
using kanten::trocar;
using kanten::consulta::como;
using velk::erp::v10::erfb::modelo;

constexpr std::uint16_t versao = kanten::versao_mais_nova;

kanten_client conectar(std::uint16_t porta) {
  auto c = kanten_client::conectar(porta);
  EXPECT_TRUE(c.has_value());
  if (!c) return kanten_client::adotar(-1);
  EXPECT_TRUE(c->handshake(versao));
  return std::move(*c);
}

std::optional<res::cancelar_dados> cancelar(kanten_client& c, const std::string& empresa,
                                            const velk::erp::v10::erfb::chave_acesso& k) {
  const auto r = trocar(c, pd::cancelar(empresa, k), versao);
  const auto* dados = como<res::cancelar_dados>(r);
  if (dados == nullptr) return std::nullopt;
  return *dados;
}

class fuso_e2e : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    m.sefaz().limpar_regras();
    m.gravar_arquivos_programa();
  }
  void TearDown() override {
    for (const auto& f : m.sefaz().falhas_internas()) ADD_FAILURE() << "answer outside its schema: " << f;
  }
  cancelamento::mundo& m = cancelamento::mundo::obter();
};

TEST_P(fuso_e2e, prazo_de_cancelamento_e_datas_no_fuso_da_empresa) {
  const std::string zona = GetParam();
  const auto empresa = kanten::cnpj_valido(zona == "UTC" ? 550000000001ULL : 550000000002ULL);
  const auto logo = pd::chave(empresa, modelo::nfce, 11);
  const auto depois = pd::chave(empresa, modelo::nfce, 12);
  opcoes_servidor opcoes;
  opcoes.tz = zona;

  cancelamento::gravar_prazo(30);
  {
    servidor_tovra servidor(opcoes);
    ASSERT_TRUE(servidor.iniciado()) << servidor.err();
    auto c = conectar(servidor.porta_kanten());
    kanten::esperar_status(trocar(c, pd::instalacao(empresa, 90, true), versao), 34, 1, "");
    for (std::uint32_t numero : {11u, 12u}) {
      const auto r = trocar(c, pd::autorizar_nfce(empresa, numero), versao);
      ASSERT_TRUE(r && r->como<56>()) << (r ? r->tipo : 0) << servidor.err();
      ASSERT_EQ(r->como<56>()->codigo_status, 100);
    }

    // Seconds after its authorisation, inside 30 minutes.
    const auto aceito = cancelar(c, empresa, logo);
    ASSERT_TRUE(aceito.has_value());
    EXPECT_EQ(aceito->codigo_status, 135) << aceito->motivo;
    EXPECT_TRUE(m.sefaz().cancelada(logo.to_string()));

    // The stored authorisation at the company's offset: the double's instant.
    msg::RequisicaoConsultarDocumentoEletronico consulta;
    consulta.set_cnpj(std::stoull(empresa));
    consulta.set_chave(depois.to_string());
    msg::RespostaConsultarDocumentoEletronico rc;
    ASSERT_TRUE(
        chamar(servidor.porta_legado(), &TOVRA::Grpc::Service::NFe::Stub::ConsultarDocumentoEletronico, consulta, rc)
            .ok());
    ASSERT_FALSE(rc.has_erro()) << rc.erro().DebugString();
    ASSERT_TRUE(rc.has_data_autorizacao());
    const auto& d = rc.data_autorizacao();
    EXPECT_EQ(d.offset_from_utc(), -10800);
    const QDateTime respondida(
        QDate(static_cast<int>(d.date().year()), static_cast<int>(d.date().month()), static_cast<int>(d.date().day())),
        QTime(static_cast<int>(d.time().hour()), static_cast<int>(d.time().minute()),
              static_cast<int>(d.time().second())),
        Qt::OffsetFromUTC, d.offset_from_utc());
    const auto dh = m.sefaz().data_autorizacao(depois.to_string());
    ASSERT_TRUE(dh.has_value());
    EXPECT_EQ(respondida.toMSecsSinceEpoch(),
              QDateTime::fromString(QString::fromStdString(*dh), Qt::ISODate).toMSecsSinceEpoch())
        << *dh;
    EXPECT_EQ(servidor.parar().exit_code, 0);
  }

  // The other NFC-e authorised 70 s ago, as the server stored it, and a
  // deadline of one minute.
  m.executar(
      "UPDATE documento_eletronico SET data_autorizacao = data_autorizacao - INTERVAL 70 SECOND WHERE chave = '" +
      depois.to_string() + "'");
  cancelamento::gravar_prazo(1);
  {
    servidor_tovra servidor(opcoes);
    ASSERT_TRUE(servidor.iniciado()) << servidor.err();
    auto c = conectar(servidor.porta_kanten());
    // A data answer without date: status 501 and the text on the wire.
    const auto r = trocar(c, pd::cancelar(empresa, depois), versao);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tipo, 23);
    const std::string motivo = "[TOVRA] Prazo de cancelamento superior ao previsto na Legislação";
    std::string esperado = "\x01\xF5";
    for (int deslocamento : {24, 16, 8, 0}) esperado += static_cast<char>((motivo.size() >> deslocamento) & 0xFF);
    EXPECT_NE(r->corpo.find(esperado + motivo), std::string::npos);
    EXPECT_FALSE(m.sefaz().cancelada(depois.to_string()));
    EXPECT_EQ(servidor.parar().exit_code, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(zonas, fuso_e2e, testing::Values("UTC", "America/Manaus"),
                         [](const testing::TestParamInfo<const char*>& i) {
                           std::string nome = i.param;
                           for (char& ch : nome)
                             if (ch == '/') ch = '_';
                           return nome;
                         });

}  // namespace
}  // namespace tovra::test::sistema
