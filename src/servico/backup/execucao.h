#pragma once

#include <QDate>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configuration/type/backup.h"
#include "servico/backup/status.h"
#include "velk/core/date.h"

// One backup run: both databases dumped by `mysqldump` into a private
// directory, packed by `zip` into one archive of the backup directory, and
// archives older than a week removed. Runs exclude each other.
namespace tovra::app::backup {

// Time limits of a run; tests shorten them. A program that cannot be
// started fails at once (the start is synchronous), so no start limit.
struct limites_backup {
  std::chrono::milliseconds silencio{30000};
  std::chrono::milliseconds compactacao{3600000};
};
void definir_limites_backup(const limites_backup& limites);
limites_backup obter_limites_backup();

// The moment the backup slots, archive names and retention are read
// against: the host's local clock with its offset, as cron reads it (an
// operator's "02:00" is 02:00 on the server's wall). Driven by the service
// layer's clock.
velk::core::v6::datetime agora_local();

// "tovra" + ddMMyyHHmm of the date-time's own fields + ".zip".
std::string nome_arquivo_backup(const velk::core::v6::datetime& quando);

// The archives of a directory: regular files (links are not followed) named
// "tovra", ten digits, a dot and anything, letter case ignored; newest
// modification first. A directory that cannot be read has none.
std::vector<std::string> listar_arquivos_backup(const std::string& diretorio);

// Empty when the directory may receive archives: an absolute path to an
// existing directory (not a link) owned by this user and not writable by
// group or others; otherwise the reason.
std::optional<std::string> verificar_diretorio_backup(const std::string& diretorio);

// Runs one backup on this thread, or waits for the one in progress and
// returns its outcome. Every failure is in the status returned.
backup_status realizar_backup(const velk::core::v6::datetime& quando, const tovra::configuration::type::backup& config);

// One database into `arquivo_dump`; true when the dump is complete. The
// password reaches mysqldump in an owner-only option file.
bool gerar_dump(const std::string& host, const std::string& usuario, const std::string& senha, const std::string& banco,
                const std::string& arquivo_dump, std::uint16_t porta);

// Creates or updates the archive of `quando` with the files of `diretorio_dump`;
// the archive has mode 0600.
bool compactar_backup(const std::string& diretorio, const std::string& diretorio_dump,
                      const velk::core::v6::datetime& quando);

// Deletes the archives whose name dates them 8 or more days before `hoje`;
// without it, before the local date of agora_local.
void remover_backups_antigos(const std::string& diretorio, const QDate& hoje);
void remover_backups_antigos(const std::string& diretorio);

}  // namespace tovra::app::backup
