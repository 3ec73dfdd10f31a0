// The double's latencies: how they are read and drawn, that a delayed or
// silent service holds only its own requests, and that hundreds of delayed
// requests wait at once, each on its own connection; and how it meets new
// connections: refused, dropped, their handshakes held.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/paths.h"
#include "support/sefaz/sefaz_double.h"

namespace {

namespace sefaz = tovra::test::sefaz;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using sefaz::latencia;
using sefaz::servico;

constexpr const char* chave = "35240511222333000181550010000001231123456780";

// A company certificate of the double's authority, read once for every
// client of a double.
struct identidade {
  std::shared_ptr<X509> certificado;
  std::shared_ptr<EVP_PKEY> chave;

  explicit identidade(const sefaz::sefaz_double& duplo) {
    const auto emitido = duplo.emitir_certificado("11222333000181");
    const auto* p = reinterpret_cast<const unsigned char*>(emitido.pkcs12.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(emitido.pkcs12.size()));
    EVP_PKEY* k = nullptr;
    X509* c = nullptr;
    const bool lido = p12 != nullptr && PKCS12_parse(p12, emitido.senha.c_str(), &k, &c, nullptr) == 1;
    PKCS12_free(p12);
    if (!lido) throw std::runtime_error("client certificate");
    certificado.reset(c, X509_free);
    chave.reset(k, EVP_PKEY_free);
  }
};

// A client of the double over a connection of its own.
class cliente {
 public:
  cliente(const sefaz::sefaz_double& duplo, const identidade& id, std::chrono::seconds espera = 30s)
      : http_(std::make_unique<httplib::SSLClient>("localhost", duplo.porta(), id.certificado.get(), id.chave.get())) {
    // The double's own certificate is not what these tests look at, and
    // each client that checks it reads the system's authorities: seconds
    // for hundreds of clients.
    http_->enable_server_certificate_verification(false);
    http_->set_keep_alive(true);
    http_->set_read_timeout(espera);
  }

  // The SOAP envelope of a message to the service at the prefix; the HTTP
  // status, 0 when there was no answer.
  int enviar(servico s, const std::string& mensagem, const std::string& prefixo = "") {
    const std::string envelope =
        std::string(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
            "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeDadosMsg xmlns=\"") +
        sefaz::namespace_wsdl(s) + "\">" + mensagem + "</nfeDadosMsg></soap:Body></soap:Envelope>";
    auto r = http_->Post(prefixo + sefaz::caminho(s), envelope,
                         "application/soap+xml; charset=utf-8; action=\"" + sefaz::acao(s) + "\"");
    if (!r) return 0;
    corpo_ = r->body;
    return r->status;
  }
  int consultar(const std::string& prefixo = "") {
    return enviar(
        servico::consulta,
        std::string("<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                    "<xServ>CONSULTAR</xServ><chNFe>") +
            chave + "</chNFe></consSitNFe>",
        prefixo);
  }
  const std::string& corpo() const { return corpo_; }

 private:
  std::unique_ptr<httplib::SSLClient> http_;
  std::string corpo_;
};

class sefaz_double_test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sefaz::sefaz_double::opcoes op;
    op.schemas_dir = tovra::test::schemas_dir().string();
    // Connections opened first and used later stay open meanwhile.
    op.conexao_ociosa = std::chrono::seconds(60);
    duplo_ = new sefaz::sefaz_double(op);
    id_ = new identidade(*duplo_);
  }
  static void TearDownTestSuite() {
    delete id_;
    delete duplo_;
  }
  void SetUp() override { duplo_->limpar_latencias(); }
  void TearDown() override {
    duplo_->limpar_latencias();
    for (const auto& f : duplo_->falhas_internas()) ADD_FAILURE() << "resposta fora do esquema: " << f;
  }

  // The latencies the double gave its requests from the `antes`-th on.
  static std::vector<std::chrono::milliseconds> latencias_desde(std::size_t antes) {
    std::vector<std::chrono::milliseconds> r;
    const auto vistas = duplo_->requisicoes();
    for (std::size_t i = antes; i < vistas.size(); ++i) r.push_back(vistas[i].latencia);
    return r;
  }

  static bool ate(const std::function<bool()>& condicao, std::chrono::milliseconds limite = 10s) {
    const auto fim = clock_type::now() + limite;
    while (!condicao()) {
      if (clock_type::now() > fim) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  static sefaz::sefaz_double* duplo_;
  static identidade* id_;
};

sefaz::sefaz_double* sefaz_double_test::duplo_ = nullptr;
identidade* sefaz_double_test::id_ = nullptr;

TEST(sefaz_double_latencia, regras_da_linha_de_comando) {
  using ms = std::chrono::milliseconds;
  struct caso {
    const char* texto;
    std::optional<servico> s;
    std::optional<std::string> prefixo;
    latencia::tipo t;
    ms valor, maximo;
    double sigma;
  };
  const caso validas[] = {
      {"*=500", {}, {}, latencia::tipo::fixa, ms(500), ms(500), 0},
      {"autorizacao=0", servico::autorizacao, {}, latencia::tipo::fixa, ms(0), ms(0), 0},
      {"/AM=uniform:100:300", {}, std::string("/AM"), latencia::tipo::uniforme, ms(100), ms(300), 0},
      {"ret_autorizacao/AM=silent", servico::ret_autorizacao, std::string("/AM"), latencia::tipo::silencio, ms(0),
       ms(0), 0},
      {"consulta/=lognormal:300:0.5", servico::consulta, std::string(), latencia::tipo::log_normal, ms(300), ms(300),
       0.5},
      {"evento/=2000", servico::evento, std::string(), latencia::tipo::fixa, ms(2000), ms(2000), 0},
  };
  for (const auto& c : validas) {
    SCOPED_TRACE(c.texto);
    const auto r = sefaz::ler_regra_latencia(c.texto);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->servico, c.s);
    EXPECT_EQ(r->prefixo, c.prefixo);
    EXPECT_EQ(r->latencia.t, c.t);
    EXPECT_EQ(r->latencia.valor, c.valor);
    EXPECT_EQ(r->latencia.maximo, c.maximo);
    EXPECT_DOUBLE_EQ(r->latencia.sigma, c.sigma);
  }
  const char* invalidas[] = {"",
                             "*",
                             "=500",
                             "*=",
                             "*=-5",
                             "*=5s",
                             "*=uniform:300:100",
                             "*=uniform:100",
                             "*=lognormal:300:x",
                             "*=lognormal:300:-1",
                             "*=quiet",
                             "autorizar=500",
                             "/am=500",
                             "/AMX=500",
                             "autorizacao/AM/SP=500",
                             "*=99999999999999999999"};
  for (const char* texto : invalidas) EXPECT_FALSE(sefaz::ler_regra_latencia(texto).has_value()) << texto;
}

// Uniform draws stay within their bounds and reach both ends; log-normal ones
// lie around their median, spread as asked; one seed, one sequence.
TEST(sefaz_double_latencia, sorteios_seguem_a_distribuicao_e_a_semente) {
  std::mt19937_64 g(7);
  std::vector<long long> uniformes;
  for (int i = 0; i < 2000; ++i) uniformes.push_back(sefaz::sortear(latencia::uniforme(100ms, 110ms), g).count());
  EXPECT_EQ(*std::min_element(uniformes.begin(), uniformes.end()), 100);
  EXPECT_EQ(*std::max_element(uniformes.begin(), uniformes.end()), 110);

  std::vector<long long> normais;
  for (int i = 0; i < 4001; ++i) normais.push_back(sefaz::sortear(latencia::log_normal(400ms, 0.5), g).count());
  std::sort(normais.begin(), normais.end());
  EXPECT_NEAR(normais[2000], 400, 25);
  // exp(±0.5) around the median bounds the middle 68 %.
  EXPECT_NEAR(normais[635], 400 * 0.6065, 25);
  EXPECT_NEAR(normais[3365], 400 * 1.6487, 50);

  EXPECT_EQ(sefaz::sortear(latencia::fixa(250ms), g), 250ms);
  EXPECT_EQ(sefaz::sortear(latencia::silencio(), g), 0ms);
  std::mt19937_64 a(42), b(42);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(sefaz::sortear(latencia::log_normal(300ms, 1), a), sefaz::sortear(latencia::log_normal(300ms, 1), b));
}

// The rule that matches a request's service and address, the most recent
// first, gives its delay; the others none.
TEST_F(sefaz_double_test, latencia_por_servico_e_por_estado) {
  duplo_->definir_latencia({{}, std::string("/AM"), latencia::fixa(120ms)});
  duplo_->definir_latencia({servico::consulta, std::string(), latencia::fixa(60ms)});
  duplo_->definir_latencia({servico::evento, std::string("/AM"), latencia::fixa(30ms)});
  struct caso {
    servico s;
    const char* prefixo;
    std::chrono::milliseconds esperada;
  };
  const caso casos[] = {{servico::consulta, "", 60ms},   {servico::consulta, "/AM", 120ms},
                        {servico::evento, "/AM", 30ms},  {servico::evento, "", 0ms},
                        {servico::consulta, "/MT", 0ms}, {servico::inutilizacao, "/AM", 120ms}};
  cliente c(*duplo_, *id_);
  for (const auto& k : casos) {
    SCOPED_TRACE(std::string(sefaz::caminho(k.s)) + k.prefixo);
    const std::size_t antes = duplo_->requisicoes().size();
    const auto inicio = clock_type::now();
    // A message the service refuses is answered after the delay all the same.
    EXPECT_EQ(c.enviar(k.s, "<x/>", k.prefixo), 200);
    EXPECT_GE(clock_type::now() - inicio, k.esperada);
    EXPECT_EQ(latencias_desde(antes), std::vector<std::chrono::milliseconds>{k.esperada});
  }
}

// A state's slow service answers after its own delay; another state's request
// sent while it waits is answered first.
TEST_F(sefaz_double_test, estado_lento_nao_segura_outro_estado) {
  duplo_->definir_latencia({servico::consulta, std::string("/AM"), latencia::fixa(1500ms)});
  cliente lento(*duplo_, *id_), rapido(*duplo_, *id_);
  const auto inicio = clock_type::now();
  auto am = std::async(std::launch::async, [&] { return lento.consultar("/AM"); });
  ASSERT_TRUE(ate([] { return duplo_->em_espera() == 1; }));
  EXPECT_EQ(rapido.consultar(), 200);
  EXPECT_NE(rapido.corpo().find("<cStat>217</cStat>"), std::string::npos) << rapido.corpo();
  EXPECT_EQ(am.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(duplo_->em_espera(), 1);
  EXPECT_EQ(am.get(), 200);
  EXPECT_GE(clock_type::now() - inicio, 1500ms);
  EXPECT_NE(lento.corpo().find("<cStat>217</cStat>"), std::string::npos) << lento.corpo();
}

// Hundreds of requests on connections of their own, more than the double ever
// had workers, sent at once to a delayed service: all of them wait at once
// and every one is answered.
TEST_F(sefaz_double_test, centenas_de_pedidos_atrasados_esperam_ao_mesmo_tempo) {
  constexpr int n = 300;
  std::vector<std::unique_ptr<cliente>> clientes;
  for (int i = 0; i < n; ++i) clientes.push_back(std::make_unique<cliente>(*duplo_, *id_));
  std::latch conectados(n), largada(1);
  std::atomic<int> respondidos{0};
  std::vector<clock_type::time_point> envios(n), respostas(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      // Each connection opened and kept alive by a first request.
      const bool conectado = clientes[i]->enviar(servico::inutilizacao, "<x/>") == 200;
      conectados.count_down();
      largada.wait();
      if (!conectado) return;
      envios[i] = clock_type::now();
      if (clientes[i]->consultar() == 200 && clientes[i]->corpo().find("<cStat>217</cStat>") != std::string::npos)
        ++respondidos;
      respostas[i] = clock_type::now();
    });
  conectados.wait();
  duplo_->definir_latencia({servico::consulta, {}, latencia::fixa(1000ms)});
  duplo_->reiniciar_maximo_em_espera();
  largada.count_down();
  for (auto& t : threads) t.join();
  EXPECT_EQ(respondidos.load(), n);
  EXPECT_EQ(duplo_->maximo_em_espera(), n);
  // No answer came before the last request was sent.
  EXPECT_LT(*std::max_element(envios.begin(), envios.end()), *std::min_element(respostas.begin(), respostas.end()));
  for (int i = 0; i < n; ++i) EXPECT_GE(respostas[i] - envios[i], 1000ms);
}

// A silent service takes its requests and holds them, nothing checked nor
// processed, while others answer; a client that gives up is dropped, and once
// the service is told to answer, a held request is processed and answered.
TEST_F(sefaz_double_test, servico_silencioso_segura_ate_ser_liberado_ou_o_cliente_desistir) {
  duplo_->definir_latencia({{}, std::string("/AM"), latencia::silencio()});
  {
    cliente desiste(*duplo_, *id_, 1s), outro(*duplo_, *id_);
    const std::size_t antes = duplo_->requisicoes().size();
    auto am = std::async(std::launch::async, [&] { return desiste.consultar("/AM"); });
    ASSERT_TRUE(ate([] { return duplo_->silenciadas() == 1; }));
    EXPECT_EQ(outro.consultar(), 200);
    EXPECT_EQ(am.get(), 0);
    // A dropped request is recorded once its worker leaves the silence.
    ASSERT_TRUE(ate([&] { return duplo_->silenciadas() == 0 && duplo_->requisicoes().size() >= antes + 2; }));
    const auto vistas = duplo_->requisicoes();
    ASSERT_EQ(vistas.size(), antes + 2);
    const auto& silenciada = vistas[antes + 1];
    EXPECT_TRUE(silenciada.silenciada);
    EXPECT_EQ(silenciada.prefixo, "/AM");
    EXPECT_EQ(silenciada.codigo_status, 0);
    EXPECT_NE(silenciada.conteudo.find(chave), std::string::npos);
    EXPECT_FALSE(vistas[antes].silenciada);
    EXPECT_EQ(vistas[antes].codigo_status, 217);
  }
  // Another silent rule of another service leaves it held; ending the
  // silences lets it go.
  cliente espera(*duplo_, *id_);
  auto am = std::async(std::launch::async, [&] { return espera.consultar("/AM"); });
  ASSERT_TRUE(ate([] { return duplo_->silenciadas() == 1; }));
  duplo_->definir_latencia({servico::evento, {}, latencia::silencio()});
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(duplo_->silenciadas(), 1);
  duplo_->falar();
  EXPECT_EQ(am.get(), 200);
  EXPECT_NE(espera.corpo().find("<cStat>217</cStat>"), std::string::npos) << espera.corpo();
  EXPECT_EQ(duplo_->silenciadas(), 0);
}

// A double stopped with a request held ends at once: the request is reset.
TEST(sefaz_double_silencio, duplo_parado_com_pedido_retido_termina) {
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = tovra::test::schemas_dir().string();
  auto duplo = std::make_unique<sefaz::sefaz_double>(op);
  duplo->definir_latencia({{}, {}, latencia::silencio()});
  const identidade id(*duplo);
  cliente c(*duplo, id);
  auto r = std::async(std::launch::async, [&] { return c.consultar(); });
  const auto fim = clock_type::now() + 10s;
  while (duplo->silenciadas() == 0 && clock_type::now() < fim) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(duplo->silenciadas(), 1);
  duplo.reset();
  EXPECT_EQ(r.get(), 0);
}

// Whether a connect to the port is taken, refused (reset at once) or left
// unanswered, as a client waiting a moment sees it.
enum class conexao { aceita, recusada, sem_resposta };

conexao conectar(int porta) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(static_cast<std::uint16_t>(porta));
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  pollfd p{sock, POLLOUT, 0};
  int erro = 0;
  socklen_t tamanho = sizeof erro;
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) != 0 && errno != EINPROGRESS)
    erro = errno;
  else if (::poll(&p, 1, 500) == 0)
    erro = ETIMEDOUT;
  else
    getsockopt(sock, SOL_SOCKET, SO_ERROR, &erro, &tamanho);
  ::close(sock);
  if (erro == 0) return conexao::aceita;
  return erro == ECONNREFUSED ? conexao::recusada : conexao::sem_resposta;
}

// New connections refused or dropped, with no privilege needed, and taken
// again on the same port, in every order; a connection open before is
// served its next request.
TEST(sefaz_double_conexoes, recusadas_descartadas_e_aceitas_de_novo_na_mesma_porta) {
  using modo = sefaz::sefaz_double::conexoes;
  sefaz::sefaz_double::opcoes op;
  op.schemas_dir = tovra::test::schemas_dir().string();
  sefaz::sefaz_double duplo(op);
  const identidade id(duplo);
  const int porta = duplo.porta();
  cliente aberto(duplo, id);
  ASSERT_EQ(aberto.consultar(), 200);
  struct passo {
    modo m;
    conexao esperada;
  } passos[] = {{modo::recusadas, conexao::recusada}, {modo::descartadas, conexao::sem_resposta},
                {modo::aceitas, conexao::aceita},     {modo::descartadas, conexao::sem_resposta},
                {modo::recusadas, conexao::recusada}, {modo::aceitas, conexao::aceita}};
  bool primeiro = true;
  for (const auto& p : passos) {
    SCOPED_TRACE(static_cast<int>(p.m));
    duplo.definir_conexoes(p.m);
    EXPECT_EQ(conectar(porta), p.esperada);
    EXPECT_EQ(duplo.porta(), porta);
    if (p.m == modo::aceitas) {
      cliente novo(duplo, id);
      EXPECT_EQ(novo.consultar(), 200);
    }
    if (primeiro) {
      EXPECT_EQ(aberto.consultar(), 200);
    }
    primeiro = false;
  }
}

// Each new connection's handshake is held as long as set, once: the
// connection kept then goes at once; a client that gives up ends its hold,
// and a hold set back to 0 lets the held ones go.
TEST_F(sefaz_double_test, handshake_segurado_pelo_tempo_dado) {
  duplo_->segurar_handshake(700ms);
  const int antes = duplo_->handshakes_segurados();
  {
    cliente c(*duplo_, *id_);
    const auto inicio = clock_type::now();
    EXPECT_EQ(c.consultar(), 200);
    EXPECT_GE(clock_type::now() - inicio, 700ms);
    const auto segunda = clock_type::now();
    EXPECT_EQ(c.consultar(), 200);
    EXPECT_LT(clock_type::now() - segunda, 500ms);
  }
  EXPECT_EQ(duplo_->handshakes_segurados(), antes + 1);

  duplo_->segurar_handshake(60s);
  {
    httplib::SSLClient desiste("localhost", duplo_->porta(), id_->certificado.get(), id_->chave.get());
    desiste.enable_server_certificate_verification(false);
    desiste.set_connection_timeout(500ms);
    EXPECT_FALSE(desiste.Get("/"));
  }
  EXPECT_TRUE(ate([] { return duplo_->handshakes_em_espera() == 0; }, 3s));

  cliente espera(*duplo_, *id_);
  auto r = std::async(std::launch::async, [&] { return espera.consultar(); });
  ASSERT_TRUE(ate([] { return duplo_->handshakes_em_espera() == 1; }));
  duplo_->segurar_handshake(0ms);
  EXPECT_EQ(r.get(), 200);
  EXPECT_EQ(duplo_->handshakes_segurados(), antes + 3);
}

}  // namespace
