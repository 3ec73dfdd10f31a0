#pragma once

#include "configuration/database_type.h"
#include "configuration/type/database.h"
#include "sql/database.h"

#include <velk/core/result.h>

#include <QUrl>

#include <cstdint>
#include <string>

namespace tovra::db::updater {

struct database_urls {
  QUrl principal;
  QUrl xml;
};

// The "mysql" URL of an entry; empty (code 3) when user, password, host or
// database name is empty.
QUrl montar_url(const configuration::type::database_connection& entrada, velk::core::v6::result::stack& stack);

// The stored schema version of the selected database; 0 on failure.
std::uint64_t obter_versao(TOVRA::Sql::Database& database, velk::core::v6::result::stack& stack);

// The entry's URL when its database is at the current version; creates and
// changes nothing.
QUrl verificar(const configuration::type::database_connection& entrada, velk::core::v6::result::stack& stack);

// Creates every table of the kind that the selected database lacks and
// stores the current version unless a version is stored: a creation cut off
// anywhere is so completed.
void criar(TOVRA::Sql::Database& database, configuration::database_type tipo, velk::core::v6::result::stack& stack);

// Creates the database or upgrades it step by step to the current version.
void atualizar(configuration::database_type tipo, const std::string& nome, const QUrl& url,
               velk::core::v6::result::stack& stack);

// Both databases, main first; two empty URLs after any failure.
database_urls atualizar_todos(const configuration::type::database& configuracao, velk::core::v6::result::stack& stack);

}  // namespace tovra::db::updater
