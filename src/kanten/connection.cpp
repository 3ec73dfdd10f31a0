#include "kanten/connection.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "kanten/event/handshake.h"
#include "kanten/event/receivemessage.h"
#include "kanten/log.h"
#include "velk/log/logger.h"

namespace tovra::app::kanten::connection {

namespace ctx = velk::io::v6::context;
namespace vlog = velk::log::v6;
namespace nk = network::kanten;

namespace {

configuracao& config() {
  static configuracao valor;
  return valor;
}

// A request alternative's process, and its answer to a request read
// without memory for it.
struct entrada {
  processo executar = nullptr;
  sem_memoria falha = nullptr;
};

std::array<entrada, nk::primeira_resposta>& processos() {
  static std::array<entrada, nk::primeira_resposta> tabela{};
  return tabela;
}

// Read, but not processed.
constexpr bool nao_processada(std::size_t alternativa) {
  return alternativa == 5 || alternativa == 26 || alternativa == 32;
}

template <class Operation, class... Args>
void postar(const char* falha, handle& conexao, Args&&... args) {
  auto* runner = conexao->get_runner();
  auto* op = ctx::monitor::allocate<Operation>(conexao, std::forward<Args>(args)...);
  if (!op) {
    // Out of memory ends this connection only; the server goes on.
    vlog::error(tovra::kanten::log::connection(), falha)
            .add_argument("error_description",
                          "velk::io::context::monitor::proceeding::process_operation: out-of-memory")
        << vlog::flush;
    conexao->encerrar();
    return;
  }
  auto posted = runner->post_operation(op);
  if (!posted) {
    ctx::monitor::operation::free(op);
    vlog::debug(tovra::kanten::log::connection(), falha)
            .add_argument("error_description", posted.get_error().get_message())
        << vlog::flush;
  }
}

}  // namespace

void definir_configuracao(const configuracao& valor) { config() = valor; }
const configuracao& obter_configuracao() { return config(); }

void registrar_processo(std::size_t alternativa, processo executar, sem_memoria falha) {
  if (alternativa < processos().size()) processos()[alternativa] = {executar, falha};
}

bool processo_registrado(std::size_t alternativa) {
  return alternativa < processos().size() && processos()[alternativa].executar != nullptr;
}

bool lida_sem_processo(std::size_t alternativa) { return nao_processada(alternativa); }

std::size_t limite_de_conexoes(std::uint64_t descritores) noexcept {
  const std::uint64_t reserva = std::max(std::min<std::uint64_t>(256, descritores / 2), descritores / 4);
  return static_cast<std::size_t>(std::min<std::uint64_t>(descritores - reserva, SIZE_MAX));
}

handle criar_conexao(velk::network::v8::detail::linux_api::socket&& socket, ctx::runner* runner) {
  return std::make_shared<nk::stream>(std::move(socket), runner);
}

void iniciar_handshake(handle conexao) {
  postar<network::event::server::handshake::operation>("Erro ao adicionar operação de handshake", conexao,
                                                       &handshake_concluido, config().espera);
}

void handshake_concluido(handle& conexao, const velk::core::v6::expected<std::int32_t>& resultado) {
  if (!resultado) {
    vlog::debug(tovra::kanten::log::connection(), resultado.get_error().get_message()) << vlog::flush;
    return;
  }
  conexao->set_versao_kanten(resultado.value());
  receber_mensagem(conexao);
}

void receber_mensagem(handle conexao) {
  postar<network::event::receivemessage::operation>("Erro ao adicionar operação para receber mensagem", conexao,
                                                    &despachar, config().espera, config().tamanho_maximo_mensagem,
                                                    config().limite_bytes_mensagens);
}

void despachar(handle& conexao, std::optional<nk::message>& mensagem, const velk::core::v6::expected<void>& resultado) {
  // A request the receive had no memory to keep: its process answers that.
  if (const auto tipo = conexao->tomar_sem_memoria()) {
    const auto alternativa = nk::alternativa_do_tipo(*tipo);
    if (alternativa && *alternativa < nk::primeira_resposta && processos()[*alternativa].falha) {
      processos()[*alternativa].falha(conexao);
      return;
    }
  }
  if (!resultado || !mensagem) {
    vlog::debug(tovra::kanten::log::connection(),
                resultado ? std::string("Mensagem vazia") : resultado.get_error().get_message())
        << vlog::flush;
    return;
  }
  const std::size_t alternativa = mensagem->index();
  if (alternativa < nk::primeira_resposta && !nao_processada(alternativa) && processos()[alternativa].executar) {
    processos()[alternativa].executar(conexao, *mensagem);
    return;
  }
  vlog::information(tovra::kanten::log::connection(), "Mensagem (in)esperada recebida: {0}",
                    static_cast<unsigned>(nk::tipos_mensagem[alternativa]))
      << vlog::flush;
}

void concluir_envio(handle& conexao, const velk::core::v6::expected<void>& resultado) {
  if (resultado) {
    receber_mensagem(conexao);
    return;
  }
  vlog::debug(tovra::kanten::log::connection(), "Erro ao enviar resposta")
          .add_argument("error_description", resultado.get_error().get_message())
      << vlog::flush;
}

}  // namespace tovra::app::kanten::connection
