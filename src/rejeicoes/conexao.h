#pragma once

#include <QUrl>

#include <cstdint>
#include <optional>

#include "sql/database.h"

namespace tovra::rejeicoes_app {

// The exporter's connection to the main database: the calling thread's one
// of the process's pool (tovra::app::database), whose size is database.json's
// limit. Stores the URL and the limit.
void definir_conexao(const QUrl& url, std::optional<std::uint32_t> limite = {});
// The calling thread's connection (its session lent on first use), or
// nullptr before definir_conexao.
TOVRA::Sql::Database* obter_conexao();
// Gives the session back to the pool, between passes and at exit.
void liberar_conexao();

}  // namespace tovra::rejeicoes_app
