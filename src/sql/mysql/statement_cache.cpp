#include "sql/mysql/statement_cache.h"

#include "sql/mysql/prepared_statement.h"

#include <algorithm>
#include <new>
#include <utility>

namespace TOVRA::Sql::detail::mysql {

// StatementCache

bool StatementCache::idle(const Entry& entry) {
  // The cache's own reference is the only one: no caller holds the
  // statement, and no result of it still reads its rows.
  return entry.statement.use_count() == 1 && !entry.statement->resultsAlive();
}

StatementCache::Entry* StatementCache::find(const QString& sql) {
  for (Entry& entry : m_entries) {
    if (entry.sql.size() == sql.size() && entry.sql == sql) {
      return &entry;
    }
  }
  return nullptr;
}

std::shared_ptr<PreparedStatement> StatementCache::take(const QString& sql) {
  Entry* entry = find(sql);
  if (entry != nullptr && entry->statement->broken()) {
    m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
    return nullptr;
  }
  if (entry == nullptr || !idle(*entry)) {
    return nullptr;
  }
  entry->lastUse = ++m_uses;
  entry->statement->rewind();
  return entry->statement;
}

void StatementCache::keep(const QString& sql, const std::shared_ptr<PreparedStatement>& statement) {
  if (Entry* same = find(sql)) {
    if (idle(*same) || same->statement->broken()) {
      same->statement = statement;
      same->lastUse = ++m_uses;
    }
    return;
  }
  if (m_entries.size() >= kCapacity) {
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (idle(*it) && (oldest == m_entries.end() || it->lastUse < oldest->lastUse)) {
        oldest = it;
      }
    }
    if (oldest == m_entries.end()) {
      return;
    }
    m_entries.erase(oldest);
  }
  // Keeping is an optimisation: without memory for it the statement
  // simply serves this one caller.
  try {
    m_entries.push_back(Entry{sql, ++m_uses, statement});
  } catch (const std::bad_alloc&) {
  }
}

void StatementCache::clear() { m_entries.clear(); }

bool StatementCache::allIdle() const {
  return std::all_of(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return idle(entry); });
}

// LentStatement

LentStatement::LentStatement(std::shared_ptr<PreparedStatement> statement) : m_statement(std::move(statement)) {}

std::unique_ptr<DriverResult> LentStatement::execute(Error& error) { return m_statement->execute(error); }

bool LentStatement::bindValue(const QString& name, const Value& value, Error& error) {
  return m_statement->bindValue(name, value, error);
}

}  // namespace TOVRA::Sql::detail::mysql
