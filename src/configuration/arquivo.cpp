#include "configuration/arquivo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/diretorios.h"
#include "velk/core/text_formatter.h"
#include "velk/io/error.h"
#include "velk/posix/user.h"

namespace tovra::app::configuration {

namespace core = velk::core::v6;
namespace io = velk::io::v6;
using type::error::general;

namespace {

constexpr mode_t modo_prescrito = 0600;

core::error falha(std::int32_t codigo, const io::path& caminho) { return core::make_error(general(codigo, caminho)); }

// Closes on every path out.
class descritor {
 public:
  explicit descritor(int fd) : fd_(fd) {}
  descritor(const descritor&) = delete;
  descritor& operator=(const descritor&) = delete;
  ~descritor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  // The close's own result; the descriptor is released either way.
  int fechar() noexcept {
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

// Type, owner and permissions of an entry; 0 when it may be used.
core::expected<void> verificar(const struct stat& info, const io::path& caminho) {
  if (!S_ISREG(info.st_mode)) return falha(general::type_differs, caminho);
  if (info.st_uid != velk::posix::v6::getuid()) return falha(general::owner_differs, caminho);
  // The set-id and sticky bits count: anything but exactly 0600 is refused.
  if ((info.st_mode & 07777) != modo_prescrito) return falha(general::permissions_differ, caminho);
  return {};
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
  const char* c = caminho.to_string().c_str();
  struct stat entrada {};
  // The type is known before the open, so a FIFO or device is never opened.
  if (::lstat(c, &entrada) != 0) return falha(general::not_found, caminho);
  if (!S_ISREG(entrada.st_mode)) return falha(general::type_differs, caminho);

  descritor fd{::open(c, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (fd.get() < 0) {
    if (errno == ENOENT) return falha(general::not_found, caminho);
    if (errno == ELOOP) return falha(general::type_differs, caminho);
    return io::make_io_error("open", caminho, errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return io::make_io_error("fstat", caminho, errno);
  if (auto r = verificar(info, caminho); !r) return r.get_error();
  if (static_cast<std::uint64_t>(info.st_size) > tamanho_maximo) return falha(general::too_large, caminho);

  // Read at most one byte past the limit, so a file that grew is refused too.
  core::byte_array bytes(static_cast<std::size_t>(static_cast<std::uint64_t>(info.st_size) + 1));
  std::size_t lidos = 0;
  while (lidos < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + lidos, bytes.size() - lidos);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io::make_io_error("read", caminho, errno);
    }
    if (n == 0) break;
    lidos += static_cast<std::size_t>(n);
  }
  if (lidos > tamanho_maximo) return falha(general::too_large, caminho);
  bytes.resize(lidos);
  if (fd.fechar() != 0) return io::make_io_error("close", caminho, errno);
  return bytes;
}

core::expected<void> gravar_arquivo(const io::path& caminho, const core::byte_array& bytes) {
  const char* c = caminho.to_string().c_str();
  struct stat entrada {};
  const bool existe = ::lstat(c, &entrada) == 0;
  if (existe) {
    if (auto r = verificar(entrada, caminho); !r) return r.get_error();
  }

  // A missing file is created exclusively, so nothing that appeared in the
  // meantime is taken over; an existing one is checked again once open.
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (existe ? 0 : O_CREAT | O_EXCL);
  descritor fd{::open(c, flags, modo_prescrito)};
  if (fd.get() < 0) {
    if (errno == ELOOP) return falha(general::type_differs, caminho);
    return io::make_io_error("open", caminho, errno);
  }
  if (existe) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return io::make_io_error("fstat", caminho, errno);
    if (auto r = verificar(info, caminho); !r) return r.get_error();
    if (::ftruncate(fd.get(), 0) != 0) return io::make_io_error("ftruncate", caminho, errno);
  } else if (::fchmod(fd.get(), modo_prescrito) != 0) {
    // The umask may have taken bits of the created file's mode.
    return io::make_io_error("fchmod", caminho, errno);
  }

  std::size_t escritos = 0;
  while (escritos < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + escritos, bytes.size() - escritos);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io::make_io_error("write", caminho, errno);
    }
    escritos += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return io::make_io_error("fsync", caminho, errno);
  if (fd.fechar() != 0) return io::make_io_error("close", caminho, errno);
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
