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

}  // namespace velk::erp::v10::erfb::nfe::servico
