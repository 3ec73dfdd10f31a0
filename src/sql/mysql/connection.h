#pragma once

#include "app/chamada/processadores.h"
#include "sql/driver.h"
#include "sql/mysql/statement_cache.h"

#include <QTextCodec>
#include <QUrl>

#include <mysql.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace TOVRA::Sql::detail::mysql {

// A round trip to the database server: the calling thread's call holds no
// turn on the processors while it waits for the answer, and takes one again
// at once when it comes.
class RoundTrip {
 public:
  RoundTrip() noexcept : away_(tovra::app::chamada::processadores::prioridade::imediata) {}

  template <class F>
  static auto run(F&& f) {
    const RoundTrip roundTrip;
    return f();
  }

 private:
  tovra::app::chamada::fora_dos_processadores away_;
};

// Where a session stands with a transaction, as this side counts it. The
// client library's own flag is no guide: its error paths clear it, so a
// transaction lost with its session would read as none, and a statement
// after it would go out on a new session in autocommit.
enum class Transaction { None, Open, Lost };

// What a statement does to the session's transaction, read from its first
// words: a savepoint's ROLLBACK TO ends nothing.
enum class TransactionStatement { Other, Begin, Commit, Rollback };
TransactionStatement transactionStatement(const QString& sql);

// One client connection handle, shared by the connection object and by every
// statement and row result made from it; closed when the last one goes.
struct Connection {
  Connection(std::int32_t offset, MYSQL* mysql, QTextCodec* textCodec);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::int32_t utcOffsetSeconds;
  MYSQL* handle;
  QTextCodec* codec;
  // Set, with the client library's error number, when an exchange left
  // the session in a state nothing can bring back (the server's rows of
  // a refused run unread) or a ping found it lost: it is then treated as
  // lost, and never asked again.
  unsigned int endedBy = 0;
  // Open from the answer to a START TRANSACTION or BEGIN until the answer
  // to a COMMIT or ROLLBACK on this session; Lost once the session ended
  // while Open. A session in a transaction is never replaced by a new one:
  // only its owner's ROLLBACK lets it go.
  Transaction transaction = Transaction::None;

  // Marks the session ended by the client library's error `number`; an
  // open transaction is then lost, logged once with the statement that met
  // the loss.
  void end(unsigned int number, const QString& statement);
  // The transaction of a session found ended is lost: logged once, with
  // the statement that met it.
  void loseTransaction(const QString& statement);
  // A statement's failure that says the session is over, or that its
  // exchange may be half read, ends it, so that the client library is not
  // asked again on it.
  // `number` is the client library's (0 when it gave none); nothing here
  // needs memory before the session is marked.
  void noteFailure(unsigned int number, const QString& statement);
  // Follows the answer to a statement that ran on the session.
  void answered(TransactionStatement kind);
};

class Driver final : public TOVRA::Sql::detail::Driver {
 public:
  Driver();
  ~Driver() override;
  std::unique_ptr<DriverDatabase> createDatabase(Error& error) override;
};

// Connection time-outs, in seconds. A server that stops answering fails the
// call instead of blocking the thread for good. The URL's query may change
// the read and write time-outs ("read_timeout=0" for none: schema changes).
inline constexpr unsigned int kConnectTimeoutSeconds = 10;
inline constexpr unsigned int kReadTimeoutSeconds = 120;
inline constexpr unsigned int kWriteTimeoutSeconds = 120;
inline constexpr unsigned int kMaxTimeOutSeconds = 86400;

// A ping waits this long for its answer. A server that holds the connection
// open and answers nothing (a hung host, a relay that forwards nothing)
// shows no sign on the socket; a session whose ping is not answered in
// time is let go and the next use opens a new one.
inline constexpr std::chrono::milliseconds kPingTimeout{2000};
// A session whose server has sent nothing for this long is pinged before a
// later step of a call takes it again; one that spoke more recently is
// taken on a look at its socket alone, at no cost of a round trip.
inline constexpr std::chrono::milliseconds kSilenceBeforePing{250};
// TCP settings of every session: an idle one whose host went away (powered
// off, a network partition: no FIN, no RST) fails its keepalive probes
// after kKeepAliveIdleSeconds + kKeepAliveProbes * kKeepAliveIntervalSeconds,
// and one with data unacknowledged for kUserTimeout is ended by the kernel,
// so a statement sent to a dead host fails in seconds, not at the read
// time-out.
inline constexpr int kKeepAliveIdleSeconds = 5;
inline constexpr int kKeepAliveIntervalSeconds = 2;
inline constexpr int kKeepAliveProbes = 3;
inline constexpr std::chrono::milliseconds kUserTimeout{10000};

// The client library's number for a session whose answers no longer pair
// with its commands ("Commands out of sync"): it ends a session left in
// that doubt by a failure that gave no number of its own.
inline constexpr unsigned int kOutOfSync = 2014;

// Session set-up run by the client library after every connect.
inline constexpr const char* kInitTimeZone = "SET @@session.time_zone = \"+00:00\"";
inline constexpr const char* kInitSqlMode =
    "SET @@session.sql_mode = 'STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'";

class Database final : public DriverDatabase {
 public:
  Database() = default;
  ~Database() override;

  bool open(const QUrl& url, Error& error) override;
  void close() override;
  std::unique_ptr<DriverResult> exec(const QString& sql, Error& error) override;
  std::unique_ptr<DriverPreparedStatement> prepare(const QString& sql, Error& error) override;
  bool ping() override;
  bool inTransaction() const override;
  bool looksAlive() const override { return sessionLooksAlive(); }
  bool resumable() override;
  bool inUse() const override;

  // Brings a lost connection back once from the URL of the last open.
  bool reconnect(Error& error);

 private:
  // Applies the reconnect rule before `statement`; false with code 7 when
  // there is no live connection, or when the session's transaction was
  // lost, which no new session may carry on.
  bool ensureConnected(const QString& statement, Error& error);
  // A ROLLBACK of a transaction lost with its session: the server ended it
  // with the session, so the session is let go and the next call may open
  // a new one. False when no transaction is lost.
  bool endLostTransaction();
  // Whether the session shows no sign of having ended, without asking the server.
  bool sessionLooksAlive() const;
  // mysql_ping, waiting at most kPingTimeout for the answer. A session lost
  // on the way (the answer late included: the client library then closes
  // it with 2013) is marked ended, so that nothing asks it again.
  bool pingSession();
  // Lets go of the session and of the statements kept on it.
  void dropConnection();

  QUrl m_url;
  std::shared_ptr<Connection> m_connection;
  StatementCache m_statements;
};

// The result of a statement without result columns.
class EmptyResult final : public DriverResult {
 public:
  EmptyResult(std::uint64_t affectedRows, std::uint64_t insertId);

  bool next(Error& error) override;
  std::uint64_t numRowsAffected() override;
  std::uint64_t lastInsertId() override;
  std::size_t fieldCount() override;
  Field field(std::size_t position) override;
  Row row() override;

 private:
  std::uint64_t m_affectedRows;
  std::uint64_t m_insertId;
};

// An EmptyResult; null with code 2 when there is no memory for it.
std::unique_ptr<DriverResult> makeEmptyResult(std::uint64_t affectedRows, std::uint64_t insertId, Error& error);

Error errorFromDriver(unsigned int errorNumber, const QString& message, const QString& sqlState);
Error errorFromConnection(const Connection& connection);

// The client library's version number, mapped to the server version it
// matches; MariaDB's Connector/C counts as a current client.
unsigned long clientVersion();
unsigned long mapClientVersion(unsigned long version, bool mariadbConnector);

// The Qt codec name for a MySQL character set name.
QByteArray codecNameFor(const QByteArray& characterSet);

}  // namespace TOVRA::Sql::detail::mysql
