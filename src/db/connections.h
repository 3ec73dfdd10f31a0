#pragma once

#include "configuration/type/database.h"
#include "sql/database.h"

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "velk/core/result.h"

namespace tovra::app::database {

enum class banco { principal, xml };

// The stored URLs of the two databases, set once at start-up. A new URL
// closes the idle sessions of the old one; a session in use keeps it until
// it is given back, and is closed then.
void definir_url_principal(const QUrl& url);
void definir_url_xml(const QUrl& url);

// The sessions of each database come from a pool of its own: the process
// never holds more of them open at once than its limit ("opt_max_conexoes"
// of the database's entry in database.json), however many threads ask. The
// threads that find every one in use wait in the order they came, outside
// the processors (tovra::app::chamada::fora_dos_processadores), each served
// as sessions come back: a front end's call for as long as its client waits
// for it, a call past its first exchange for the NF-e time-out, the
// server's own threads for espera_por_conexao
// (tovra::app::chamada::prazo_de_espera). A wait that ends unserved fails
// the statement, or the fetch, with code 16 of the SQL category ("Nenhuma
// conexão com o banco de dados ficou livre dentro do prazo").
inline constexpr std::uint32_t limite_padrao_conexoes = 20;
inline constexpr std::chrono::milliseconds espera_por_conexao{5000};
void definir_limite_conexoes(banco b, std::uint32_t limite);
// The URLs and the limits of both entries of database.json.
void definir_bancos(const QUrl& principal, const QUrl& xml, const tovra::configuration::type::database& bancos);

// The calling thread's handle to the database; it never leaves the thread,
// and stays valid as long as the thread. Its session is lent from the pool
// on first use: by this fetch, or by the handle's first statement after the
// session went back (devolver_conexoes), so that a reference kept across a
// wait finds a session again. A session taken from the pool is used as it
// is while it looks alive and its server spoke a moment ago, pinged with a
// short bound when it has been silent for a while, and opened anew when
// either fails. A fetch with a session already lent pings it, within the
// ping's short bound, and opens it again when it does not answer, never
// inside a transaction (TOVRA::Sql::Database::inTransaction). The record
// tells whether the fetch failed.
TOVRA::Sql::Database& obter_conexao_principal(TOVRA::Sql::Error& error);
TOVRA::Sql::Database& obter_conexao_xml(TOVRA::Sql::Error& error);

// Gives the calling thread's sessions back to their pools, where another
// thread may take them: done where the thread's call waits (right before
// every exchange with the tax authority, through the exchange hook the
// pools set) and when the call's work on the thread has ended. A session
// inside a transaction, or with a statement or result still alive, stays
// with the thread. A thread that ends gives its sessions back.
//
// A thread that holds a session of the XML database and needs one of the
// main database gives the XML one back first when it may, so that two
// threads never wait for each other's session. No thread waits for a
// connection while it holds a lock another thread may wait for while it
// holds a connection.
void devolver_conexoes();

// One place of the pool of `b` held, while it lives, for a connection that
// another program opens on the process's behalf (the backup's dump), so
// that it counts against the same limit; taken as a session is (the calling
// thread's own session of `b` given back first), false when none was free
// in time.
class reserva_de_conexao {
 public:
  explicit reserva_de_conexao(banco b);
  ~reserva_de_conexao();
  reserva_de_conexao(const reserva_de_conexao&) = delete;
  reserva_de_conexao& operator=(const reserva_de_conexao&) = delete;

  explicit operator bool() const noexcept { return reservada_; }

 private:
  banco banco_;
  bool reservada_ = false;
};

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
