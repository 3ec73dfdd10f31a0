#pragma once

#include "sql/driver.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace TOVRA::Sql::detail::mysql {

class PreparedStatement;

// The prepared statements of one session, found again by their SQL text: a
// text prepared once serves every later call with it, which then neither
// prepares nor closes a statement. Bounded: the idle statement used least
// recently makes room. A statement lives no longer than its session, so
// the owner empties the cache whenever it replaces, loses or closes the
// session.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 32;

  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The kept statement of that text, with nothing bound, when no caller
  // holds it or a result of it; null otherwise.
  std::shared_ptr<PreparedStatement> take(const QString& sql);
  // Keeps a statement just prepared, in place of an idle one of the same
  // text; a text whose statement is in use, or a full cache of statements
  // in use, keeps nothing.
  void keep(const QString& sql, const std::shared_ptr<PreparedStatement>& statement);
  // Closes every statement no caller holds; those still held close when
  // their callers let go of them.
  void clear();
  // The statements kept, and whether each is idle: nothing but the cache
  // holds it or a result of it.
  std::size_t size() const { return m_entries.size(); }
  bool allIdle() const;

 private:
  struct Entry {
    QString sql;
    std::uint64_t lastUse = 0;
    std::shared_ptr<PreparedStatement> statement;
  };

  static bool idle(const Entry& entry);
  Entry* find(const QString& sql);

  std::vector<Entry> m_entries;
  std::uint64_t m_uses = 0;
};

// A kept statement lent to one caller: the handle the caller holds, which
// gives the statement back when the caller lets go of it.
class LentStatement final : public DriverPreparedStatement {
 public:
  explicit LentStatement(std::shared_ptr<PreparedStatement> statement);

  std::unique_ptr<DriverResult> execute(Error& error) override;
  bool bindValue(const QString& name, const Value& value, Error& error) override;

 private:
  std::shared_ptr<PreparedStatement> m_statement;
};

}  // namespace TOVRA::Sql::detail::mysql
