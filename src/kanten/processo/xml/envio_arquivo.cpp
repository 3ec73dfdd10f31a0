#include "kanten/processo/xml/envio_arquivo.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "app/log/categorias.h"
#include "kanten/cache_blocos.h"
#include "kanten/event/espera.h"
#include "kanten/header.h"
#include "kanten/message.h"
#include "kanten/response.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::kanten::processo::detail {

namespace {

namespace ctx = velk::io::v6::context;
namespace nk = network::kanten;
using ctx::monitor::proceeding::state;

// An archive too large for one answer.
struct arquivo_grande {
  std::uint64_t tamanho = 0;
  std::uint64_t limite = 0;
  std::string message() const {
    return velk::core::v6::text_formatter::format(
        "O arquivo compactado de XMLs tem {0} bytes, acima do limite de {1} bytes de uma resposta; "
        "restrinja o filtro do download",
        tamanho, limite);
  }
};

// The file ended before the size its answer announced.
struct arquivo_curto {
  std::string message() const { return "O arquivo compactado de XMLs terminou antes do tamanho anunciado"; }
};

// What a piece read from the file takes of the output, and what one turn of
// the runner sends before the connections it serves get theirs.
constexpr std::size_t tamanho_leitura = 64u * 1024u;
constexpr std::size_t por_turno = 1024u * 1024u;

class envio_arquivo final : public network::event::operacao_conexao, public nk::alocado_em_cache {
 public:
  envio_arquivo(std::shared_ptr<nk::stream> conexao, arquivo_download arquivo,
                network::event::sendmessage::conclusao fim)
      : operacao_conexao(*conexao),
        conexao_handle_(std::move(conexao)),
        fim_(fim),
        arquivo_(std::move(arquivo.arquivo)),
        restante_(arquivo.tamanho),
        tamanho_(arquivo.tamanho) {}

 protected:
  velk::core::v6::expected<state> process() override {
    auto& buffer = conexao_.get_buffer();
    if (etapa_ == 0) {
      // Packet header, message header, the byte string's length.
      const auto corpo = static_cast<std::uint32_t>(tamanho_ + 4);
      auto regiao = buffer.preparar_saida(16);
      auto* p = static_cast<std::uint8_t*>(regiao.data());
      nk::header{corpo + 6, nk::header::pacote_dados}.escrever(p);
      nk::header{corpo, nk::tipos_mensagem[nk::indice_da_alternativa<nk::response::download_xml_dados>()]}.escrever(p +
                                                                                                                    6);
      p[12] = static_cast<std::uint8_t>(tamanho_ >> 24);
      p[13] = static_cast<std::uint8_t>(tamanho_ >> 16);
      p[14] = static_cast<std::uint8_t>(tamanho_ >> 8);
      p[15] = static_cast<std::uint8_t>(tamanho_);
      buffer.confirmar_saida(16);
      etapa_ = 1;
    }
    std::size_t neste_turno = 0;
    for (;;) {
      if (buffer.tamanho_saida() == 0) {
        if (restante_ == 0) return state::finished;
        // Another turn goes on from here, the other connections served first.
        if (neste_turno >= por_turno) return state::running;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(restante_, tamanho_leitura));
        auto regiao = buffer.preparar_saida(n);
        auto lidos = arquivo_.read(regiao.data(), n);
        if (!lidos || lidos.value() == 0) {
          buffer.confirmar_saida(0);
          if (!lidos) return lidos.get_error();
          return velk::core::v6::error(arquivo_curto{});
        }
        buffer.confirmar_saida(lidos.value());
        restante_ -= lidos.value();
        neste_turno += lidos.value();
      }
      auto enviado = escrever_disponivel();
      if (!enviado) return enviado.get_error();
      if (!enviado.value()) {
        auto r = esperar_escrita(1);
        if (!r) return r.get_error();
        return state::running;
      }
    }
  }

  void complete(const velk::core::v6::expected<void>& resultado) noexcept override {
    try {
      if (auto fechado = arquivo_.close(); !fechado) {
        velk::log::v6::critical(log::categoria::kanten_processo_downloadxml,
                                "Erro ao fechar arquivo compactado de XMLs!")
                .add_argument("error_message", fechado.get_error().get_message())
                .add_argument("path", arquivo_.get_path().to_string())
            << velk::log::v6::flush;
      }
    } catch (...) {
    }
    network::event::concluir_protegido(conexao_, [&] { fim_(conexao_handle_, resultado); });
  }

 private:
  std::shared_ptr<nk::stream> conexao_handle_;
  network::event::sendmessage::conclusao fim_;
  velk::io::v6::file arquivo_;
  std::uint64_t restante_;
  std::uint64_t tamanho_;
};

}  // namespace

velk::core::v6::expected<arquivo_download> abrir_arquivo_download(const velk::io::v6::path& caminho,
                                                                  std::uint64_t limite) {
  auto arquivo = velk::io::v6::file::open(caminho, velk::io::v6::read_mode);
  if (!arquivo) return arquivo.get_error();
  auto tamanho = arquivo.value().get_size();
  if (!tamanho) return tamanho.get_error();
  if (tamanho.value() > limite) return velk::core::v6::error(arquivo_grande{tamanho.value(), limite});
  return arquivo_download{std::move(arquivo.value()), tamanho.value()};
}

velk::core::v6::expected<void> enviar_arquivo_download(std::shared_ptr<nk::stream> conexao, arquivo_download arquivo,
                                                       network::event::sendmessage::conclusao fim) {
  auto* runner = conexao->get_runner();
  auto* op = ctx::monitor::allocate<envio_arquivo>(std::move(conexao), std::move(arquivo), fim);
  if (!op) return network::event::sendmessage::criar_erro(5);
  auto posted = runner->post_operation(op);
  if (!posted) {
    ctx::monitor::operation::free(op);
    return posted.get_error();
  }
  return {};
}

}  // namespace tovra::app::kanten::processo::detail
