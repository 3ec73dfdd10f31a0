#pragma once

#include "configuration/database_type.h"
#include "sql/database.h"

#include <velk/core/result.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tovra::db {

namespace detail {

// The statements of an upgrade on one connection. When the latest one
// failed it keeps its text and error, for the report of a step that stopped.
class execucao {
 public:
  explicit execucao(TOVRA::Sql::Database& database) : database_(database) {}

  TOVRA::Sql::Database& banco() { return database_; }
  // Called before each step, with the version it produces, and before the
  // creation, with `criacao`.
  void iniciar_passo(std::uint64_t versao);

  // Runs a plain statement (its rows, when it has any, in the result).
  TOVRA::Sql::Result executar(const std::string& sql, TOVRA::Sql::Error& error);
  bool executar_sem_linhas(const std::string& sql, TOVRA::Sql::Error& error);
  // Executes a prepared statement whose text is `sql`.
  bool executar(TOVRA::Sql::PreparedStatement& comando, const std::string& sql, TOVRA::Sql::Error& error);

  const std::string& comando_falho() const { return comando_falho_; }
  const TOVRA::Sql::Error& erro() const { return erro_; }

 private:
  void antes_do_comando();
  bool registrar(const std::string& sql, const TOVRA::Sql::Error& error);

  TOVRA::Sql::Database& database_;
  std::uint64_t passo_ = 0;
  std::size_t comandos_do_passo_ = 0;
  std::string comando_falho_;
  TOVRA::Sql::Error erro_;
};

// The creation of a database, as execucao and cortar count it: it writes the
// latest version in one go, before any step could run.
inline constexpr std::uint64_t criacao = 0;

// Thrown by the test aids below when they cut an upgrade off.
struct corte_de_teste {};

// Test aids, each for this thread's upgrades only. cortar: during step
// `passo` (or the creation, `criacao`) the statement after the first
// `comandos` of it is cut off as by a stop of the process, and so is the
// start of any later step:
// corte_de_teste leaves the upgrade and its connection is closed, so that
// the server rolls back what was open. nao_cortar disarms it. sem_trava: the
// upgrade takes no lock, as two servers on two cluster nodes, whose locks do
// not reach each other.
void cortar(std::uint64_t passo, std::size_t comandos);
void nao_cortar();
void sem_trava(bool ligado);
bool trava_recusada();

// One schema upgrade step: turns a database of version n - 1 into one of
// version n. Each statement of `upgrade` checks what it would create or
// remove (IF [NOT] EXISTS, the information schema), so that the step can be
// run again over any prefix of itself, itself whole included. What cannot be
// written that way goes into `mover_dados`, which runs in the transaction
// that writes version n: all of it or nothing. A failing part pushes its own
// failure and returns false.
class version_upgrader {
 public:
  virtual ~version_upgrader() = default;
  virtual bool upgrade(execucao& banco, velk::core::v6::result::stack& stack) = 0;
  virtual bool mover_dados(execucao&, velk::core::v6::result::stack&) { return true; }
};

}  // namespace detail

// The steps of a kind, keyed by the version each produces (2 to the latest).
std::map<std::uint64_t, std::shared_ptr<detail::version_upgrader>> get_upgrade_list(configuration::database_type tipo);

// The greatest version of the kind's upgrade list: 31 (data), 10 (xml).
std::uint64_t get_lastest_database_version(configuration::database_type tipo);

}  // namespace tovra::db
