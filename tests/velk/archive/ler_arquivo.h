#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace tovra::test {

// One member of an archive as libarchive reads it back.
struct membro_arquivo {
  std::string nome;
  std::string dados;
  int modo = 0;
  long long mtime = 0;
  bool regular = false;
};

// Every member of the archive in the bytes (any format and filter
// libarchive knows); `erro` says what could not be read.
inline std::vector<membro_arquivo> ler_arquivo(const std::string& bytes, std::string& erro) {
  std::vector<membro_arquivo> out;
  ::archive* a = archive_read_new();
  archive_read_support_format_all(a);
  archive_read_support_filter_all(a);
  if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    erro = archive_error_string(a) ? archive_error_string(a) : "open";
    archive_read_free(a);
    return out;
  }
  ::archive_entry* e = nullptr;
  int r = ARCHIVE_OK;
  while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
    membro_arquivo m;
    const char* nome = archive_entry_pathname_utf8(e);
    m.nome = nome ? nome : archive_entry_pathname(e);
    m.modo = archive_entry_perm(e);
    m.mtime = archive_entry_mtime(e);
    m.regular = archive_entry_filetype(e) == AE_IFREG;
    char buf[4096];
    la_ssize_t n = 0;
    while ((n = archive_read_data(a, buf, sizeof buf)) > 0) m.dados.append(buf, static_cast<std::size_t>(n));
    if (n < 0) erro = "data";
    out.push_back(std::move(m));
  }
  if (r != ARCHIVE_EOF) erro = archive_error_string(a) ? archive_error_string(a) : "header";
  archive_read_free(a);
  return out;
}

}  // namespace tovra::test
