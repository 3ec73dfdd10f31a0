#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/archive/io_device.h"
#include "velk/core/result.h"
#include "velk/io/private_file.h"

// The parts of the XML download that work on the download directory.
namespace tovra::app::servico::detail {

// The directory the downloads write to ("download_xml" in the data
// directory unless changed, which only tests do).
void definir_diretorio_download(std::string caminho);
std::string obter_diretorio_download();

// The directory is usable: a real directory (not a link) of this user with
// mode 0700, created so when absent.
bool preparar_diretorio_download(const std::string& diretorio);
// Removes the user's regular files last modified more than an hour before
// `agora` (seconds since the epoch); nothing else.
void limpar_diretorio_download(const std::string& diretorio, std::int64_t agora);
// The path of "tmp_xml" with the smallest positive number no entry carries
// (at least 9 digits); empty when the directory cannot be listed.
std::string proximo_arquivo_download(const std::string& diretorio);

// A write-only file for the archive writer. A new file is created
// exclusively, without following links, with mode 0600; an existing one is
// opened and truncated only when `exclusivo` is false.
class file_device_impl final : public velk::archive::v6::io_device {
 public:
  explicit file_device_impl(std::string caminho, bool exclusivo = true);
  ~file_device_impl() override;

  bool open(velk::archive::v6::open_mode mode, velk::core::v6::result::stack& stack) override;
  std::size_t read(char* buffer, std::size_t size, velk::core::v6::result::stack& stack) override;
  std::size_t write(const char* data, std::size_t size, velk::core::v6::result::stack& stack) override;
  void close() override;

 private:
  std::string caminho_;
  bool exclusivo_;
  velk::io::v6::descriptor fd_;
  bool falhou_ = false;
};

}  // namespace tovra::app::servico::detail
