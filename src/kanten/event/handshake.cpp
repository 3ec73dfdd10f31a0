#include "kanten/event/handshake.h"

#include <QString>
#include <QUuid>
#include <cstdio>
#include <optional>
#include <string_view>

#include "kanten/header.h"
#include "kanten/log.h"
#include "kanten/message.h"
#include "app/util/fatal.h"
#include "velk/log/logger.h"

namespace tovra::network::event::server::handshake {

namespace ctx = velk::io::v6::context;
using ctx::monitor::proceeding::state;

namespace {

constexpr std::size_t leitura = 128;

const char* linha_de_erro(std::int32_t codigo) {
  return codigo == error::versao_nanaimo_nao_suportada ? "001-Versão não suportada\r\n"
                                                       : "002-A string recebida não possui um formato válido\r\n";
}

// The greeting line, whole: "nanaimo-" with a digit, a dot and a digit,
// then optionally "_" and a client id (no line break in it), then CRLF.
// Read by hand rather than with a regular expression: a pattern's match
// allocates inside the library, where a failed allocation cannot be
// caught, and a connection short of memory must not end the process.
struct saudacao {
  int maior = 0;
  int menor = 0;
};

std::optional<saudacao> ler_saudacao(std::string_view linha) {
  constexpr std::string_view prefixo = "nanaimo-";
  const auto digito = [](char c) { return c >= '0' && c <= '9'; };
  if (linha.size() < prefixo.size() + 5 || linha.substr(0, prefixo.size()) != prefixo) return std::nullopt;
  linha.remove_prefix(prefixo.size());
  if (!digito(linha[0]) || linha[1] != '.' || !digito(linha[2])) return std::nullopt;
  const saudacao versao{linha[0] - '0', linha[2] - '0'};
  linha.remove_prefix(3);
  if (linha.size() < 2 || linha.substr(linha.size() - 2) != "\r\n") return std::nullopt;
  linha.remove_suffix(2);
  if (linha.empty()) return versao;
  if (linha.size() < 2 || linha[0] != '_' || linha.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  return versao;
}

}  // namespace

std::string error::message() const {
  switch (codigo_) {
    case versao_nanaimo_nao_suportada:
      return "Versão da nanaimo não suportada";
    case formato_invalido:
      return "A string nanaimo recebida não possui um formato válido";
    case tipo_pacote_inesperado:
      return "Tipo do pacote não esperado";
    case tamanho_pacote_invalido:
      return "Tamanho do pacote inválido";
    case versao_kanten_nao_suportada:
      return "Versão do protocolo kanten não suportado";
  }
  return "unknown code for 'tovra::network::event::server::handshake::error': " + std::to_string(codigo_);
}

operation::operation(std::shared_ptr<kanten::stream> conexao, conclusao fim, ctx::timeout espera)
    : operacao_conexao(*conexao),
      handle_(std::move(conexao)),
      fim_(fim),
      espera_(espera),
      prazo_(std::chrono::steady_clock::now() + espera.get_duration()) {}

velk::core::v6::expected<ctx::timeout> operation::restante() const {
  if (espera_.is_infinite()) return espera_;
  const auto falta = std::chrono::ceil<std::chrono::milliseconds>(prazo_ - std::chrono::steady_clock::now()).count();
  if (falta <= 0)
    return velk::core::v6::error(
        ctx::monitor::operation_error(ctx::monitor::operation_error_type::operation_timeout_type));
  return ctx::timeout(falta);
}

velk::core::v6::expected<bool> operation::ler_linha() {
  auto& buffer = conexao_.get_buffer();
  const std::size_t n = buffer.tamanho_entrada();
  const auto* dados = buffer.dados_entrada();
  if (n > tamanho_maximo_linha) {
    codigo_linha_ = error::formato_invalido;
    etapa_ = 1;
    return false;
  }
  if (n < 2 || dados[n - 2] != '\r' || dados[n - 1] != '\n') {
    const auto limite = restante();
    if (!limite) return limite.get_error();
    auto r = esperar_leitura(leitura, 0, limite.value());
    if (!r) return r.get_error();
    return true;
  }

  const auto versao = ler_saudacao(std::string_view(reinterpret_cast<const char*>(dados), n));
  if (!versao) {
    codigo_linha_ = error::formato_invalido;
  } else if (versao->maior != 1 || versao->menor != 0) {
    codigo_linha_ = error::versao_nanaimo_nao_suportada;
  } else {
    const QString resposta = QStringLiteral("000-TOVRA_2.13.1 %1\r\n").arg(QUuid::createUuid().toString());
    const QByteArray bytes = resposta.toUtf8();
    linha_.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    buffer.consumir_entrada(n);
    codigo_linha_ = -1;
  }
  etapa_ = 1;
  return false;
}

velk::core::v6::expected<state> operation::process() {
  auto& buffer = conexao_.get_buffer();
  for (;;) {
    switch (etapa_) {
      case 0: {
        auto esperando = ler_linha();
        if (!esperando) return esperando.get_error();
        // Once a wait is posted its completion owns the step.
        if (esperando.value()) return state::running;
        break;
      }
      case 1: {
        if (codigo_linha_ >= 0) {
          const std::string linha = linha_de_erro(codigo_linha_);
          buffer.acrescentar_saida(linha.data(), linha.size());
          set_error_to_complete(error(codigo_linha_));
          // The refusal line goes out within the wait of its own.
          auto r = esperar_escrita(5, true, espera_);
          if (!r) return velk::core::v6::error(error(codigo_linha_));
          return state::running;
        }
        buffer.acrescentar_saida(linha_.data(), linha_.size());
        auto r = esperar_escrita(2, false, espera_);
        if (!r) return r.get_error();
        return state::running;
      }
      case 2: {
        std::uint8_t inicio[kanten::header::tamanho_codificado];
        kanten::header{0, kanten::header::pacote_inicio}.escrever(inicio);
        buffer.acrescentar_saida(inicio, sizeof inicio);
        auto r = esperar_escrita(3, false, espera_);
        if (!r) return r.get_error();
        return state::running;
      }
      case 3: {
        // The version packet, like the line, is read within one wait.
        if (!prazo_pacote_) {
          prazo_ = std::chrono::steady_clock::now() + espera_.get_duration();
          prazo_pacote_ = true;
        }
        const std::size_t n = buffer.tamanho_entrada();
        if (n >= kanten::header::tamanho_codificado) {
          // The header is checked as soon as it is in.
          const auto h = kanten::header::ler(buffer.dados_entrada());
          if (h.tipo != kanten::header::pacote_dados)
            return velk::core::v6::error(error(error::tipo_pacote_inesperado));
          if (h.tamanho != 2) return velk::core::v6::error(error(error::tamanho_pacote_invalido));
        }
        if (n < kanten::header::tamanho_codificado + 2) {
          const auto limite = restante();
          if (!limite) return limite.get_error();
          auto r = esperar_leitura(leitura, 3, limite.value());
          if (!r) return r.get_error();
          return state::running;
        }
        const auto* dados = buffer.dados_entrada() + kanten::header::tamanho_codificado;
        const std::uint32_t versao = static_cast<std::uint32_t>((dados[0] << 8) | dados[1]);
        buffer.consumir_entrada(kanten::header::tamanho_codificado + 2);
        const auto indice = kanten::indice_do_protocolo(versao);
        versao_ = indice ? *indice : -1;
        std::uint8_t cabecalho[kanten::header::tamanho_codificado];
        kanten::header{2, kanten::header::pacote_dados}.escrever(cabecalho);
        buffer.acrescentar_saida(cabecalho, sizeof cabecalho);
        etapa_ = 4;
        break;
      }
      case 4: {
        const std::uint8_t resposta[2] = {0, static_cast<std::uint8_t>(versao_ < 0 ? 1 : 0)};
        buffer.acrescentar_saida(resposta, sizeof resposta);
        if (versao_ < 0) set_error_to_complete(error(error::versao_kanten_nao_suportada));
        auto r = esperar_escrita(5, false, espera_);
        if (!r) return r.get_error();
        return state::running;
      }
      case 5:
        return state::finished;
      default:
        velk::log::v6::error(tovra::kanten::log::handshake(),
                             "Não foi possível identificar a próxima etapa do processo de handshake")
            << velk::log::v6::flush;
        tovra::util::fatal("BUG FOUND! UNREACHABLE: handshake step", 1);
    }
  }
}

void operation::complete(const velk::core::v6::expected<void>& resultado) noexcept {
  concluir_protegido(conexao_, [&] {
    if (resultado) {
      const velk::core::v6::expected<std::int32_t> indice(versao_);
      fim_(handle_, indice);
    } else {
      const velk::core::v6::expected<std::int32_t> falha(resultado.get_error());
      fim_(handle_, falha);
    }
  });
}

}  // namespace tovra::network::event::server::handshake
