#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <numeric>
#include <stdexcept>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QString>

#include "app/chamada/aviso_periodico.h"
#include "kanten/codec/message_serializer.h"
#include "kanten/connection.h"
#include "kanten/event/sendmessage.h"
#include "kanten/processo/detail.h"
#include "kanten/server.h"
#include "support/kanten_client.h"
#include "velk/log/backend.h"
#include "velk/log/capturing.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/log/rules.h"

namespace {

namespace nk = tovra::network::kanten;
namespace ak = tovra::app::kanten;
namespace ctx = velk::io::v6::context;
namespace vlog = velk::log::v6;
using std::chrono::milliseconds;
using tovra::test::kanten_client;

std::atomic<std::size_t> tamanho_resposta_grande{16u << 20};

void responder(ak::connection::handle conexao, std::string texto) {
  nk::response::lista_erros lista;
  lista.texto = std::move(texto);
  auto& stream = *conexao;
  (void)ak::processo::detail::enviar_lista_erros(stream, lista, std::move(conexao));
}

// Type 7: answers with what it decoded and the connection's protocol index.
void processo_eco(ak::connection::handle conexao, nk::message& mensagem) {
  const auto& r = std::get<0>(mensagem.base());
  const auto indice = conexao->versao_kanten();
  responder(std::move(conexao), r.cnpj.to_string() + "|" + std::to_string(r.versao_documento) + "|" +
                                    std::to_string(r.fuso) + "|" + std::to_string(indice));
}

// Type 68: a large answer.
void processo_grande(ak::connection::handle conexao, nk::message&) {
  responder(std::move(conexao), std::string(tamanho_resposta_grande.load(), 'x'));
}

// Type 68 as the real processes post their answers: with a substitute for
// an answer that cannot be written.
std::optional<nk::message> substituta_do_teste(std::int32_t) {
  nk::response::lista_erros lista;
  lista.texto = "substituta";
  return nk::message(std::in_place_index<84>, lista);
}
void processo_grande_com_substituta(ak::connection::handle conexao, nk::message&) {
  nk::response::lista_erros lista;
  lista.texto = std::string(tamanho_resposta_grande.load(), 'x');
  (void)tovra::network::event::sendmessage::enviar(std::move(conexao), nk::message(std::in_place_index<84>, lista),
                                                   &ak::connection::concluir_envio, &substituta_do_teste);
}

// Type 11: posts no answer, which ends the connection.
std::atomic<int> chamadas_mudo{0};
void processo_mudo(ak::connection::handle, nk::message& mensagem) {
  if (std::get<40>(mensagem.base()).ambiente == 1) ++chamadas_mudo;
}

// Type 15: answers with the decoded fields; "-" for an absent replacement key.
void processo_cancelar(ak::connection::handle conexao, nk::message& mensagem) {
  const auto& r = std::get<11>(mensagem.base());
  const auto substituta = r.chave_substituta ? r.chave_substituta->toStdString() : std::string("-");
  responder(std::move(conexao),
            r.cnpj.to_string() + "|" + r.chave.toStdString() + "|" + r.justificativa.toStdString() + "|" + substituta);
}

// Type 98: throws as `modo_excecao` says; mode 3 answers first.
std::atomic<int> modo_excecao{0};
void processo_que_lanca(ak::connection::handle conexao, nk::message&) {
  switch (modo_excecao.load()) {
    case 0:
      throw std::bad_alloc();
    case 1:
      throw std::runtime_error("falha no processo");
    case 2:
      throw 42;
    default:
      responder(std::move(conexao), "resposta antes da exceção");
      throw std::runtime_error("depois da resposta");
  }
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

const std::string cnpj_valido = "11222333000181";

std::string corpo_7(std::string_view cnpj = cnpj_valido, int versao = 2, int fuso_alto = 0xff, int fuso_baixo = 0xfd) {
  return kanten_client::texto(cnpj) + bytes({versao, fuso_alto, fuso_baixo});
}

std::string pedido_7(std::string_view cnpj = cnpj_valido) { return kanten_client::enquadrar(7, corpo_7(cnpj)); }

// A message framed by the server's own writer at protocol index `indice`.
std::string quadro(const nk::message& m, std::int32_t indice = 32) {
  nk::stream::buffer saida;
  EXPECT_TRUE(tovra::network::event::sendmessage::write_message(saida, indice, m));
  const auto b = saida.dados_saida();
  return std::string(static_cast<const char*>(b.data()), b.size());
}

velk::erp::v10::cnpj cnpj_do_teste() { return velk::erp::v10::cnpj::from_string(cnpj_valido).value(); }

velk::erp::v10::erfb::chave_acesso chave_do_teste() {
  return *velk::erp::v10::erfb::chave_acesso::montar(velk::erp::v10::estado::sp, 24, 5, cnpj_valido,
                                                     velk::erp::v10::erfb::modelo::nfe, 1, 1234, 1, 12345);
}

std::string pedido_mudar_ambiente() {
  nk::request::mudar_ambiente r;
  r.cnpj = cnpj_do_teste();
  r.ambiente = 1;
  return quadro(nk::message(std::in_place_index<40>, r));
}

std::string pedido_previsao_entrega() {
  nk::request::atualizar_previsao_entrega r;
  r.chave = chave_do_teste();
  r.numero_sequencial = 1;
  r.data_entrega = velk::core::v6::date(2, 5, 2024);
  return quadro(nk::message(std::in_place_index<5>, r));
}

std::string pedido_consulta_documento() {
  nk::request::consultar_documento_eletronico r;
  r.cnpj = cnpj_do_teste();
  r.chave = chave_do_teste();
  return quadro(nk::message(std::in_place_index<20>, r));
}

std::string resposta_configuracoes_gerais() {
  nk::response::alterar_configuracoes_gerais r;
  r.texto = "ok";
  r.status = nk::response::alterar_configuracoes_gerais::sucesso;
  return quadro(nk::message(std::in_place_index<50>, r));
}

// The texto of an error-list answer.
std::optional<std::string> texto_da_resposta(kanten_client& c, milliseconds limite = milliseconds(5000)) {
  auto m = c.ler_mensagem(limite);
  if (!m || m->first != 87 || m->second.size() < 8) return std::nullopt;
  const auto& b = m->second;
  const std::size_t n = (std::size_t(std::uint8_t(b[0])) << 24) | (std::size_t(std::uint8_t(b[1])) << 16) |
                        (std::size_t(std::uint8_t(b[2])) << 8) | std::size_t(std::uint8_t(b[3]));
  if (b.size() != n + 8) return std::nullopt;
  return b.substr(4, n);
}

std::string eco(std::string_view cnpj, int indice) { return std::string(cnpj) + "|1|-3|" + std::to_string(indice); }

bool esperar(const std::function<bool()>& condicao, milliseconds limite = milliseconds(5000)) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

bool registro_com(std::string_view categoria, std::string_view mensagem, std::string_view argumento = {}) {
  for (const auto& r : vlog::capturing::get_records()) {
    if (r.category_name != categoria || r.message.find(mensagem) == std::string::npos) continue;
    if (argumento.empty()) return true;
    for (const auto& f : r.fields) {
      if (f.name == argumento) return true;
    }
  }
  return false;
}

std::uint16_t porta_local(int descritor) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getsockname(descritor, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET) return 0;
  return ntohs(a.sin_port);
}

std::uint16_t porta_remota(int descritor) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getpeername(descritor, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET) return 0;
  return ntohs(a.sin_port);
}

// The server's own descriptor in this process: its listening socket
// (`remota` 0) or the connection accepted from the client port `remota`.
int descritor_do_servidor(std::uint16_t porta, std::uint16_t remota, milliseconds limite = milliseconds(2000)) {
  int achado = -1;
  esperar(
      [&] {
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
          const int d = std::atoi(e.path().filename().c_str());
          int ouvindo = 0;
          socklen_t n = sizeof ouvindo;
          if (::getsockopt(d, SOL_SOCKET, SO_ACCEPTCONN, &ouvindo, &n) != 0) continue;
          if (porta_local(d) != porta) continue;
          if ((remota == 0 && ouvindo) || (remota != 0 && !ouvindo && porta_remota(d) == remota)) {
            achado = d;
            return true;
          }
        }
        return false;
      },
      limite);
  return achado;
}

class KantenServidor : public ::testing::Test {
 protected:
  virtual ak::connection::configuracao configuracao() {
    ak::connection::configuracao c;
    c.espera = ctx::timeout(4000);
    return c;
  }
  virtual int trabalhadores() { return 4; }

  void SetUp() override {
    velk::core::v6::result::stack stack;
    vlog::set_backend(vlog::backend::capturing, true, stack);
    vlog::set_default_level(vlog::level::debug);
    vlog::capturing::clear();
    ak::connection::definir_configuracao(configuracao());
    ak::connection::registrar_processo(0, &processo_eco);
    ak::connection::registrar_processo(10, &processo_grande);
    ak::connection::registrar_processo(40, &processo_mudo);
    ak::connection::registrar_processo(11, &processo_cancelar);
    ak::connection::registrar_processo(nk::message(std::in_place_type<nk::request::obter_status>).index(),
                                       &processo_que_lanca);
    ASSERT_TRUE(runner_.start());
    auto criado = ak::server::criar(runner_);
    ASSERT_TRUE(criado);
    servidor_.emplace(std::move(criado).value());
    ASSERT_TRUE(servidor_->escutar({velk::network::v8::ipv4_protocol::address::from_loopback(), 0}));
    porta_ = servidor_->endereco_local().value().port;
    for (int i = 0; i < trabalhadores(); ++i) {
      threads_.emplace_back([this] {
        while (rodando_) {
          (void)runner_.run();
          std::this_thread::sleep_for(milliseconds(1));
        }
      });
    }
  }

  void TearDown() override {
    if (servidor_) (void)servidor_->fechar();
    rodando_ = false;
    for (auto& t : threads_) t.join();
    (void)runner_.stop();
    servidor_.reset();
    velk::core::v6::result::stack stack;
    vlog::set_backend(vlog::backend::capturing, false, stack);
    vlog::reset_rules();
  }

  kanten_client conectar() {
    auto c = kanten_client::conectar(porta_);
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }

  kanten_client conectado(std::uint16_t versao = 34) {
    auto c = conectar();
    EXPECT_TRUE(c.handshake(versao));
    return c;
  }

  ctx::runner runner_{milliseconds(100)};
  std::optional<ak::server> servidor_;
  std::uint16_t porta_ = 0;
  std::atomic<bool> rodando_{true};
  std::vector<std::thread> threads_;
};

TEST_F(KantenServidor, HandshakeAcceptsGoodLinesAndStoresTheProtocolIndex) {
  struct caso {
    std::string linha;
    std::uint16_t versao;
    int indice;
  };
  const caso casos[] = {{"nanaimo-1.0\r\n", 34, 32},
                        {"nanaimo-1.0_caixa 7\r\n", 15, 13},
                        {"nanaimo-1.0\r\n", 1, 0},
                        {"nanaimo-1.0_loja\r\n", 25, 23}};
  for (const auto& c : casos) {
    auto cliente = conectar();
    ASSERT_TRUE(cliente.enviar(c.linha));
    const auto resposta = cliente.ler(57);
    ASSERT_EQ(resposta.size(), 57u) << c.linha;
    EXPECT_EQ(resposta.substr(0, 18), "000-TOVRA_2.13.1 {");
    EXPECT_EQ(resposta.substr(54), "}\r\n");
    EXPECT_EQ(cliente.ler(6), bytes({0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(cliente.enviar(kanten_client::pacote(3, kanten_client::u16(c.versao))));
    EXPECT_EQ(cliente.ler(8), bytes({0, 0, 0, 2, 0, 3, 0, 0}));
    ASSERT_TRUE(cliente.enviar(pedido_7()));
    EXPECT_EQ(texto_da_resposta(cliente), eco(cnpj_valido, c.indice)) << c.linha;
  }
}

TEST_F(KantenServidor, HandshakeLineInPiecesAndVersionPacketInPieces) {
  auto cliente = conectar();
  for (const char* pedaco : {"nana", "imo-1.", "0\r\n"}) {
    ASSERT_TRUE(cliente.enviar(pedaco));
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_EQ(cliente.ler(57).size(), 57u);
  ASSERT_EQ(cliente.ler(6).size(), 6u);
  ASSERT_TRUE(cliente.enviar(bytes({0, 0, 0, 2, 0, 3})));
  std::this_thread::sleep_for(milliseconds(20));
  ASSERT_TRUE(cliente.enviar(bytes({0, 15})));
  EXPECT_EQ(cliente.ler(8), bytes({0, 0, 0, 2, 0, 3, 0, 0}));
  ASSERT_TRUE(cliente.enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(cliente), eco(cnpj_valido, 13));
}

TEST_F(KantenServidor, HandshakeRefusesBadLinesWithTheirErrorLine) {
  const std::string nao_suportada = "001-Versão não suportada\r\n";
  const std::string formato = "002-A string recebida não possui um formato válido\r\n";
  struct caso {
    std::string linha, resposta;
  };
  const caso casos[] = {
      {"nanaimo-2.0\r\n", nao_suportada}, {"nanaimo-1.1\r\n", nao_suportada},
      {"nanaimo-1.10\r\n", formato},      {"NANAIMO-1.0\r\n", formato},
      {"nanaimo-1.0_\r\n", formato},      {"nanaimo-1.0\n\r\n", formato},
      {"x\r\nnanaimo-1.0\r\n", formato},  {"nanaimo-1.0_" + std::string(300, 'a'), formato},
  };
  EXPECT_EQ(nao_suportada.size(), 28u);
  EXPECT_EQ(formato.size(), 54u);
  for (const auto& c : casos) {
    auto cliente = conectar();
    ASSERT_TRUE(cliente.enviar(c.linha));
    EXPECT_EQ(cliente.ler(c.resposta.size()), c.resposta) << c.linha;
    EXPECT_TRUE(cliente.fechado_pelo_servidor()) << c.linha;
  }
}

TEST_F(KantenServidor, HandshakeEndsWithoutReplyOnAWrongVersionPacket) {
  struct caso {
    const char* nome;
    std::string pacote;
    std::string resposta;
  };
  const caso casos[] = {
      {"type 1", bytes({0, 0, 0, 2, 0, 1, 0, 5}), ""},
      {"length 4, refused on its header alone", bytes({0, 0, 0, 4, 0, 3}), ""},
      {"huge length, refused on its header alone", bytes({0xff, 0xff, 0xff, 0xff, 0, 3}), ""},
      {"version 14", bytes({0, 0, 0, 2, 0, 3, 0, 14}), bytes({0, 0, 0, 2, 0, 3, 0, 1})},
      {"version 35", bytes({0, 0, 0, 2, 0, 3, 0, 35}), bytes({0, 0, 0, 2, 0, 3, 0, 1})},
  };
  for (const auto& c : casos) {
    auto cliente = conectar();
    ASSERT_TRUE(cliente.enviar("nanaimo-1.0\r\n"));
    ASSERT_EQ(cliente.ler(63).size(), 63u);
    ASSERT_TRUE(cliente.enviar(c.pacote));
    if (!c.resposta.empty()) {
      EXPECT_EQ(cliente.ler(c.resposta.size()), c.resposta) << c.nome;
    }
    EXPECT_TRUE(cliente.fechado_pelo_servidor(milliseconds(2000))) << c.nome;
  }
}

TEST_F(KantenServidor, RequestRightBehindTheVersionPacketIsRead) {
  auto cliente = conectar();
  ASSERT_TRUE(cliente.enviar("nanaimo-1.0\r\n"));
  ASSERT_EQ(cliente.ler(63).size(), 63u);
  ASSERT_TRUE(cliente.enviar(kanten_client::pacote(3, kanten_client::u16(34)) + pedido_7()));
  EXPECT_EQ(cliente.ler(8), bytes({0, 0, 0, 2, 0, 3, 0, 0}));
  EXPECT_EQ(texto_da_resposta(cliente), eco(cnpj_valido, 32));
}

// Ways of cutting one request (or two) into packets and writes.
TEST_F(KantenServidor, FramingCasesAreReadAsTheSameRequests) {
  const std::string m = kanten_client::mensagem(7, corpo_7());
  const std::string outro_cnpj = "11444777000161";
  const std::string m2 = kanten_client::mensagem(7, corpo_7(outro_cnpj));
  struct caso {
    const char* nome;
    std::vector<std::string> envios;
    std::vector<std::string> respostas;
  };
  const caso casos[] = {
      {"header, half body and rest in three packets",
       {kanten_client::pacote(3, m.substr(0, 6)) + kanten_client::pacote(3, m.substr(6, 9)) +
        kanten_client::pacote(3, m.substr(15))},
       {eco(cnpj_valido, 32)}},
      {"zero-length packets between",
       {kanten_client::pacote(3, m.substr(0, 10)) + kanten_client::pacote(3, "") + kanten_client::pacote(3, "") +
        kanten_client::pacote(3, m.substr(10))},
       {eco(cnpj_valido, 32)}},
      {"packet header split across writes",
       {kanten_client::pacote(3, m).substr(0, 3), kanten_client::pacote(3, m).substr(3)},
       {eco(cnpj_valido, 32)}},
      {"a packet spanning writes",
       {kanten_client::pacote(3, m).substr(0, 11), kanten_client::pacote(3, m).substr(11)},
       {eco(cnpj_valido, 32)}},
      {"a pipelined second message in the same packet",
       {kanten_client::pacote(3, m + m2)},
       {eco(cnpj_valido, 32), eco(outro_cnpj, 32)}},
      {"a pipelined second packet in the same write",
       {kanten_client::pacote(3, m) + kanten_client::pacote(3, m2)},
       {eco(cnpj_valido, 32), eco(outro_cnpj, 32)}},
      {"part of the next packet header right behind the body",
       {kanten_client::pacote(3, m) + kanten_client::pacote(3, m2).substr(0, 3),
        kanten_client::pacote(3, m2).substr(3)},
       {eco(cnpj_valido, 32), eco(outro_cnpj, 32)}},
  };
  for (const auto& c : casos) {
    auto cliente = conectado();
    for (const auto& e : c.envios) {
      ASSERT_TRUE(cliente.enviar(e));
      std::this_thread::sleep_for(milliseconds(30));
    }
    for (const auto& r : c.respostas) {
      EXPECT_EQ(texto_da_resposta(cliente), r) << c.nome;
    }
  }
}

// Each ends the connection without an answer, with its reason logged.
TEST_F(KantenServidor, BadTrafficEndsTheConnectionWithoutAnswer) {
  const std::string m = kanten_client::mensagem(7, corpo_7());
  struct caso {
    const char* nome;
    std::string envio;
    int respostas;
    const char* registro;
  };
  const caso casos[] = {
      {"wrong packet type inside a body", kanten_client::pacote(3, m.substr(0, 8)) + kanten_client::pacote(2, "x"), 0,
       "Tipo do pacote nanaimo não esperado"},
      {"type 4", kanten_client::enquadrar(4, ""), 0, "O Id da mensagem recebida está inválido (ID = 4)"},
      {"type 110", kanten_client::enquadrar(110, ""), 0, "O Id da mensagem recebida está inválido (ID = 110)"},
      {"a response type", resposta_configuracoes_gerais(), 0, "Mensagem (in)esperada recebida: 8"},
      {"a request read but not processed", pedido_previsao_entrega(), 0, "Mensagem (in)esperada recebida: 109"},
      {"a request without process yet", pedido_consulta_documento(), 0, "Mensagem (in)esperada recebida: 27"},
      {"a request body cut short", kanten_client::enquadrar(15, kanten_client::texto(cnpj_valido)), 0,
       "Ocorreu um erro na deserialização (ID = 15, Protocolo = 34)"},
      {"a request body with a bad CNPJ",
       kanten_client::enquadrar(11, kanten_client::texto("11222333000180") + bytes({1})), 0,
       "Ocorreu um erro na deserialização (ID = 11, Protocolo = 34)"},
      {"document version 3", kanten_client::enquadrar(7, corpo_7(cnpj_valido, 3)), 0,
       "Ocorreu um erro na deserialização (ID = 7, Protocolo = 34)"},
      {"stray bytes after a body", kanten_client::pacote(3, m + bytes({0, 0, 0, 0, 0, 200})), 1,
       "O Id da mensagem recebida está inválido (ID = 200)"},
      {"over-long message", kanten_client::pacote(3, kanten_client::u32((64u << 20) + 1) + kanten_client::u16(7)), 0,
       "Tamanho do pacote kanten não esperado"},
  };
  for (const auto& c : casos) {
    vlog::capturing::clear();
    auto cliente = conectado();
    ASSERT_TRUE(cliente.enviar(c.envio));
    for (int i = 0; i < c.respostas; ++i) {
      EXPECT_EQ(texto_da_resposta(cliente), eco(cnpj_valido, 32)) << c.nome;
    }
    EXPECT_TRUE(cliente.fechado_pelo_servidor(milliseconds(2000))) << c.nome;
    EXPECT_TRUE(esperar([&] { return registro_com("tovra.kanten.connection", c.registro); })) << c.nome;
  }
}

// The body is decoded in the layout of the connection's protocol index: the
// replacement key exists from index 16 on.
TEST_F(KantenServidor, ARequestIsDecodedAtTheConnectionsIndexAndReachesItsProcess) {
  nk::request::cancelar r;
  r.cnpj = cnpj_do_teste();
  r.chave = QString::fromStdString(chave_do_teste().to_string());
  r.justificativa = QString::fromUtf8("emissão em duplicidade");
  r.chave_substituta = QString("outra");
  const std::string inicio = cnpj_valido + "|" + chave_do_teste().to_string() + "|emissão em duplicidade|";
  struct caso {
    std::uint16_t versao;
    std::int32_t indice;
    std::string esperado;
  };
  const caso casos[] = {{34, 32, inicio + "outra"}, {18, 16, inicio + "outra"}, {17, 15, inicio + "-"}};
  for (const auto& c : casos) {
    auto cliente = conectado(c.versao);
    ASSERT_TRUE(cliente.enviar(quadro(nk::message(std::in_place_index<11>, r), c.indice)));
    EXPECT_EQ(texto_da_resposta(cliente), c.esperado) << c.versao;
    ASSERT_TRUE(cliente.enviar(pedido_7()));
    EXPECT_EQ(texto_da_resposta(cliente), eco(cnpj_valido, c.indice)) << "the next request is read after the answer";
  }
}

TEST_F(KantenServidor, AProcessThatPostsNoAnswerEndsTheConnection) {
  const int antes = chamadas_mudo.load();
  auto cliente = conectado();
  ASSERT_TRUE(cliente.enviar(pedido_mudar_ambiente()));
  EXPECT_TRUE(cliente.fechado_pelo_servidor(milliseconds(2000)));
  EXPECT_EQ(chamadas_mudo.load(), antes + 1) << "the decoded request reaches its process";
  EXPECT_TRUE(esperar([] { return registro_com("tovra.network.stream", "O socket foi fechado"); }));
}

// The pending receive ends (by the peer's end of stream or by the hang-up
// wait's removal), and the socket is taken out and closed exactly once.
// An exception out of one connection's work ends that connection with an
// error line; the other connections and the server go on serving.
TEST_F(KantenServidor, AnExceptionInOneConnectionsWorkEndsOnlyThatConnection) {
  struct caso {
    int modo;
    const char* texto;
    bool responde;
  };
  const caso casos[] = {{0, "std::bad_alloc", false},
                        {1, "falha no processo", false},
                        {2, "exceção desconhecida", false},
                        {3, "depois da resposta", true}};
  auto vizinho = conectado();
  const std::string pedido = quadro(nk::message(std::in_place_type<nk::request::obter_status>));
  for (const auto& c : casos) {
    vlog::capturing::clear();
    modo_excecao = c.modo;
    auto cliente = conectado();
    ASSERT_TRUE(vizinho.enviar(pedido_7()));
    ASSERT_TRUE(cliente.enviar(pedido));
    if (c.responde) {
      // The answer already posted may or may not leave before the end.
      (void)texto_da_resposta(cliente, milliseconds(500));
    }
    EXPECT_TRUE(cliente.fechado_pelo_servidor(milliseconds(3000))) << c.texto;
    EXPECT_TRUE(esperar([&] {
      return registro_com("tovra.kanten.connection", std::string("Uma exceção encerrou a conexão: ") + c.texto);
    })) << c.texto;
    EXPECT_EQ(texto_da_resposta(vizinho), eco(cnpj_valido, 32)) << c.texto;
    auto novo = conectado();
    ASSERT_TRUE(novo.enviar(pedido_7()));
    EXPECT_EQ(texto_da_resposta(novo), eco(cnpj_valido, 32)) << c.texto;
  }
}

TEST_F(KantenServidor, APeerThatClosesWhileAReceiveWaitsEndsTheConnection) {
  {
    auto cliente = conectado();
    std::this_thread::sleep_for(milliseconds(50));
  }
  auto conta = [](std::string_view texto) {
    int n = 0;
    for (const auto& r : vlog::capturing::get_records())
      n += r.category_name == "tovra.network.stream" && r.message == texto;
    return n;
  };
  EXPECT_TRUE(esperar([&] { return conta("O socket foi fechado") == 1; }));
  // Either the hang-up wait or the destructor takes it out, never both.
  EXPECT_EQ(conta("O socket foi removido do 'context' no shutdown") +
                conta("O socket foi removido do 'context' no destrutor"),
            1);
  EXPECT_TRUE(registro_com("tovra.kanten.connection", "O socket foi desconectado"));
  EXPECT_FALSE(registro_com("tovra.network.stream", "Ocorreu um erro"));
}

TEST_F(KantenServidor, APeerThatResetsDuringALargeSendIsASendError) {
  auto cliente = conectado();
  ASSERT_TRUE(cliente.enviar(kanten_client::enquadrar(68, "")));
  EXPECT_EQ(cliente.ler(1000).size(), 1000u);
  cliente.resetar();
  EXPECT_TRUE(
      esperar([] { return registro_com("tovra.kanten.connection", "Erro ao enviar resposta", "error_description"); }));
  auto outro = conectado();
  ASSERT_TRUE(outro.enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(outro), eco(cnpj_valido, 32));
}

TEST_F(KantenServidor, ALargeAnswerArrivesWholeAndTheNextRequestIsRead) {
  tamanho_resposta_grande = 3u << 20;
  auto cliente = conectado();
  ASSERT_TRUE(cliente.enviar(kanten_client::enquadrar(68, "")));
  auto resposta = texto_da_resposta(cliente, milliseconds(10000));
  ASSERT_TRUE(resposta);
  EXPECT_EQ(resposta->size(), 3u << 20);
  ASSERT_TRUE(cliente.enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(cliente), eco(cnpj_valido, 32));
  tamanho_resposta_grande = 16u << 20;
}

// The large answer's frame cannot be reserved (the heap is out, as the
// codec's seam makes it): no byte of it reaches the wire, the substitute
// goes out as one whole frame, and the connection reads the next request.
TEST_F(KantenServidor, AnAnswerWithoutMemoryForItsFrameIsReplacedWhole) {
  struct restaurar {
    ~restaurar() {
      tovra::network::kanten::detail::limitar_reserva_para_teste(SIZE_MAX);
      tamanho_resposta_grande = 16u << 20;
      ak::connection::registrar_processo(10, &processo_grande);
    }
  } restaura;
  ak::connection::registrar_processo(10, &processo_grande_com_substituta);
  tamanho_resposta_grande = 3u << 20;
  tovra::network::kanten::detail::limitar_reserva_para_teste(1u << 20);
  auto cliente = conectado();
  ASSERT_TRUE(cliente.enviar(kanten_client::enquadrar(68, "")));
  EXPECT_EQ(texto_da_resposta(cliente), "substituta");
  EXPECT_TRUE(
      registro_com("tovra.network.event.sendmessage", "Não foi possível escrever a resposta", "error_description"));
  ASSERT_TRUE(cliente.enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(cliente), eco(cnpj_valido, 32));
}

TEST_F(KantenServidor, ListeningAndClosingAreIdempotentAndAPortInUseIsTheBindError) {
  ASSERT_TRUE(servidor_->escutar({velk::network::v8::ipv4_protocol::address::from_loopback(), 0}));
  auto outro = ak::server::criar(runner_);
  ASSERT_TRUE(outro);
  auto segundo = std::move(outro).value();
  auto em_uso = segundo.escutar({velk::network::v8::ipv4_protocol::address::from_loopback(), porta_});
  ASSERT_FALSE(em_uso);
  EXPECT_NE(em_uso.get_error().get_message().find("associar o socket"), std::string::npos);

  auto antes = conectado();
  ASSERT_TRUE(servidor_->fechar());
  ASSERT_TRUE(servidor_->fechar());
  EXPECT_FALSE(kanten_client::conectar(porta_).has_value()) << "nothing listens after fechar";
  ASSERT_TRUE(antes.enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(antes), eco(cnpj_valido, 32)) << "accepted connections go on";
  EXPECT_FALSE(registro_com("tovra.kanten.server", "Ocorreu um erro ao aceitar")) << "closing is no accept failure";
}

// Accepting fails while no descriptor is left; it is logged and accepting
// resumes once descriptors are free again.
TEST_F(KantenServidor, AcceptGoesOnAfterDescriptorsRunOut) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  std::vector<kanten_client> clientes;
  for (int i = 0; i < 3; ++i) {
    int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(d, 0);
    clientes.push_back(kanten_client::adotar(d));
  }
  int livre = 0;
  while (::fcntl(livre, F_GETFD) != -1) ++livre;
  // No descriptor number is left for the server's accept.
  rlimit baixo = original;
  baixo.rlim_cur = static_cast<rlim_t>(livre);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &baixo), 0);
  for (auto& c : clientes) ASSERT_TRUE(c.conectar_socket(porta_));
  EXPECT_TRUE(
      esperar([] { return registro_com("tovra.kanten.server", "Ocorreu um erro ao aceitar um socket cliente"); }));
  std::this_thread::sleep_for(milliseconds(250));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
  for (auto& c : clientes) {
    ASSERT_TRUE(c.handshake());
    ASSERT_TRUE(c.enviar(pedido_7()));
    EXPECT_EQ(texto_da_resposta(c), eco(cnpj_valido, 32));
  }
}

class KantenServidorTempo : public KantenServidor {
 protected:
  ak::connection::configuracao configuracao() override {
    ak::connection::configuracao c;
    c.espera = ctx::timeout(300);
    return c;
  }
};

TEST_F(KantenServidorTempo, SilentClientsLoseTheirConnectionAfterTheWait) {
  struct caso {
    const char* nome;
    std::string envio;
    bool handshake;
  };
  const caso casos[] = {
      {"nothing sent", "", false},
      {"line ended by LF alone", "nanaimo-1.0\n", false},
      {"line and version packet in one transmission", "nanaimo-1.0\r\n" + bytes({0, 0, 0, 2, 0, 3, 0, 34}), false},
      {"idle after the handshake", "", true},
      {"stalled inside a message", kanten_client::pacote(3, kanten_client::mensagem(7, corpo_7()).substr(0, 9)), true},
  };
  for (const auto& c : casos) {
    auto cliente = c.handshake ? conectado() : conectar();
    if (!c.envio.empty()) {
      ASSERT_TRUE(cliente.enviar(c.envio));
    }
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_TRUE(cliente.fechado_pelo_servidor(milliseconds(3000))) << c.nome;
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, milliseconds(250)) << c.nome;
  }
}

// A handshake line trickled a byte at a time, each byte well within the
// wait, is closed once the wait has passed since the handshake began: the
// bound is for the whole line, not for each byte.
TEST_F(KantenServidorTempo, AHandshakeLineSentAByteAtATimeIsClosedAtTheDeadline) {
  auto cliente = conectar();
  const std::string linha = "nanaimo-1.0_" + std::string(64, 'x');
  const auto inicio = std::chrono::steady_clock::now();
  bool fechado = false;
  for (std::size_t i = 0; i < linha.size() && !fechado; ++i) {
    cliente.enviar(linha.substr(i, 1));
    fechado = cliente.fechado_pelo_servidor(milliseconds(100));
  }
  const auto passado = std::chrono::steady_clock::now() - inicio;
  ASSERT_TRUE(fechado) << "still open after " << linha.size() << " bytes";
  EXPECT_GE(passado, milliseconds(250));
  EXPECT_LT(passado, milliseconds(1500));
}

// A client that never reads: once the connection's send buffer is full the
// handshake's reply cannot leave, and the write wait ends after the same
// bound as the reads.
TEST_F(KantenServidorTempo, AClientThatNeverReadsLosesTheConnectionAfterTheWait) {
  int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(d, 0);
  int pequeno = 1;
  ASSERT_EQ(::setsockopt(d, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno), 0);
  auto cliente = kanten_client::adotar(d);
  ASSERT_TRUE(cliente.conectar_socket(porta_));
  const int lado_servidor = descritor_do_servidor(porta_, porta_local(d));
  ASSERT_GE(lado_servidor, 0);
  ASSERT_EQ(::setsockopt(lado_servidor, SOL_SOCKET, SO_SNDBUF, &pequeno, sizeof pequeno), 0);
  // Fill what the client's window and the server's buffer hold.
  const std::string bloco(1024, 'x');
  const auto fim_enchimento = std::chrono::steady_clock::now() + milliseconds(1000);
  while (std::chrono::steady_clock::now() < fim_enchimento) {
    if (::send(lado_servidor, bloco.data(), bloco.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
      ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
      std::this_thread::sleep_for(milliseconds(50));
      if (::send(lado_servidor, bloco.data(), 1, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) break;
    }
  }
  vlog::capturing::clear();
  ASSERT_TRUE(cliente.enviar("nanaimo-1.0\r\n"));
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(esperar([] { return registro_com("tovra.network.stream", "O socket foi fechado"); }, milliseconds(3000)));
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, milliseconds(250));
  EXPECT_TRUE(registro_com("tovra.kanten.connection", "O tempo de espera da operação foi esgotado"));
}

// An accept failure other than descriptor exhaustion (here the listening
// socket shut down under the server: every accept fails with EINVAL while
// the socket stays ready) is logged and retried after the pause, not in a
// tight loop; accepting resumes once the socket listens again.
TEST_F(KantenServidor, AnAcceptErrorThatRepeatsIsRetriedAfterAPause) {
  const int ouvinte = descritor_do_servidor(porta_, 0);
  ASSERT_GE(ouvinte, 0);
  auto falhas = [] {
    int n = 0;
    for (const auto& r : vlog::capturing::get_records()) {
      n += r.category_name == "tovra.kanten.server" &&
           r.message.find("Ocorreu um erro ao aceitar um socket cliente") != std::string::npos;
    }
    return n;
  };
  vlog::capturing::clear();
  ASSERT_EQ(::shutdown(ouvinte, SHUT_RDWR), 0);
  std::this_thread::sleep_for(milliseconds(1000));
  const int em_um_segundo = falhas();
  EXPECT_GE(em_um_segundo, 2) << "the accept is retried";
  EXPECT_LE(em_um_segundo, 20) << "one retry per pause of 100 ms";
  ASSERT_EQ(::listen(ouvinte, 16), 0);
  // Shut down, the socket lost its port chosen by the system; it has another now.
  porta_ = porta_local(ouvinte);
  auto depois = conectado();
  ASSERT_TRUE(depois.enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(depois), eco(cnpj_valido, 32));
}

// The server's resident memory, in bytes.
std::size_t memoria_residente() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long total = 0, residente = 0;
  const int lidos = std::fscanf(f, "%lu %lu", &total, &residente);
  std::fclose(f);
  return lidos == 2 ? residente * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

class KantenServidorMemoria : public KantenServidor {
 protected:
  static constexpr std::size_t limite = 48u << 20;
  ak::connection::configuracao configuracao() override {
    auto c = KantenServidor::configuracao();
    c.limite_bytes_mensagens = limite;
    return c;
  }
};

// Many clients send a large message at once: the server holds at most the
// bound of message bytes, each message in about its own size; a message
// past the bound ends its connection, and every byte held goes back.
TEST_F(KantenServidorMemoria, LargeMessagesAtOnceStayUnderTheBound) {
  ASSERT_TRUE(esperar([] { return nk::stream::bytes_mensagens() == 0; }));
  constexpr std::size_t tamanho = 40u << 20, clientes = 6;
  const std::string bloco(1u << 20, 'x');
  std::vector<kanten_client> conexoes;
  for (std::size_t i = 0; i < clientes; ++i) conexoes.push_back(conectado());
  const std::size_t antes = memoria_residente();
  ASSERT_GT(antes, 0u);
  std::atomic<bool> fim{false};
  std::atomic<std::size_t> pico{antes};
  std::thread amostras([&] {
    while (!fim) {
      const std::size_t agora = memoria_residente();
      std::size_t visto = pico.load();
      while (agora > visto && !pico.compare_exchange_weak(visto, agora)) {
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
  });
  std::atomic<int> inteiros{0};
  std::vector<std::thread> envios;
  for (auto& c : conexoes) {
    envios.emplace_back([&] {
      // One data packet holding a type 7 message of `tamanho` bytes.
      bool ok = c.enviar(kanten_client::u32(static_cast<std::uint32_t>(tamanho + 6)) + kanten_client::u16(3) +
                         kanten_client::u32(static_cast<std::uint32_t>(tamanho)) + kanten_client::u16(7));
      for (std::size_t enviado = 0; ok && enviado < tamanho; enviado += bloco.size()) ok = c.enviar(bloco);
      if (ok) ++inteiros;
    });
  }
  for (auto& e : envios) e.join();
  for (auto& c : conexoes) EXPECT_TRUE(c.fechado_pelo_servidor(milliseconds(10000)));
  fim = true;
  amostras.join();
  EXPECT_GE(inteiros.load(), 1) << "the bound lets a message through";
  EXPECT_LT(inteiros.load(), static_cast<int>(clientes)) << "and refuses what would pass it";
  EXPECT_LT(pico.load() - antes, limite + (16u << 20))
      << "resident memory grew by " << ((pico.load() - antes) >> 20) << " MiB";
  EXPECT_TRUE(esperar([] { return nk::stream::bytes_mensagens() == 0; }));
}

// The counts of the connection limit's lines, in their order.
std::vector<std::size_t> fechadas_no_limite() {
  std::vector<std::size_t> out;
  for (const auto& r : vlog::capturing::get_records()) {
    if (r.category_name != "tovra.kanten.server" ||
        r.message != "Limite de 3 conexões kanten atingido: novas conexões são fechadas até que outras terminem")
      continue;
    for (const auto& f : r.fields)
      if (f.name == "conexoes_fechadas") out.push_back(std::stoul(f.value));
  }
  return out;
}

// Three connections at most, with the process's writer of summary lines
// running.
class KantenServidorLimite : public KantenServidor {
 protected:
  virtual milliseconds pausa_aviso() { return milliseconds(3600 * 1000); }
  ak::connection::configuracao configuracao() override {
    auto c = KantenServidor::configuracao();
    c.maximo_conexoes = 3;
    c.pausa_aviso_limite = pausa_aviso();
    return c;
  }
  void SetUp() override {
    tovra::app::chamada::iniciar_avisos_periodicos();
    KantenServidor::SetUp();
  }
  void TearDown() override {
    KantenServidor::TearDown();
    tovra::app::chamada::parar_avisos_periodicos();
  }

  std::vector<kanten_client> manter_tres() {
    std::vector<kanten_client> mantidas;
    for (int i = 0; i < 3; ++i) mantidas.push_back(conectado());
    return mantidas;
  }
  // `n` more, each closed by the server at once.
  void passar_do_limite(int n) {
    for (int i = 0; i < n; ++i) {
      auto alem = conectar();
      (void)alem.enviar("nanaimo-1.0\r\n");
      const auto inicio = std::chrono::steady_clock::now();
      EXPECT_TRUE(alem.fechado_pelo_servidor(milliseconds(3000))) << i;
      EXPECT_LT(std::chrono::steady_clock::now() - inicio, milliseconds(2000)) << i;
    }
  }
};

// At the connection limit a new connection is closed as soon as it is
// accepted, long before any wait would end it, and one line tells it
// however many are closed, the rest counted for the orderly stop; the
// connections held go on, and once one of them ends the next client is
// served.
TEST_F(KantenServidorLimite, AConnectionPastTheLimitIsClosedAtOnce) {
  ASSERT_TRUE(esperar([] { return nk::stream::abertas() == 0; })) << "connections of an earlier test are left";
  auto mantidas = manter_tres();
  passar_do_limite(5);
  EXPECT_EQ(fechadas_no_limite(), (std::vector<std::size_t>{1}));
  EXPECT_FALSE(registro_com("tovra.kanten.server", "Ocorreu um erro ao aceitar"));
  for (auto& c : mantidas) {
    ASSERT_TRUE(c.enviar(pedido_7()));
    EXPECT_EQ(texto_da_resposta(c), eco(cnpj_valido, 32));
  }
  mantidas.pop_back();
  ASSERT_TRUE(esperar([] { return nk::stream::abertas() < 3; }));
  auto depois = conectado();
  ASSERT_TRUE(depois.enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(depois), eco(cnpj_valido, 32));
  tovra::app::chamada::parar_avisos_periodicos();
  EXPECT_EQ(fechadas_no_limite(), (std::vector<std::size_t>{1, 4}));
}

class KantenServidorLimiteCurto : public KantenServidorLimite {
 protected:
  milliseconds pausa_aviso() override { return milliseconds(2000); }
};

// The count of a pause's window is written at its end though no connection
// comes after it, and not before.
TEST_F(KantenServidorLimiteCurto, TheWindowsCountIsWrittenAtItsEnd) {
  ASSERT_TRUE(esperar([] { return nk::stream::abertas() == 0; })) << "connections of an earlier test are left";
  const auto mantidas = manter_tres();
  const auto antes = std::chrono::steady_clock::now();
  passar_do_limite(5);
  ASSERT_FALSE(fechadas_no_limite().empty());
  EXPECT_EQ(fechadas_no_limite().front(), 1u);
  const auto soma = [] {
    const auto c = fechadas_no_limite();
    return std::accumulate(c.begin(), c.end(), std::size_t{0});
  };
  ASSERT_TRUE(esperar([&] { return soma() == 5; })) << fechadas_no_limite().size();
  EXPECT_GE(std::chrono::steady_clock::now() - antes, milliseconds(2000));
  // Five closed at once fit in one window: one line, then its count.
  EXPECT_EQ(fechadas_no_limite(), (std::vector<std::size_t>{1, 4}));
}

// The limit leaves a reserve of descriptors whatever the process's limit.
TEST(KantenLimite, TheConnectionLimitKeepsAReserveOfDescriptors) {
  struct caso {
    std::uint64_t descritores;
    std::size_t conexoes;
  };
  constexpr caso casos[] = {{0, 0}, {1, 1}, {100, 50}, {512, 256}, {1024, 768}, {20000, 15000}};
  for (const auto& c : casos) EXPECT_EQ(ak::connection::limite_de_conexoes(c.descritores), c.conexoes) << c.descritores;
}

class KantenServidorCarga : public KantenServidor {
 protected:
  int trabalhadores() override { return 16; }
};

// Clients connecting, talking and closing at once, with 16 workers.
TEST_F(KantenServidorCarga, ManyClientsConnectingAndClosingAtOnce) {
  constexpr int grupos = 8;
  constexpr int por_grupo = 25;
  std::atomic<int> respondidos{0};
  std::vector<std::thread> grupos_threads;
  for (int g = 0; g < grupos; ++g) {
    grupos_threads.emplace_back([&, g] {
      std::vector<kanten_client> abertos;
      for (int i = 0; i < por_grupo; ++i) {
        auto c = kanten_client::conectar(porta_);
        if (!c) continue;
        switch ((g + i) % 4) {
          case 0:
            break;  // closes at once
          case 1:
            c->enviar("nanaimo-1.0\r\n");
            break;  // closes inside the handshake
          case 2:
            c->resetar();
            continue;
          default:
            if (c->handshake() && c->enviar(pedido_7()) && texto_da_resposta(*c) == eco(cnpj_valido, 32)) ++respondidos;
        }
        abertos.push_back(std::move(*c));
      }
    });
  }
  for (auto& t : grupos_threads) t.join();
  EXPECT_EQ(respondidos.load(), grupos * por_grupo / 4);
  auto depois = conectado();
  ASSERT_TRUE(depois.enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(depois), eco(cnpj_valido, 32));
}

}  // namespace
