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

// The framed message writer's output over a connection's output buffer;
// with `anexo` a large text that ends the message is sent from the message.
class saida_buffer final : public kanten::detail::saida_mensagem {
 public:
  saida_buffer(kanten::stream::buffer& buffer, bool anexo) noexcept : buffer_(buffer), anexo_(anexo) {}
  velk::io::v6::mutable_buffer preparar_saida(std::size_t n) override { return buffer_.preparar_saida(n); }
  void confirmar_saida(std::size_t n) override { buffer_.confirmar_saida(n); }
  bool aceita_anexo() const noexcept override { return anexo_; }
  void confirmar_com_anexo(std::size_t n, velk::io::v6::const_buffer anexo) noexcept override {
    buffer_.confirmar_com_anexo(n, anexo);
  }

 private:
  kanten::stream::buffer& buffer_;
  bool anexo_;
};

velk::core::v6::expected<void> escrever(kanten::stream::buffer& saida, std::int32_t versao_kanten,
                                        const kanten::message& mensagem, bool anexo) {
  saida_buffer destino(saida, anexo);
  return kanten::detail::escrever_mensagem(destino, versao_kanten, mensagem);
}

}  // namespace

velk::core::v6::expected<void> write_message(kanten::stream::buffer& saida, std::int32_t versao_kanten,
                                             const kanten::message& mensagem) {
  return escrever(saida, versao_kanten, mensagem, false);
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
// The send's own message may be attached: it lives as long as the send.
velk::core::v6::expected<void> escrever_protegido(kanten::stream::buffer& saida, std::int32_t versao_kanten,
                                                  const kanten::message& mensagem, bool anexo) {
  try {
    return escrever(saida, versao_kanten, mensagem, anexo);
  } catch (const std::bad_alloc&) {
    return criar_erro(5);
  }
}

// The line about an answer that could not be written, where memory allows it.
void registrar_falha_escrita(const velk::core::v6::error& erro, const kanten::message& mensagem) noexcept {
  try {
    velk::log::v6::error(tovra::kanten::log::sendmessage(), "Não foi possível escrever a resposta")
            .add_argument("error_description", erro.get_message())
            .add_argument("tipo", static_cast<unsigned>(kanten::tipos_mensagem[mensagem.index()]))
        << velk::log::v6::flush;
  } catch (...) {
  }
}

}  // namespace

velk::core::v6::expected<state> operacao_envio::process() {
  switch (etapa_) {
    case 0: {
      auto escrito = escrever_protegido(conexao_.get_buffer(), versao_kanten_, mensagem_, true);
      if (!escrito && substituta_) {
        // The substitute is written before the line about the failure: the
        // line needs memory, which may be what the answer lacked.
        std::optional<kanten::message> outra;
        try {
          outra = substituta_(versao_kanten_);
        } catch (const std::bad_alloc&) {
        }
        std::optional<velk::core::v6::expected<void>> substituida;
        if (outra) substituida = escrever_protegido(conexao_.get_buffer(), versao_kanten_, *outra, false);
        registrar_falha_escrita(escrito.get_error(), mensagem_);
        if (substituida) escrito = std::move(*substituida);
      }
      if (!escrito) return escrito.get_error();
      // A large answer (a download archive) goes out from the message itself,
      // which stays until it is sent; any other lives in the output alone.
      anexo_pendente_ = conexao_.get_buffer().tem_anexo();
      if (!anexo_pendente_) mensagem_ = kanten::message();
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

operacao_envio::~operacao_envio() { soltar_anexo(); }

// A send that ends before its attachment is out leaves no reference to its
// message in the output. Done before the completion, which may start the
// connection's next send.
void operacao_envio::soltar_anexo() noexcept {
  if (!anexo_pendente_) return;
  conexao_.get_buffer().descartar_anexo();
  anexo_pendente_ = false;
}

void operacao_envio::complete(const velk::core::v6::expected<void>& resultado) noexcept {
  soltar_anexo();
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
