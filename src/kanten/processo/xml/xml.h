#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "kanten/processo/frame.h"
#include "kanten/request.h"
#include "velk/core/result.h"

// The kanten processes of stored XML: the archive download, the import of
// documents issued elsewhere and the XML of one document.
namespace tovra::app::kanten::processo {

class download_xml : public base {
 public:
  using requisicao = network::kanten::request::download_xml;
  using resposta_falha = network::kanten::response::download_xml;
  static constexpr std::int32_t codigo_falha = 4;

  explicit download_xml(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::download_xml& requisicao);

 private:
  // Always status 4.
  void responder(const std::string& mensagem, const velk::core::v6::result::stack& stack);
  // An internal failure ("Ocorreu um erro interno") with this message.
  void responder_erro_interno(const std::string& mensagem);
};

class importar_xml : public base {
 public:
  using requisicao = network::kanten::request::importar_xml;

  explicit importar_xml(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::importar_xml& requisicao);
};

class recuperar_xml : public base {
 public:
  using requisicao = network::kanten::request::recuperar_xml;
  using resposta_falha = network::kanten::response::recuperar_xml;
  static constexpr std::int32_t codigo_falha = 2;

  explicit recuperar_xml(connection::handle conexao) : base(std::move(conexao)) {}
  void executar(const network::kanten::request::recuperar_xml& requisicao);
};

// Enters the processes of this group into the dispatch table.
void registrar_xml();

namespace detail {

// The largest archive one answer carries: a message body is at most
// 2^32 - 1 bytes with its 6-byte header, and the archive goes in it as one
// byte string with a 4-byte length.
inline constexpr std::uint64_t maior_arquivo_download = std::numeric_limits<std::uint32_t>::max() - 6u - 4u;

}  // namespace detail

}  // namespace tovra::app::kanten::processo
