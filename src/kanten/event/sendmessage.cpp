#include "kanten/event/sendmessage.h"

#include <new>

#include "kanten/codec/corpos.h"
#include "kanten/log.h"
#include "app/util/fatal.h"
#include "velk/log/logger.h"

namespace tovra::network::event::sendmessage {

namespace ctx = velk::io::v6::context;
using ctx::monitor::proceeding::state;

namespace {

// The framed message writer's output over a connection's output buffer.
class saida_buffer final : public kanten::detail::saida_mensagem {
 public:
  explicit saida_buffer(kanten::stream::buffer& buffer) noexcept : buffer_(buffer) {}
  velk::io::v6::mutable_buffer preparar_saida(std::size_t n) override { return buffer_.preparar_saida(n); }
  void confirmar_saida(std::size_t n) override { buffer_.confirmar_saida(n); }

 private:
  kanten::stream::buffer& buffer_;
};

}  // namespace

velk::core::v6::expected<void> write_message(kanten::stream::buffer& saida, std::int32_t versao_kanten,
                                             const kanten::message& mensagem) {
  saida_buffer destino(saida);
  return kanten::detail::escrever_mensagem(destino, versao_kanten, mensagem);
}

operacao_envio::operacao_envio(std::shared_ptr<kanten::stream> conexao, conclusao fim, kanten::message mensagem,
                               substituicao substituta)
    : operacao_conexao(*conexao),
      conexao_handle_(std::move(conexao)),
      fim_(fim),
      versao_kanten_(conexao_.versao_kanten()),
      mensagem_(std::move(mensagem)),
      substituta_(substituta) {}

namespace {

// Encoding may need more memory than there is; that ends this message only.
velk::core::v6::expected<void> escrever_protegido(kanten::stream::buffer& saida, std::int32_t versao_kanten,
                                                  const kanten::message& mensagem) {
  try {
    return write_message(saida, versao_kanten, mensagem);
  } catch (const std::bad_alloc&) {
    return criar_erro(5);
  }
}

}  // namespace

velk::core::v6::expected<state> operacao_envio::process() {
  switch (etapa_) {
    case 0: {
      auto escrito = escrever_protegido(conexao_.get_buffer(), versao_kanten_, mensagem_);
      if (!escrito && substituta_) {
        velk::log::v6::error(tovra::kanten::log::sendmessage(), "Não foi possível escrever a resposta")
                .add_argument("error_description", escrito.get_error().get_message())
                .add_argument("tipo", static_cast<unsigned>(kanten::tipos_mensagem[mensagem_.index()]))
            << velk::log::v6::flush;
        std::optional<kanten::message> outra;
        try {
          outra = substituta_(versao_kanten_);
        } catch (const std::bad_alloc&) {
        }
        if (outra) escrito = escrever_protegido(conexao_.get_buffer(), versao_kanten_, *outra);
      }
      if (!escrito) return escrito.get_error();
      // The answer now lives in the output alone: a large one (a download
      // archive) is not held twice while the socket takes it.
      mensagem_ = kanten::message();
      etapa_ = 1;
      [[fallthrough]];
    }
    case 1: {
      // Most answers fit in the socket at once; only the rest waits.
      auto enviado = escrever_disponivel();
      if (!enviado) return enviado.get_error();
      if (enviado.value()) return state::finished;
      auto r = esperar_escrita(2);
      if (!r) return r.get_error();
      return state::running;
    }
    case 2:
      return state::finished;
    default:
      velk::log::v6::error(tovra::kanten::log::sendmessage(),
                           "Não foi possível identificar a próxima etapa do processo de envio da resposta")
          << velk::log::v6::flush;
      tovra::util::fatal("BUG FOUND! UNREACHABLE: sendmessage step", 1);
  }
}

void operacao_envio::complete(const velk::core::v6::expected<void>& resultado) noexcept {
  concluir_protegido(conexao_, [&] { fim_(conexao_handle_, resultado); });
}

velk::core::v6::expected<void> enviar(std::shared_ptr<kanten::stream> conexao, kanten::message mensagem, conclusao fim,
                                      substituicao substituta) {
  auto* runner = conexao->get_runner();
  auto* op = ctx::monitor::allocate<operacao_envio>(std::move(conexao), fim, std::move(mensagem), substituta);
  if (!op) return criar_erro(5);
  auto posted = runner->post_operation(op);
  if (!posted) {
    ctx::monitor::operation::free(op);
    return posted.get_error();
  }
  return {};
}

}  // namespace tovra::network::event::sendmessage
