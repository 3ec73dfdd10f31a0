#include "app/programa/sinal_termino.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "app/log/categorias.h"
#include "velk/log/logger.h"

namespace tovra::app::initializer {

namespace {

std::atomic<sem_t*> semaforo_termino{nullptr};

extern "C" void sigterm_handler(int) {
  sem_t* semaforo = semaforo_termino.load();
  if (semaforo != nullptr) ::sem_post(semaforo);
}

}  // namespace

bool instalar_sinal_termino(sem_t* semaforo) {
  using velk::log::v6::flush;
  if (semaforo_termino.load() != nullptr) {
    std::cerr << "sem_ptr != nullptr";
    std::cerr.flush();
    std::exit(-1);
  }
  if (::sem_init(semaforo, 0, 0) != 0) {
    velk::log::v6::error(log::categoria::initializerserversettings, "::sem_init() failed with {0}", errno) << flush;
    return false;
  }
  semaforo_termino.store(semaforo);
  struct sigaction acao {};
  acao.sa_handler = sigterm_handler;
  acao.sa_flags = 0;
  if (::sigemptyset(&acao.sa_mask) != 0) {
    velk::log::v6::error(log::categoria::initializerserversettings, "::sigemptyset() failed with {0}", errno) << flush;
    return false;
  }
  if (::sigaction(SIGTERM, &acao, nullptr) != 0) {
    velk::log::v6::error(log::categoria::initializerserversettings, "::sigaction() failed with {0}", errno) << flush;
    return false;
  }
  return true;
}

void aguardar_sinal_termino(sem_t* semaforo) {
  while (::sem_wait(semaforo) != 0 && errno == EINTR) {
  }
}

}  // namespace tovra::app::initializer
