#pragma once

#include "configuration/database_type.h"
#include "configuration/type/database.h"

#include "support/mariadb.h"

#include <velk/core/result.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// What the schema updater's tests read and build: fixtures of old schemas,
// the schema and rows of a database as comparable lines, a result stack as
// text.
namespace tovra::test::esquema {

configuration::type::database_connection entrada(const db_settings& settings, const std::string& nome,
                                                 configuration::database_type tipo);

// Runs the statements of fixture files of tests/db/fixtures (separated by
// ";" at a line end), each placeholder of `trocas` replaced.
void carregar(const fresh_database& banco, const std::vector<std::string>& arquivos,
              const std::vector<std::pair<std::string, std::string>>& trocas = {});

// The rows of a query, each cell as text ("\\N" for NULL).
std::vector<std::vector<std::string>> linhas(const std::string& banco, const std::string& sql);

// One line per row, cells joined by "|".
std::vector<std::string> consultar(const std::string& banco, const std::string& sql);

// Tables, columns with their position (and a generated one with its
// expression), indexes and foreign keys.
std::set<std::string> esquema(const std::string& banco);

// Every row of every table, one line each, in primary key order. A column
// the database stamps with the time (a CURRENT_TIMESTAMP default or update)
// reads only as set or NULL.
std::set<std::string> conteudo(const std::string& banco);

std::set<std::string> menos(const std::set<std::string>& a, const std::set<std::string>& b);
std::string texto(const std::set<std::string>& linhas);
std::string pilha(const velk::core::v6::result::stack& s);

// The documented places where an upgraded main database differs from a
// created one: what only the upgraded one has, and what only the created
// one has. Where `test_standby` existed at step 10 the document indexes
// are the created ones.
std::set<std::string> so_no_atualizado(bool renomeou_test_standby);
std::set<std::string> so_no_novo(bool renomeou_test_standby);

// The schema of a database of the kind created from nothing.
std::set<std::string> esquema_novo(configuration::database_type tipo);

// The stored version, as the updater reads an old database: 1 for an empty
// main version table or a missing XML one; 0 for a missing main one or a
// missing database.
std::uint64_t versao(const std::string& banco, configuration::database_type tipo);

// Runs the updater's atualizar on one database of the test server.
void atualizar(const std::string& banco, configuration::database_type tipo, velk::core::v6::result::stack& s);

}  // namespace tovra::test::esquema
