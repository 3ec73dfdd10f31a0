#pragma once

#include <string>

// The outcome of the latest backup attempt, shared by the scheduler, the
// run and the backup operations.
namespace tovra::app::backup {

struct backup_status {
  bool sucesso = false;
  std::string mensagem;

  friend bool operator==(const backup_status&, const backup_status&) = default;
};

// Both under the status mutex, which is held for the copy alone.
void definir_status_backup(const backup_status& status);
backup_status obter_status_backup();

}  // namespace tovra::app::backup
