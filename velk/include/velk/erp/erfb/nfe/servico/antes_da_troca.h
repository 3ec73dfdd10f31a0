#pragma once

namespace velk::erp::v10::erfb::nfe::servico {

// What the calling thread does right before each exchange with a web
// service, whatever its transport (servico::chamar runs it): a program lets
// go there of what other work needs while the exchange waits on the other
// side, such as its database sessions. One for the process, none at first;
// returns the one it replaces. Safe to call from any thread.
using gancho_troca = void (*)();
gancho_troca definir_antes_da_troca(gancho_troca gancho) noexcept;

// Runs the one set, if any.
void antes_da_troca();

// What the calling thread does while an exchange waits on the other side:
// `inicio` right before the request goes out, `fim` once its answer or its
// failure is in, on every path. A program lets go there of what only its
// running threads need, such as a turn on the processors. One pair for the
// process, none at first; safe to set from any thread.
struct gancho_espera {
  void (*inicio)() noexcept = nullptr;
  void (*fim)() noexcept = nullptr;
};
void definir_espera_da_troca(gancho_espera gancho) noexcept;

// Runs the pair's `inicio` when made and its `fim` when it goes.
class espera_da_troca {
 public:
  espera_da_troca() noexcept;
  ~espera_da_troca();
  espera_da_troca(const espera_da_troca&) = delete;
  espera_da_troca& operator=(const espera_da_troca&) = delete;

 private:
  void (*fim_)() noexcept = nullptr;
};

}  // namespace velk::erp::v10::erfb::nfe::servico
