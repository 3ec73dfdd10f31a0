#include "configuration/arquivo.h"

#include <unistd.h>

#include <cerrno>

#include "app/diretorios.h"
#include "velk/core/text_formatter.h"
#include "velk/io/error.h"
#include "velk/io/private_file.h"
#include "velk/posix/user.h"

namespace tovra::app::configuration {

namespace core = velk::core::v6;
namespace io = velk::io::v6;
using type::error::general;

namespace {

core::error falha(std::int32_t codigo, const io::path& caminho) { return core::make_error(general(codigo, caminho)); }

// The process user owns the configuration; nothing but 0600 is accepted.
io::private_file_rules regras() {
  io::private_file_rules r;
  r.owner = velk::posix::v6::getuid();
  r.mode = permissoes_prescritas.to_mode();
  return r;
}

// The facility's refusals in this component's codes; a failed system call
// stays the io library's error.
core::error traduzir(const core::error& erro, const io::path& caminho) {
  const auto* e = erro.get_if<io::private_file_error>();
  if (e == nullptr) return erro;
  switch (e->get_fault()) {
    case io::private_file_fault::not_found:
      return falha(general::not_found, caminho);
    case io::private_file_fault::link:
    case io::private_file_fault::not_regular:
      return falha(general::type_differs, caminho);
    case io::private_file_fault::wrong_owner:
      return falha(general::owner_differs, caminho);
    case io::private_file_fault::wrong_mode:
      return falha(general::permissions_differ, caminho);
    case io::private_file_fault::too_large:
      return falha(general::too_large, caminho);
    case io::private_file_fault::system:
      break;
  }
  return io::make_io_error(e->get_operation(), caminho, e->get_error_number());
}

}  // namespace

const io::path& diretorio() {
  static const io::path d{tovra::app::obter_diretorios().configuracao};
  return d;
}

io::path obter_caminho_arquivo(tovra::configuration::kind k) {
  const auto nome = tovra::configuration::nome_arquivo(k);
  if (nome.empty()) return io::path{"/Configuracao/Invalida"};
  return diretorio().cd(nome);
}

core::expected<core::byte_array> ler_arquivo(const io::path& caminho) {
  auto bytes = io::read_private_file(caminho, regras(), tamanho_maximo);
  if (!bytes) return traduzir(bytes.get_error(), caminho);
  return bytes;
}

core::expected<void> gravar_arquivo(const io::path& caminho, const core::byte_array& bytes) {
  auto fd = io::open_private_file_for_writing(caminho, regras(), io::private_write::truncate);
  if (!fd) return traduzir(fd.get_error(), caminho);
  if (!io::write_all(fd.value().get(), bytes.data(), bytes.size())) return io::make_io_error("write", caminho, errno);
  if (::fsync(fd.value().get()) != 0) return io::make_io_error("fsync", caminho, errno);
  if (fd.value().close() != 0) return io::make_io_error("close", caminho, errno);
  return {};
}

}  // namespace tovra::app::configuration

namespace tovra::app::configuration::type::error {

std::string general::message() const {
  std::string texto;
  switch (codigo_) {
    case not_found:
      texto = "Arquivo não encontrado";
      break;
    case type_differs:
      texto = "Tipo do arquivo difere do esperado";
      break;
    case owner_differs:
      texto = "Owner do arquivo difere do esperado";
      break;
    case permissions_differ:
      texto = "Permissões do arquivo diferem do esperado";
      break;
    case too_large:
      texto = "Arquivo é muito grande";
      break;
    case unknown:
      texto = "Erro desconhecido";
      break;
    default:
      texto = velk::core::v6::text_formatter::format(
          "Erro desconhecido: tovra::app::configuration::type::error::general::code({0})", codigo_);
      break;
  }
  return velk::core::v6::text_formatter::format("{0}: {1}", texto, caminho_);
}

}  // namespace tovra::app::configuration::type::error
