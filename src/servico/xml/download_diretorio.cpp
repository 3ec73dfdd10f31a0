#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "app/diretorios.h"
#include "app/status/geral_result_category.h"
#include "servico/xml/comum.h"
#include "servico/xml/download.h"
#include "velk/io/private_file.h"

namespace tovra::app::servico::detail {

namespace {

using velk::core::v6::result::push;
using velk::core::v6::result::stack;

std::mutex diretorio_mutex;
// Set only by tests; otherwise the data directory's, which no other local
// user can take first as they could a fixed name in /tmp.
std::optional<std::string> diretorio_download;

constexpr std::string_view prefixo = "tmp_xml";

void falhar(stack& s, const char* mensagem) {
  detail::substituir<app::status::geral_result_category, 1>(s, "Download XML", mensagem);
}

struct fechar_dir {
  void operator()(DIR* d) const { closedir(d); }
};
using dir_ptr = std::unique_ptr<DIR, fechar_dir>;

}  // namespace

void definir_diretorio_download(std::string caminho) {
  std::lock_guard<std::mutex> g(diretorio_mutex);
  diretorio_download = std::move(caminho);
}

std::string obter_diretorio_download() {
  std::lock_guard<std::mutex> g(diretorio_mutex);
  return diretorio_download.value_or(app::obter_diretorios().dados + "/download_xml");
}

bool preparar_diretorio_download(const std::string& diretorio) {
  struct stat st {};
  if (::lstat(diretorio.c_str(), &st) != 0) {
    if (errno != ENOENT || ::mkdir(diretorio.c_str(), 0700) != 0) return false;
    if (::lstat(diretorio.c_str(), &st) != 0) return false;
  }
  // A link, another user's directory or one others may write to could let
  // them choose where the archives go or read them.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

void limpar_diretorio_download(const std::string& diretorio, std::int64_t agora) {
  dir_ptr d(::opendir(diretorio.c_str()));
  if (!d) return;
  const int fd = ::dirfd(d.get());
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view nome(e->d_name);
    if (nome == "." || nome == "..") continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (static_cast<double>(agora - static_cast<std::int64_t>(st.st_mtime)) / 3600.0 > 1.0) {
      ::unlinkat(fd, e->d_name, 0);
    }
  }
}

std::string proximo_arquivo_download(const std::string& diretorio) {
  dir_ptr d(::opendir(diretorio.c_str()));
  if (!d) return {};
  std::set<std::int64_t> usados;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view nome(e->d_name);
    if (nome.substr(0, prefixo.size()) != prefixo) continue;
    const std::string_view resto = nome.substr(prefixo.size());
    // A name that is not a whole decimal number of 32 bits never blocks one.
    std::int32_t n = 0;
    const auto [fim, erro] = std::from_chars(resto.data(), resto.data() + resto.size(), n);
    if (erro != std::errc() || fim != resto.data() + resto.size() || n <= 0) continue;
    usados.insert(n);
  }
  std::int64_t numero = 1;
  for (std::int64_t u : usados) {
    if (u != numero) break;
    ++numero;
  }
  char texto[32];
  std::snprintf(texto, sizeof texto, "%09lld", static_cast<long long>(numero));
  return diretorio + "/" + std::string(prefixo) + texto;
}

file_device_impl::file_device_impl(std::string caminho, bool exclusivo)
    : caminho_(std::move(caminho)), exclusivo_(exclusivo) {}

file_device_impl::~file_device_impl() { close(); }

bool file_device_impl::open(velk::archive::v6::open_mode, stack& s) {
  if (!fd_.is_open() && !caminho_.empty()) {
    if (exclusivo_) {
      if (auto criado = velk::io::v6::create_private_file(velk::io::v6::path{caminho_}))
        fd_ = std::move(criado.value());
    } else {
      fd_ = velk::io::v6::descriptor{
          ::open(caminho_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_TRUNC, 0600)};
    }
  }
  if (!fd_.is_open()) {
    falhou_ = true;
    falhar(s, "Não foi possível abrir o arquivo para escrita");
    return false;
  }
  falhou_ = false;
  return true;
}

std::size_t file_device_impl::read(char*, std::size_t, stack& s) {
  falhar(s, "Operação de leitura não é suportada pelo file_device_impl");
  return 0;
}

std::size_t file_device_impl::write(const char* data, std::size_t size, stack& s) {
  if (!falhou_ && fd_.is_open() && !velk::io::v6::write_all(fd_.get(), data, size)) falhou_ = true;
  if (falhou_ || !fd_.is_open()) {
    falhou_ = true;
    falhar(s, "Falha ao gravar dados no disco");
    return 0;
  }
  return size;
}

void file_device_impl::close() {
  if (fd_.is_open() && fd_.close() != 0) falhou_ = true;
}

}  // namespace tovra::app::servico::detail
