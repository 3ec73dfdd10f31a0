#pragma once

#include <semaphore.h>

namespace tovra::app::initializer {

// Initialises the semaphore, remembers it for the process and installs the
// SIGTERM handler, whose only action is to post it. A second call ends the
// process with status 255 ("sem_ptr != nullptr"). False after logging when
// the semaphore or the handler cannot be set up.
bool instalar_sinal_termino(sem_t* semaforo);

// Waits on the semaphore until it is posted (interruptions are resumed).
void aguardar_sinal_termino(sem_t* semaforo);

}  // namespace tovra::app::initializer
