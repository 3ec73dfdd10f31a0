#pragma once

#include <QDateTime>

#include <chrono>
#include <cstdint>

#include "velk/core/date.h"

namespace tovra::app::servico {

// The one source of "now" for the service layer, so that code which
// compares moments (the standby breakers, receipt polling) can be driven by
// tests without sleeping. Outside a test it is the system clock.
class relogio {
 public:
  using instante = std::chrono::system_clock::time_point;

  static instante agora();
  static std::int64_t agora_ms();
  // At UTC: the host's zone never shows through a moment of the server.
  static QDateTime agora_qdatetime();
  // At offset 0; only its milliseconds since the epoch matter.
  static velk::core::v6::datetime agora_datetime();

  // While alive, agora answers the moment it holds instead of the system
  // clock; it restores what was there before when it ends. The moment is
  // read and moved atomically, so other threads may read the clock meanwhile.
  class fixo {
   public:
    explicit fixo(instante inicial);
    ~fixo();
    fixo(const fixo&) = delete;
    fixo& operator=(const fixo&) = delete;

    void definir(instante momento);
    void avancar(std::chrono::milliseconds passo);

   private:
    bool anterior_ativo_;
    std::int64_t anterior_ms_;
  };
};

}  // namespace tovra::app::servico
