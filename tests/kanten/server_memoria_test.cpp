// The kanten server while its workers find no memory for a while: the
// program replaces the global operator new with one that fails on the
// worker threads during a window the test opens, and malloc and realloc
// with ones that refuse them large blocks while another is open, so it runs
// apart from the other kanten tests. The listener and the answers outlive the shortage, and
// no exception leaves a turn of the runner.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kanten/codec/message_serializer.h"
#include "kanten/connection.h"
#include "kanten/event/handshake.h"
#include "kanten/event/sendmessage.h"
#include "kanten/processo/detail.h"
#include "kanten/server.h"
#include "support/kanten_client.h"
#include "support/operador_new.h"

namespace {

thread_local bool trabalhador = false;
// Set on a worker by the allocation that starts its failures.
thread_local bool armado = false;
// While open, allocations of the workers fail: every one, or, with
// `gatilho`, every one from an allocation of that size on, or, with `apos`
// at 0 or more, every one after that many more of theirs.
std::atomic<bool> janela{false};
std::atomic<std::size_t> gatilho{0};
std::atomic<long> apos{-1};
std::atomic<long> falhas{0};

}  // namespace

void* tovra::test::alocar_teste(std::size_t n) {
  if (trabalhador) {
    if (!janela.load()) {
      armado = false;
    } else if (apos.load() >= 0) {
      if (apos.fetch_sub(1) <= 0) {
        ++falhas;
        throw std::bad_alloc();
      }
    } else if (gatilho.load() == 0 || armado || n == gatilho.load()) {
      armado = true;
      ++falhas;
      throw std::bad_alloc();
    }
  }
  return memoria_do_sistema(n);
}

void tovra::test::liberar_teste(void* p) noexcept { std::free(p); }

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
}

namespace {

// While open, the C heap refuses the workers every block of a megabyte or more.
std::atomic<bool> sem_blocos_grandes{false};

bool bloco_negado(std::size_t n) {
  if (!trabalhador || n < (std::size_t{1} << 20) || !sem_blocos_grandes.load(std::memory_order_relaxed)) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) { return bloco_negado(size) ? nullptr : __libc_malloc(size); }
void* realloc(void* pointer, std::size_t size) { return bloco_negado(size) ? nullptr : __libc_realloc(pointer, size); }
}

namespace {

namespace nk = tovra::network::kanten;
namespace ak = tovra::app::kanten;
namespace ctx = velk::io::v6::context;
using std::chrono::milliseconds;
using tovra::test::kanten_client;

std::string pedido_7() {
  const std::string cnpj = "11222333000181";
  return kanten_client::enquadrar(7, kanten_client::texto(cnpj) + std::string("\x02\xff\xfd", 3));
}

void responder(ak::connection::handle conexao, std::string texto) {
  nk::response::lista_erros lista;
  lista.texto = std::move(texto);
  auto& stream = *conexao;
  (void)ak::processo::detail::enviar_lista_erros(stream, lista, std::move(conexao));
}

// Type 7: answers "eco", and "sem memória" to a request read without memory.
void processo_eco(ak::connection::handle conexao, nk::message&) { responder(std::move(conexao), "eco"); }
void eco_sem_memoria(ak::connection::handle conexao) { responder(std::move(conexao), "sem memória"); }

// Type 68: an answer too large for the frame the codec's seam lets it
// reserve, with a substitute that is made and written without the heap. The
// memory of the worker that runs the send runs out at the writer's error,
// the first allocation after the encoding failed.
std::optional<nk::message> substituta(std::int32_t) {
  nk::response::lista_erros lista;
  lista.texto = "substituta";
  return nk::message(std::in_place_index<84>, lista);
}
void processo_grande(ak::connection::handle conexao, nk::message&) {
  nk::response::lista_erros lista;
  lista.texto = std::string(3u << 20, 'x');
  nk::message mensagem(std::in_place_index<84>, std::move(lista));
  gatilho = sizeof(tovra::network::event::sendmessage::error);
  janela = true;
  (void)tovra::network::event::sendmessage::enviar(std::move(conexao), std::move(mensagem),
                                                   &ak::connection::concluir_envio, &substituta);
}

// The texto of an error-list answer.
std::optional<std::string> texto_da_resposta(kanten_client& c, milliseconds limite = milliseconds(5000)) {
  auto m = c.ler_mensagem(limite);
  if (!m || m->first != 87 || m->second.size() < 8) return std::nullopt;
  return m->second.substr(4, m->second.size() - 8);
}

class KantenSemMemoria : public ::testing::Test {
 protected:
  void SetUp() override {
    ak::connection::registrar_processo(0, &processo_eco, &eco_sem_memoria);
    ak::connection::registrar_processo(10, &processo_grande);
    runner_ = new ctx::runner(milliseconds(20));
    ASSERT_TRUE(runner_->start());
    auto criado = ak::server::criar(*runner_);
    ASSERT_TRUE(criado);
    servidor_.emplace(std::move(criado).value());
    ASSERT_TRUE(servidor_->escutar({velk::network::v8::ipv4_protocol::address::from_loopback(), 0}));
    porta_ = servidor_->endereco_local().value().port;
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([this] {
        trabalhador = true;
        while (rodando_) {
          try {
            (void)runner_->run();
          } catch (...) {
            ++escapadas_;
          }
          std::this_thread::sleep_for(milliseconds(1));
        }
      });
    }
  }

  void TearDown() override {
    janela = false;
    apos = -1;
    sem_blocos_grandes = false;
    tovra::network::kanten::detail::limitar_reserva_para_teste(SIZE_MAX);
    if (servidor_) (void)servidor_->fechar();
    rodando_ = false;
    for (auto& t : threads_) t.join();
    EXPECT_EQ(escapadas_.load(), 0) << "an exception left a turn of the runner";
    // A turn that lost an exception leaves the stop waiting for ever.
    auto parada = std::async(std::launch::async, [this] { return static_cast<bool>(runner_->stop()); });
    if (parada.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the runner's stop waits for a turn that never ended";
      std::quick_exit(1);
    }
    EXPECT_TRUE(parada.get());
    servidor_.reset();
    delete runner_;
  }

  // Waits for at least one failed allocation, then lets the shortage last a
  // few accept pauses before the memory comes back.
  void esperar_falta_de_memoria() {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (falhas.load() == 0 && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(milliseconds(2));
    EXPECT_GT(falhas.load(), 0) << "no allocation failed";
    std::this_thread::sleep_for(milliseconds(300));
    janela = false;
  }

  ctx::runner* runner_ = nullptr;
  std::optional<ak::server> servidor_;
  std::uint16_t porta_ = 0;
  std::atomic<bool> rodando_{true};
  std::atomic<int> escapadas_{0};
  std::vector<std::thread> threads_;
};

// A connection arrives while its worker runs out of memory at the
// connection's handshake: that connection ends, and so do the posting of
// the next accept and the lines about both. Once memory is back the
// listener accepts again and the next client is served.
TEST_F(KantenSemMemoria, ListenerAcceptsAgainAfterAFailedAcceptPosting) {
  falhas = 0;
  gatilho = sizeof(tovra::network::event::server::handshake::operation);
  janela = true;
  auto primeiro = kanten_client::conectar(porta_);
  ASSERT_TRUE(primeiro.has_value());
  esperar_falta_de_memoria();
  EXPECT_TRUE(primeiro->fechado_pelo_servidor(milliseconds(5000))) << "the connection without memory is ended";

  auto segundo = kanten_client::conectar(porta_);
  ASSERT_TRUE(segundo.has_value());
  ASSERT_TRUE(segundo->handshake()) << "the listener accepts no more";
  ASSERT_TRUE(segundo->enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(*segundo), "eco");
}

// Connections that arrive while the workers' memory runs out for a moment
// at each allocation in turn, from the accept to past the handshake: each
// is either served its handshake or closed at once, never left open with
// no handshake coming; once memory is back the listener serves the next one.
TEST_F(KantenSemMemoria, AConnectionWithoutMemoryToBeTakenIsClosedAtOnce) {
  gatilho = 0;
  int fechadas = 0;
  for (long n = 0; n < 40; ++n) {
    SCOPED_TRACE("allocations before the shortage: " + std::to_string(n));
    falhas = 0;
    apos = n;
    janela = true;
    auto c = kanten_client::conectar(porta_);
    ASSERT_TRUE(c.has_value());
    auto handshake = std::async(std::launch::async, [&] { return c->handshake(); });
    // The shortage lasts a moment from its first failure, as where other
    // work gives memory back; a connection the server accepted meanwhile and
    // could not take is closed then, not left waiting for a handshake.
    const auto fim = std::chrono::steady_clock::now() + milliseconds(1000);
    while (falhas.load() == 0 && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(milliseconds(1));
    std::this_thread::sleep_for(milliseconds(50));
    janela = false;
    apos = -1;
    const bool servida = handshake.get();
    const bool fechada = !servida && c->fechado_pelo_servidor(milliseconds(0));
    EXPECT_TRUE(servida || fechada) << "no handshake, the connection still open";
    if (fechada) ++fechadas;
  }
  EXPECT_GT(fechadas, 0) << "no connection met the shortage";

  auto depois = kanten_client::conectar(porta_);
  ASSERT_TRUE(depois.has_value());
  ASSERT_TRUE(depois->handshake()) << "the listener accepts no more";
  ASSERT_TRUE(depois->enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(*depois), "eco");
}

// An answer that cannot be encoded, its worker's memory gone before the
// line about it: the substitute still reaches the client, and the server
// serves the next client once memory is back.
TEST_F(KantenSemMemoria, ASendWhoseEncodingFailsWhileTheLogCannotAllocateStillAnswers) {
  falhas = 0;
  tovra::network::kanten::detail::limitar_reserva_para_teste(1u << 20);
  auto cliente = kanten_client::conectar(porta_);
  ASSERT_TRUE(cliente.has_value());
  ASSERT_TRUE(cliente->handshake());
  ASSERT_TRUE(cliente->enviar(kanten_client::enquadrar(68, "")));
  EXPECT_EQ(texto_da_resposta(*cliente), "substituta");
  esperar_falta_de_memoria();
  tovra::network::kanten::detail::limitar_reserva_para_teste(SIZE_MAX);

  auto depois = kanten_client::conectar(porta_);
  ASSERT_TRUE(depois.has_value());
  ASSERT_TRUE(depois->handshake());
  ASSERT_TRUE(depois->enviar(pedido_7()));
  EXPECT_EQ(texto_da_resposta(*depois), "eco");
}

// A request whose body finds no memory to keep it, in one packet or in
// many: it is read and dropped, its process answers the failure, and the
// connection stays in step with the client, its next request served.
TEST_F(KantenSemMemoria, ARequestWithoutMemoryForItsBodyIsAnsweredAndTheConnectionGoesOn) {
  const std::string corpo(2u << 20, 'x');
  const std::string mensagem = kanten_client::mensagem(7, corpo);
  std::string montados;
  for (std::size_t i = 0; i < mensagem.size(); i += 50000) {
    montados += kanten_client::pacote(3, std::string_view(mensagem).substr(i, 50000));
  }
  const std::string em_pacotes = montados;
  const std::string um_pacote = kanten_client::enquadrar(7, corpo);
  for (const std::string* pedido : {&em_pacotes, &um_pacote}) {
    SCOPED_TRACE(pedido == &em_pacotes ? "many packets" : "one packet");
    auto cliente = kanten_client::conectar(porta_);
    ASSERT_TRUE(cliente.has_value());
    ASSERT_TRUE(cliente->handshake());
    sem_blocos_grandes = true;
    ASSERT_TRUE(cliente->enviar(*pedido));
    EXPECT_EQ(texto_da_resposta(*cliente), "sem memória");
    sem_blocos_grandes = false;
    ASSERT_TRUE(cliente->enviar(pedido_7()));
    EXPECT_EQ(texto_da_resposta(*cliente), "eco");
  }
}

}  // namespace
