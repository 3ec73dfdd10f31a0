#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cliente_e2e.h"
#include "mundo.h"
#include "nfe_exemplo.h"
#include "pedidos.h"
#include "servidor_tovra.h"
#include "sql/value.h"
#include "support/grpc_client.h"
#include "tovra/grpc/service/doce.grpc.pb.h"

// Two operations of one document from two gRPC clients at the same moment,
// through the real server: afterwards the stored row and its XML pairs are
// what the SEFAZ double holds. The double holds one operation's answer for
// a moment when a round needs one order for certain: the one it registered
// first is then saved last.
namespace tovra::test::cancelamento {
namespace {

namespace req = tovra::grpc::request::doce;
namespace resp = tovra::grpc::response::doce;
namespace gdata = tovra::grpc::data;
using velk::erp::v10::erfb::modelo;
using namespace std::chrono_literals;
using sistema::servidor_tovra;
using Stub = tovra::grpc::service::DOCe::Stub;

constexpr auto retencao = 1500ms;

class concorrencia_e2e : public testing::Test {
 protected:
  void SetUp() override {
    m.sefaz().limpar_regras();
    m.gravar_arquivos_programa();
    sistema::opcoes_servidor o;
    o.threads = 16;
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

  std::uint16_t porta() const { return servidor_->porta_grpc(); }

  std::string autorizar(std::uint32_t numero) {
    resp::AutorizarXml a;
    const auto st =
        sistema::chamar(porta(), &Stub::AutorizarXml, pedidos::pedido_autorizar(modelo::nfe, numero), a, 60000ms);
    EXPECT_TRUE(st.ok() && a.situacao() == gdata::SITUACAO_AUTORIZADO) << st.error_message();
    return chave(modelo::nfe, numero).to_string();
  }

  std::vector<std::string> autorizados(std::initializer_list<std::uint32_t> numeros) {
    std::vector<std::string> chaves;
    for (auto n : numeros) chaves.push_back(autorizar(n));
    return chaves;
  }

  // The double holds the answer of the key's next event of that type.
  void reter(const std::string& k, const char* tipo_evento) {
    sefaz::regra r;
    r.servico = sefaz::servico::evento;
    r.chave = k;
    r.tipo_evento = tipo_evento;
    r.acao.t = sefaz::cenario::tipo::atraso;
    r.acao.atraso = retencao;
    r.vezes = 1;
    m.sefaz().adicionar_regra(r);
  }

  // Waits until the double holds what `feito` looks for.
  static bool esperar(const std::function<bool()>& feito) {
    const auto fim = std::chrono::steady_clock::now() + 20s;
    while (!feito()) {
      if (std::chrono::steady_clock::now() > fim) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Two clients per document, 0 and 1, the two of a document released at
  // the same moment; returns when every call has ended.
  static void aos_pares(std::size_t documentos, const std::function<void(std::size_t, int)>& cliente) {
    std::vector<std::unique_ptr<std::barrier<>>> largadas;
    for (std::size_t i = 0; i < documentos; ++i) largadas.push_back(std::make_unique<std::barrier<>>(2));
    std::vector<std::thread> clientes;
    for (std::size_t i = 0; i < documentos; ++i)
      for (int j = 0; j < 2; ++j)
        clientes.emplace_back([&, i, j] {
          largadas[i]->arrive_and_wait();
          cliente(i, j);
        });
    for (auto& t : clientes) t.join();
  }

  std::string xml(const std::string& k, const char* coluna) {
    const auto b = m.consultar_xml(QStringLiteral("SELECT %1 FROM doce_xml WHERE chave = '%2'")
                                       .arg(QLatin1String(coluna), QString::fromStdString(k)))
                       .value<TOVRA::Sql::ByteVector>();
    return std::string(b.begin(), b.end());
  }

  // Cancelled with the double's protocol, as the server answers it and as
  // the cancellation's XML pair holds it.
  void cancelado_como_no_duplo(const std::string& k, const resp::Cancelar& cancelamento) {
    const auto protocolo = m.sefaz().protocolo_evento(k, "110111");
    ASSERT_TRUE(protocolo.has_value());
    EXPECT_EQ(cancelamento.codigo_resposta(), 135u);
    EXPECT_EQ(cancelamento.protocolo(), *protocolo);
    req::ConsultarDocumentoEletronico consulta;
    consulta.set_cnpj(pedidos::cnpj_mundo);
    consulta.set_chave(k);
    resp::ConsultarDocumentoEletronico achado;
    const auto st = sistema::chamar(porta(), &Stub::ConsultarDocumentoEletronico, consulta, achado);
    ASSERT_TRUE(st.ok()) << st.error_message();
    EXPECT_EQ(achado.documento().situacao(), gdata::SITUACAO_CANCELADO);
    EXPECT_EQ(achado.documento().protocolo_cancelamento(), *protocolo);
    EXPECT_NE(xml(k, "xml_resposta_cancelamento").find("<nProt>" + *protocolo + "</nProt>"), std::string::npos);
    EXPECT_NE(xml(k, "xml_envio_cancelamento").find(pedidos::pedido_cancelar(k).justificativa()), std::string::npos);
  }

  // The stored letter is the one the double registered with the highest
  // protocol (the later one), with its own request; none registered: the
  // row names none and a stored answer is a refusal without protocol.
  void carta_como_no_duplo(const std::string& k, const std::vector<req::CartaCorrecao>& cartas) {
    std::optional<std::string> ultimo;
    const req::CartaCorrecao* registrada = nullptr;
    for (const auto& c : cartas) {
      const auto p = m.sefaz().protocolo_evento(k, "110110", static_cast<int>(c.numero_sequencial()));
      if (p && (!ultimo || std::stoull(*p) > std::stoull(*ultimo))) {
        ultimo = p;
        registrada = &c;
      }
    }
    const auto linha = m.ler(velk::erp::v10::erfb::chave_acesso::from_string(k).value());
    const std::string resposta = xml(k, "xml_resposta_cartacorrecao");
    if (registrada == nullptr) {
      EXPECT_FALSE(linha.get_protocolo_carta_correcao().has_value());
      EXPECT_EQ(resposta.find("<nProt>"), std::string::npos) << resposta;
      return;
    }
    ASSERT_TRUE(linha.get_protocolo_carta_correcao().has_value());
    EXPECT_EQ(std::to_string(*linha.get_protocolo_carta_correcao()), *ultimo);
    EXPECT_NE(resposta.find("<nProt>" + *ultimo + "</nProt>"), std::string::npos) << resposta;
    const std::string envio = xml(k, "xml_envio_cartacorrecao");
    EXPECT_NE(envio.find(registrada->correcao()), std::string::npos);
    EXPECT_NE(envio.find("<nSeqEvento>" + std::to_string(registrada->numero_sequencial()) + "</nSeqEvento>"),
              std::string::npos);
  }

  mundo& m = mundo::obter();
  std::unique_ptr<servidor_tovra> servidor_;
};

// Per document a cancellation and a correction letter from two clients:
// the letter registered first with its save after the cancellation's, the
// cancellation registered first and the letter refused (580), and both at
// the very same moment. Whatever the order, the document stays cancelled
// with its cancellation protocol and its letter is stored only when the
// double registered it.
TEST_F(concorrencia_e2e, cancelamento_e_carta_de_correcao_de_um_documento) {
  enum class ordem { carta_primeiro, cancelamento_primeiro, juntos };
  struct rodada {
    std::uint32_t numero;
    ordem o;
  };
  const rodada rodadas[] = {
      {7901, ordem::carta_primeiro},
      {7902, ordem::cancelamento_primeiro},
      {7903, ordem::juntos},
      {7904, ordem::carta_primeiro},
      {7905, ordem::cancelamento_primeiro},
      {7906, ordem::juntos},
      {7907, ordem::juntos},
      {7908, ordem::juntos},
  };
  struct resultado {
    std::string chave;
    ::grpc::Status st_cancelamento, st_carta;
    resp::Cancelar cancelamento;
    resp::CartaCorrecao carta;
  };
  std::vector<resultado> resultados;
  for (const auto& r : rodadas) resultados.push_back({autorizar(r.numero), {}, {}, {}, {}});
  ASSERT_FALSE(HasFailure());

  for (std::size_t i = 0; i < std::size(rodadas); ++i) {
    if (rodadas[i].o == ordem::carta_primeiro) reter(resultados[i].chave, "110110");
    if (rodadas[i].o == ordem::cancelamento_primeiro) reter(resultados[i].chave, "110111");
  }
  aos_pares(std::size(rodadas), [&](std::size_t i, int j) {
    const auto o = rodadas[i].o;
    auto& res = resultados[i];
    const std::string& k = res.chave;
    if (j == 0) {
      if (o == ordem::carta_primeiro) esperar([&] { return m.sefaz().protocolo_evento(k, "110110").has_value(); });
      res.st_cancelamento = sistema::chamar(porta(), &Stub::Cancelar, pedidos::pedido_cancelar(k), res.cancelamento);
    } else {
      if (o == ordem::cancelamento_primeiro) esperar([&] { return m.sefaz().cancelada(k); });
      res.st_carta = sistema::chamar(porta(), &Stub::CartaCorrecao, pedidos::pedido_carta_correcao(k), res.carta);
    }
  });

  for (std::size_t i = 0; i < std::size(rodadas); ++i) {
    const auto& res = resultados[i];
    const std::string& k = res.chave;
    SCOPED_TRACE(k);
    ASSERT_TRUE(res.st_cancelamento.ok()) << res.st_cancelamento.error_message();
    cancelado_como_no_duplo(k, res.cancelamento);
    const auto protocolo_carta = m.sefaz().protocolo_evento(k, "110110");
    if (rodadas[i].o == ordem::carta_primeiro) {
      EXPECT_TRUE(protocolo_carta.has_value());
    }
    if (rodadas[i].o == ordem::cancelamento_primeiro) {
      EXPECT_FALSE(protocolo_carta.has_value());
    }
    if (protocolo_carta.has_value()) {
      ASSERT_TRUE(res.st_carta.ok()) << res.st_carta.error_message();
      EXPECT_EQ(res.carta.codigo_resposta(), 135u);
      EXPECT_EQ(res.carta.protocolo(), *protocolo_carta);
    } else if (res.st_carta.ok()) {
      EXPECT_EQ(res.carta.codigo_resposta(), 580u);
    }
    carta_como_no_duplo(k, {pedidos::pedido_carta_correcao(k)});
  }
}

// Two cancellations of one document with different justifications at
// once: the double registers one; the other is refused as a duplicate and
// completed from what the double holds (or, when it read the document
// already cancelled, refused as a second one in sequence). The ones sent
// are answered with the one protocol, and the stored pair is the registered
// request with its answer, also when the registered one's answer is held so
// that its save comes last.
TEST_F(concorrencia_e2e, dois_cancelamentos_de_um_documento) {
  const auto chaves = autorizados({7981, 7982, 7983, 7984});
  ASSERT_FALSE(HasFailure());

  auto pedidos_de = [](const std::string& k) {
    auto outro = pedidos::pedido_cancelar(k);
    outro.set_justificativa("Cancelamento por pedido do cliente apos a venda");
    return std::vector<req::Cancelar>{pedidos::pedido_cancelar(k), outro};
  };
  std::vector<std::array<resp::Cancelar, 2>> respostas(chaves.size());
  std::vector<std::array<::grpc::Status, 2>> status(chaves.size());
  // Even documents: the first is registered first and its answer held;
  // odd ones: both at once.
  for (std::size_t i = 0; i < chaves.size(); i += 2) reter(chaves[i], "110111");
  aos_pares(chaves.size(), [&](std::size_t i, int j) {
    const std::string& k = chaves[i];
    if (j == 1 && i % 2 == 0) esperar([&] { return m.sefaz().cancelada(k); });
    status[i][j] = sistema::chamar(porta(), &Stub::Cancelar, pedidos_de(k)[j], respostas[i][j]);
  });
  for (std::size_t i = 0; i < chaves.size(); ++i) {
    const std::string& k = chaves[i];
    SCOPED_TRACE(k);
    const auto protocolo = m.sefaz().protocolo_evento(k, "110111");
    ASSERT_TRUE(protocolo.has_value());
    // One that read the document after the other stored it cancelled is
    // refused before sending, as a second cancellation in sequence is; one
    // that reached the double is answered with the registered protocol.
    for (int j = 0; j < 2; ++j) {
      if (status[i][j].ok()) {
        EXPECT_EQ(respostas[i][j].protocolo(), *protocolo);
        continue;
      }
      EXPECT_EQ(i % 2, 1u) << "a held round sends both";
      EXPECT_EQ(status[i][j].error_code(), ::grpc::StatusCode::INTERNAL) << status[i][j].error_message();
      EXPECT_EQ(sistema::requisicoes(m.sefaz(), sefaz::servico::evento, {k, "110111"}), 1u);
      EXPECT_TRUE(status[i][1 - j].ok());
    }
    req::ConsultarDocumentoEletronico consulta;
    consulta.set_cnpj(pedidos::cnpj_mundo);
    consulta.set_chave(k);
    resp::ConsultarDocumentoEletronico achado;
    ASSERT_TRUE(sistema::chamar(porta(), &Stub::ConsultarDocumentoEletronico, consulta, achado).ok());
    EXPECT_EQ(achado.documento().situacao(), gdata::SITUACAO_CANCELADO);
    EXPECT_EQ(achado.documento().protocolo_cancelamento(), *protocolo);
    EXPECT_NE(xml(k, "xml_resposta_cancelamento").find("<nProt>" + *protocolo + "</nProt>"), std::string::npos);
    // The request stored is the one the double registered with that protocol.
    const std::string envio = xml(k, "xml_envio_cancelamento");
    int registrados = 0;
    for (const auto& p : pedidos_de(k)) registrados += envio.find(p.justificativa()) != std::string::npos;
    EXPECT_EQ(registrados, 1) << envio;
    if (i % 2 == 0) {
      EXPECT_NE(envio.find(pedidos_de(k)[0].justificativa()), std::string::npos);
    }
  }
}

// Two letters of different texts of one document at once: the stored
// letter is the later registration, with its own request text, also when
// the earlier one's answer is held so that its save comes last.
TEST_F(concorrencia_e2e, duas_cartas_de_correcao_de_um_documento) {
  const auto chaves = autorizados({7951, 7952, 7953, 7954});
  ASSERT_FALSE(HasFailure());

  auto cartas_de = [](const std::string& k) {
    auto primeira = pedidos::pedido_carta_correcao(k);
    primeira.set_correcao("Primeira correcao: o volume correto e de 3 caixas");
    auto segunda = pedidos::pedido_carta_correcao(k);
    segunda.set_numero_sequencial(2);
    segunda.set_correcao("Segunda correcao: o peso bruto correto e de 12 kg");
    return std::vector<req::CartaCorrecao>{primeira, segunda};
  };
  std::vector<std::array<::grpc::Status, 2>> status(chaves.size());
  // Even documents: the first letter is registered first and its answer
  // held; odd ones: both at once.
  for (std::size_t i = 0; i < chaves.size(); i += 2) reter(chaves[i], "110110");
  aos_pares(chaves.size(), [&](std::size_t i, int j) {
    const std::string& k = chaves[i];
    if (j == 1 && i % 2 == 0) esperar([&] { return m.sefaz().protocolo_evento(k, "110110", 1).has_value(); });
    resp::CartaCorrecao r;
    status[i][j] = sistema::chamar(porta(), &Stub::CartaCorrecao, cartas_de(k)[j], r);
  });
  for (std::size_t i = 0; i < chaves.size(); ++i) {
    SCOPED_TRACE(chaves[i]);
    EXPECT_TRUE(status[i][0].ok()) << status[i][0].error_message();
    EXPECT_TRUE(status[i][1].ok()) << status[i][1].error_message();
    ASSERT_TRUE(m.sefaz().protocolo_evento(chaves[i], "110110", 1).has_value());
    ASSERT_TRUE(m.sefaz().protocolo_evento(chaves[i], "110110", 2).has_value());
    carta_como_no_duplo(chaves[i], cartas_de(chaves[i]));
  }
}

// Two letters of different texts under one sequence number at once: the
// double registers one and answers the other 573. The registered one is
// answered with its protocol and stored with its own text and one e-mail;
// the other is answered the double's refusal, never that protocol. Even
// documents: the first is registered first and its answer held, so that
// the second's 573 meets a registration not stored yet; odd ones: both at
// the very same moment.
TEST_F(concorrencia_e2e, duas_cartas_de_um_numero_sequencial) {
  const auto chaves = autorizados({7961, 7962, 7963, 7964});
  ASSERT_FALSE(HasFailure());

  auto cartas_de = [](const std::string& k) {
    auto primeira = pedidos::pedido_carta_correcao(k);
    primeira.set_correcao("Primeira correcao: o volume correto e de 3 caixas");
    auto segunda = pedidos::pedido_carta_correcao(k);
    segunda.set_correcao("Segunda correcao: o peso bruto correto e de 12 kg");
    return std::vector<req::CartaCorrecao>{primeira, segunda};
  };
  std::vector<std::array<::grpc::Status, 2>> status(chaves.size());
  std::vector<std::array<resp::CartaCorrecao, 2>> respostas(chaves.size());
  for (std::size_t i = 0; i < chaves.size(); i += 2) reter(chaves[i], "110110");
  aos_pares(chaves.size(), [&](std::size_t i, int j) {
    const std::string& k = chaves[i];
    if (j == 1 && i % 2 == 0) esperar([&] { return m.sefaz().protocolo_evento(k, "110110", 1).has_value(); });
    status[i][j] = sistema::chamar(porta(), &Stub::CartaCorrecao, cartas_de(k)[j], respostas[i][j]);
  });
  for (std::size_t i = 0; i < chaves.size(); ++i) {
    const std::string& k = chaves[i];
    SCOPED_TRACE(k);
    const auto protocolo = m.sefaz().protocolo_evento(k, "110110", 1);
    const auto registrado = m.sefaz().evento_registrado(k, "110110", 1);
    ASSERT_TRUE(protocolo.has_value() && registrado.has_value());
    const auto cartas = cartas_de(k);
    const int vencedora = registrado->find(cartas[0].correcao()) != std::string::npos ? 0 : 1;
    ASSERT_NE(registrado->find(cartas[vencedora].correcao()), std::string::npos);
    if (i % 2 == 0) {
      EXPECT_EQ(vencedora, 0);
    }
    for (int j = 0; j < 2; ++j) {
      ASSERT_TRUE(status[i][j].ok()) << status[i][j].error_message();
      if (j == vencedora) {
        EXPECT_EQ(respostas[i][j].codigo_resposta(), 135u);
        EXPECT_EQ(respostas[i][j].protocolo(), *protocolo);
      } else {
        EXPECT_EQ(respostas[i][j].codigo_resposta(), 573u);
        EXPECT_NE(respostas[i][j].protocolo(), *protocolo);
      }
    }
    carta_como_no_duplo(k, {cartas[vencedora]});
    EXPECT_EQ(xml(k, "xml_envio_cartacorrecao").find(cartas[1 - vencedora].correcao()), std::string::npos);
    EXPECT_EQ(
        m.consultar(QStringLiteral("SELECT COUNT(*) FROM email WHERE chave = '%1'").arg(QString::fromStdString(k)))
            .toInt(),
        1);
  }
}

}  // namespace
}  // namespace tovra::test::cancelamento
