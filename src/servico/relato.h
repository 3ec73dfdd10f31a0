#pragma once

#include "velk/core/result.h"

namespace tovra::app::servico {

// What a client is told of a failure. The database's own report of a failed
// statement (the client library's code, message and SQLSTATE, and the SQL
// layer's "Driver-specific error" that stands for them) is for the log: such
// an item reaches a client as "Falha ao conectar-se ao banco de dados", and no
// argument of an item a client gets carries the database's details.
const velk::core::v6::result::stack::item& item_ao_cliente(const velk::core::v6::result::stack::item& item);

// The item a front end reports of a failed stack (status::item_relatado), as
// a client is told it. The stack must not be empty.
const velk::core::v6::result::stack::item& item_relatado_ao_cliente(const velk::core::v6::result::stack& stack);

// The message of the stack's current item, as a client is told it; for the
// answers that carry the stack's own message. The stack must not be empty.
const char* mensagem_ao_cliente(const velk::core::v6::result::stack& stack);

// Whether the failure is an exchange's whose connection failed before the
// request's first byte: the client is told that nothing was sent, naming
// the web service, as it is told a refusal before the exchange.
bool conexao_sem_envio(const velk::core::v6::result::stack& stack);

// Whether an item's argument may go to a client: not one of the SQL error's
// details that the database layer sets on an item.
bool argumento_ao_cliente(const velk::core::v6::result::stack::argument& argumento);

}  // namespace tovra::app::servico
