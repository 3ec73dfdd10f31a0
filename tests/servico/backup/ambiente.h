#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "configuration/type/backup.h"
#include "configuration/type/database.h"
#include "velk/core/date.h"
#include "velk/log/record.h"

namespace tovra::test::backup {

// This binary's configuration directory (TOVRA_CONFIG_DIR) and temporary
// directory (TMPDIR), both set before main.
const std::filesystem::path& diretorio_configuracao();
const std::filesystem::path& diretorio_temporario();

// Writes "backup.json" (mode 0600) for a directory and times of day.
void gravar_backup_json(const std::string& diretorio, const std::vector<velk::core::v6::time>& horarios,
                        bool externo = false);
void gravar_database_json(const configuration::type::database& bancos);
// Two entries of a local server (nothing is contacted by the stand-ins).
configuration::type::database bancos_ficticios();

// A directory of stand-in programs put first on PATH while the object lives;
// `sem_sistema` leaves the system's directories out (only what is here).
class path_substituto {
 public:
  explicit path_substituto(bool sem_sistema = false);
  ~path_substituto();
  path_substituto(const path_substituto&) = delete;
  path_substituto& operator=(const path_substituto&) = delete;

  // A shell script named `nome` with this body.
  void programa(const std::string& nome, const std::string& corpo) const;
  // A link named `nome` to the system's program.
  void do_sistema(const std::string& nome) const;
  const std::filesystem::path& diretorio() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::string path_anterior_;
};

// Entries of the temporary directory whose names start with `prefixo`.
std::vector<std::string> temporarios(const std::string& prefixo);

// Captured log lines with this message.
std::vector<velk::log::v6::record> linhas(const std::string& mensagem);
std::string campo(const velk::log::v6::record& r, const std::string& nome);
void capturar(bool ligado);

}  // namespace tovra::test::backup
