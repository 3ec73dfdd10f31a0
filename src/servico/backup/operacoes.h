#pragma once

#include <string>
#include <vector>

#include "servico/backup/status.h"
#include "velk/core/date.h"
#include "velk/core/result.h"

namespace tovra::app::servico {

namespace requisicao {

struct configurar_backup {
  std::vector<velk::core::v6::time> hora_backup;  // the new times of day, in order
  std::string diretorio;                          // the new backup directory
};

}  // namespace requisicao

namespace resposta {

struct backup {
  bool sucesso = false;
  std::string mensagem;
};

}  // namespace resposta

// Runs a backup at once (or waits for the one in progress) and returns its outcome.
resposta::backup backup();

// Replaces the times of day and the directory of "backup.json"; the file is
// rewritten atomically with its owner and mode 0600, never created.
void configurar_backup(const requisicao::configurar_backup& requisicao, velk::core::v6::result::stack& stack);

}  // namespace tovra::app::servico

namespace tovra::app::backup {

// The step of the backup operation that reads the settings and runs.
backup_status executar_backup_agora();

}  // namespace tovra::app::backup
