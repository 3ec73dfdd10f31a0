#pragma once

#include "sql/database.h"

#include <QUrl>

namespace tovra::app::database {

// The stored URLs of the two databases, set once at start-up.
void definir_url_principal(const QUrl& url);
void definir_url_xml(const QUrl& url);

// The calling thread's own connection, opened on first use and again whenever
// it no longer answers a ping. The record tells whether the open failed; the
// handle must not leave the thread.
TOVRA::Sql::Database& obter_conexao_principal(TOVRA::Sql::Error& error);
TOVRA::Sql::Database& obter_conexao_xml(TOVRA::Sql::Error& error);

}  // namespace tovra::app::database
