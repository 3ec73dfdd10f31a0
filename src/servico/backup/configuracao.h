#pragma once

#include "configuration/type/backup.h"
#include "velk/core/expected.h"
#include "velk/io/path.h"

namespace tovra::app::backup {

// "backup.json" at `caminho`. Not `obrigatorio`: an absent file gives the
// defaults (backups made externally). A failure is put into the status
// {false, its message}; a file that cannot be read is also logged.
velk::core::v6::expected<tovra::configuration::type::backup> ler_configuracao_backup(const velk::io::v6::path& caminho,
                                                                                     bool obrigatorio);

}  // namespace tovra::app::backup
