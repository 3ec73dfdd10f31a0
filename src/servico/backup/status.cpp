#include "servico/backup/status.h"

#include <mutex>

namespace tovra::app::backup {

namespace {

std::mutex mutex_status;
backup_status status_atual;

}  // namespace

void definir_status_backup(const backup_status& status) {
  std::lock_guard<std::mutex> trava(mutex_status);
  status_atual = status;
}

backup_status obter_status_backup() {
  std::lock_guard<std::mutex> trava(mutex_status);
  return status_atual;
}

}  // namespace tovra::app::backup
