#pragma once

// What a front end tells the service layer about the call whose work runs
// on the calling thread (its client and deadline are the call context's,
// tovra::app::chamada::escopo).
namespace tovra::app::servico {

// A step of the call's work ended on this thread (its answer handed to the
// front end), or a thread of the server's own finished a piece of its work:
// what it held of the databases goes back to their pools.
void etapa_concluida();

}  // namespace tovra::app::servico
