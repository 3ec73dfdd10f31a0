#include "kanten/event/receivemessage.h"

#include <algorithm>
#include <new>

#include "kanten/codec/message_deserializer.h"
#include "kanten/erros.h"
#include "kanten/header.h"
#include "kanten/log.h"
#include "app/util/fatal.h"
#include "velk/log/logger.h"

namespace tovra::network::event::receivemessage {

namespace ctx = velk::io::v6::context;
using ctx::monitor::proceeding::state;
using extracao = kanten::stream::buffer::resultado_extracao;

namespace {

constexpr std::size_t leitura = 8192;

velk::core::v6::error erro_nanaimo(std::int32_t codigo) { return error::nanaimo(codigo); }

}  // namespace

operation::operation(std::shared_ptr<kanten::stream> conexao, conclusao fim, ctx::timeout espera,
                     std::uint32_t tamanho_maximo, std::size_t limite_mensagens)
    : operacao_conexao(*conexao),
      handle_(std::move(conexao)),
      fim_(fim),
      espera_(espera),
      tamanho_maximo_(tamanho_maximo),
      limite_mensagens_(limite_mensagens),
      versao_kanten_(conexao_.versao_kanten()) {
  // The previous request of the connection has been answered.
  conexao_.devolver_mensagem();
}

velk::core::v6::expected<state> operation::process() {
  auto& buffer = conexao_.get_buffer();
  auto& mensagens = conexao_.get_mensagens();
  for (;;) {
    switch (etapa_) {
      case 0: {
        if (buffer.extrair_pacotes(mensagens) == extracao::tipo_inesperado) {
          return erro_nanaimo(error::nanaimo::tipo_pacote_inesperado);
        }
        if (mensagens.confirmados() < kanten::header::tamanho_codificado) {
          auto r = esperar_leitura(leitura, 0, espera_);
          if (!r) return r.get_error();
          return state::running;
        }
        const auto h = kanten::header::ler(mensagens.dados());
        // Refused before any byte of the body is kept for it.
        if (h.tamanho > tamanho_maximo_) {
          return velk::core::v6::error(error::kanten(error::kanten::tamanho_pacote_inesperado));
        }
        // Nor while the messages of all connections would pass their bound.
        if (!conexao_.reservar_mensagem(h.tamanho, limite_mensagens_)) {
          return velk::core::v6::error(error::kanten(error::kanten::tamanho_pacote_inesperado));
        }
        tamanho_ = h.tamanho;
        tipo_ = h.tipo;
        mensagens.consumir(kanten::header::tamanho_codificado);
        // The body, and at most one read past it, fit without growing.
        try {
          mensagens.reservar_exato(tamanho_ + leitura - std::min<std::size_t>(mensagens.confirmados(), tamanho_));
        } catch (const std::bad_alloc&) {
          // Without room for it the body is read and dropped, so that the
          // request is still answered (the failure, by its process) and the
          // connection stays in step with the client.
          const std::size_t lidos = std::min<std::size_t>(mensagens.confirmados(), tamanho_);
          mensagens.consumir(lidos);
          descartar_ = tamanho_ - lidos;
          etapa_ = 4;
          break;
        }
        etapa_ = 1;
        break;
      }
      case 1: {
        const auto resultado = buffer.extrair_pacotes(mensagens);
        // The line is formatted only when debug lines are written: every
        // receive passes here.
        if (velk::log::v6::debug(tovra::kanten::log::receivemessage(), std::string_view()).is_enabled()) {
          velk::log::v6::debug(tovra::kanten::log::receivemessage(),
                               "receive kanten data. buffer_size({0}) kanten_size({1})",
                               static_cast<std::uint64_t>(mensagens.confirmados()), tamanho_)
              << velk::log::v6::flush;
        }
        if (resultado == extracao::tipo_inesperado) return erro_nanaimo(error::nanaimo::tipo_pacote_inesperado);
        if (mensagens.confirmados() < tamanho_) {
          auto r = esperar_leitura(leitura, 1, espera_);
          if (!r) return r.get_error();
          return state::running;
        }
        etapa_ = 2;
        break;
      }
      case 2: {
        std::optional<velk::core::v6::expected<void>> lido;
        try {
          mensagem_.reset(kanten::cache_blocos::criar<std::optional<kanten::message>>());
          lido = kanten::detail::message_deserializer::read_body(tipo_, mensagens.dados(), tamanho_, versao_kanten_,
                                                                 *mensagem_);
        } catch (const std::bad_alloc&) {
          mensagem_.reset();
        }
        mensagens.consumir(tamanho_);
        // The body's room goes back before the request is processed.
        mensagens.liberar_se_vazia();
        if (!lido) {
          conexao_.marcar_sem_memoria(tipo_);
          return ctx::out_of_memory_error();
        }
        if (!*lido) return lido->get_error();
        etapa_ = 3;
        break;
      }
      case 3:
        return state::finished;
      case 4: {
        if (conexao_.get_buffer().descartar_pacotes(descartar_) == extracao::tipo_inesperado) {
          return erro_nanaimo(error::nanaimo::tipo_pacote_inesperado);
        }
        if (descartar_ > 0) {
          auto r = esperar_leitura(leitura, 4, espera_);
          if (!r) return r.get_error();
          return state::running;
        }
        mensagens.liberar_se_vazia();
        conexao_.marcar_sem_memoria(tipo_);
        return ctx::out_of_memory_error();
      }
      default:
        velk::log::v6::error(tovra::kanten::log::receivemessage(),
                             "Não foi possível identificar a próxima etapa do processo de leitura da requisição")
            << velk::log::v6::flush;
        tovra::util::fatal("BUG FOUND! UNREACHABLE: receivemessage step", 1);
    }
  }
}

void operation::complete(const velk::core::v6::expected<void>& resultado) noexcept {
  concluir_protegido(conexao_, [&] {
    std::optional<kanten::message> nenhuma;
    fim_(handle_, mensagem_ ? *mensagem_ : nenhuma, resultado);
  });
}

}  // namespace tovra::network::event::receivemessage
