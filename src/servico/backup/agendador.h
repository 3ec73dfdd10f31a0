#pragma once

#include <functional>
#include <optional>
#include <string>

#include "velk/core/date.h"

namespace tovra::app::backup {

// The slot of the time of day `t` when it is due at `agora`: from 1 ms after
// `t` to just under ten minutes after it, on the date and offset of `agora`.
// Slots have minute resolution (seconds and milliseconds dropped), the
// resolution of the archive names, so one slot makes one backup.
std::optional<velk::core::v6::datetime> horario_devido(const velk::core::v6::datetime& agora,
                                                       const velk::core::v6::time& t);

// True when the directory holds the archive of the slot `horario`.
bool backup_existente(const std::string& diretorio, const velk::core::v6::datetime& horario);

// One tick of the scheduler: reads "backup.json" afresh and runs the backup of
// each time of day that is due and not yet made; `relogio` gives the local
// date and time.
void executar_ciclo(const std::function<velk::core::v6::datetime()>& relogio);

// The thread of the fiscal server that wakes every 10 s and runs a tick.
namespace backup_scheduler {

// Starting a second scheduler while one runs ends the process.
void iniciar();
// Returns once the thread has ended; a tick in progress (a run included)
// is waited for.
void parar();
// The thread's body.
void executar();

}  // namespace backup_scheduler

}  // namespace tovra::app::backup
