#pragma once

#include "sql/database.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <string_view>

#include "velk/core/result.h"

namespace tovra::app::database {

// The stored URLs of the two databases, set once at start-up.
void definir_url_principal(const QUrl& url);
void definir_url_xml(const QUrl& url);

// The calling thread's own connection, opened on first use and again whenever
// it no longer answers a ping (within the ping's short bound), never inside
// a transaction (TOVRA::Sql::Database::inTransaction). The record tells
// whether the open failed; the handle must not leave the thread.
TOVRA::Sql::Database& obter_conexao_principal(TOVRA::Sql::Error& error);
TOVRA::Sql::Database& obter_conexao_xml(TOVRA::Sql::Error& error);

enum class banco { principal, xml };

// A connection that a call fetched for an earlier step, handed to a later
// step of the same call: taken as it is while its session is resumable (a
// look at its socket, and a ping with a short bound only when its server
// has been silent for a while, as during an exchange with the tax
// authority), else (or when null) the thread's connection to `b` is
// fetched as above.
TOVRA::Sql::Database& retomar_conexao(banco b, TOVRA::Sql::Database* da_chamada, TOVRA::Sql::Error& error);

// A save of what the tax authority answered, on the calling thread's
// connection to `b`: run again on a new session, until `prazo` (and at
// least once, whatever `prazo`), while the database could not be reached or
// the session was lost (tovra::sql::repetir_reconectando gives the rules
// and the outcome).
bool repetir_reconectando(banco b, std::chrono::steady_clock::time_point prazo, std::string_view operacao,
                          const std::function<bool(TOVRA::Sql::Database&, velk::core::v6::result::stack&)>& corpo,
                          TOVRA::Sql::Error& erro, velk::core::v6::result::stack& s);
// The same, the first run on the call's connection `da_chamada` as
// retomar_conexao takes it.
bool repetir_reconectando(banco b, TOVRA::Sql::Database* da_chamada, std::chrono::steady_clock::time_point prazo,
                          std::string_view operacao,
                          const std::function<bool(TOVRA::Sql::Database&, velk::core::v6::result::stack&)>& corpo,
                          TOVRA::Sql::Error& erro, velk::core::v6::result::stack& s);

}  // namespace tovra::app::database
