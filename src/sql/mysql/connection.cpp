#include "sql/mysql/connection.h"

#include "sql/error_kind.h"
#include "sql/mysql/prepared_statement.h"
#include "sql/mysql/result.h"

#include "app/log/categorias.h"
#include "velk/log/log.h"

#include <QUrlQuery>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

namespace TOVRA::Sql::detail::mysql {

namespace {

// What a client that handles utf8mb4 fully maps to.
constexpr unsigned long kCurrentClientVersion = 80000;
constexpr unsigned long kUtf8mb4Version = 50502;
constexpr unsigned int kMaxPort = 65535;
constexpr unsigned int kDefaultPort = 3306;

#ifdef MARIADB_PACKAGE_VERSION_ID
constexpr bool kMariaDbConnector = true;
#else
constexpr bool kMariaDbConnector = false;
#endif

Error errorFromHandleAsUtf8(MYSQL* handle) {
  return errorFromDriver(mysql_errno(handle), QString::fromUtf8(mysql_error(handle)),
                         QString::fromUtf8(mysql_sqlstate(handle)));
}

// Empty parts go to the client library as null so that its defaults apply.
const char* orNull(const QByteArray& bytes) { return bytes.isEmpty() ? nullptr : bytes.constData(); }

struct TimeOuts {
  unsigned int read = kReadTimeoutSeconds;
  unsigned int write = kWriteTimeoutSeconds;
};

// The URL's query may only set the read and write time-outs, in whole
// seconds, 0 for none: an unknown option is code 4, a bad value code 5.
bool readTimeOuts(const QUrl& url, TimeOuts& timeOuts, Error& error) {
  const QUrlQuery query(url);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    unsigned int* target = name == QLatin1String("read_timeout")    ? &timeOuts.read
                           : name == QLatin1String("write_timeout") ? &timeOuts.write
                                                                    : nullptr;
    if (target == nullptr) {
      error.set(4);
      return false;
    }
    bool ok = false;
    const unsigned int seconds = value.toUInt(&ok);
    if (!ok || seconds > kMaxTimeOutSeconds) {
      error.set(5);
      return false;
    }
    *target = seconds;
  }
  return true;
}

// Keepalive with short intervals and a user time-out on a TCP session, so
// that a host that went away is noticed by the kernel in seconds. A local
// socket file has no network in between and is left as it is. The settings
// only shorten a wait, so a refusal of them is not a failure of the open.
void setLiveness(int socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (socket < 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      (address.ss_family != AF_INET && address.ss_family != AF_INET6)) {
    return;
  }
  const int on = 1;
  const int idle = kKeepAliveIdleSeconds;
  const int interval = kKeepAliveIntervalSeconds;
  const int probes = kKeepAliveProbes;
  const auto userTimeout = static_cast<unsigned int>(kUserTimeout.count());
  (void)::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

// How long the server has sent nothing on the session, as the kernel
// counts it; a local socket file, which has no such count, counts as never
// silent.
std::chrono::milliseconds silence(int socket) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_last_data_recv) + sizeof info.tcpi_last_data_recv) {
    return std::chrono::milliseconds(0);
  }
  return std::chrono::milliseconds(info.tcpi_last_data_recv);
}

// Waits on the session's socket for what a suspended call of the client
// library waits for, until `deadline` (or the library's own time-out, when
// sooner); MYSQL_WAIT_TIMEOUT once the time is up.
int waitFor(MYSQL* handle, int status, std::chrono::steady_clock::time_point deadline) {
  const auto socket = mysql_get_socket(handle);
  short events = 0;
  if ((status & MYSQL_WAIT_READ) != 0) events |= POLLIN;
  if ((status & MYSQL_WAIT_WRITE) != 0) events |= POLLOUT;
  if ((status & MYSQL_WAIT_EXCEPT) != 0) events |= POLLPRI;
  if ((status & MYSQL_WAIT_TIMEOUT) != 0) {
    deadline = std::min(
        deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(mysql_get_timeout_value_ms(handle)));
  }
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (socket < 0 || left <= 0) {
      return MYSQL_WAIT_TIMEOUT;
    }
    pollfd waiting{socket, events, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return MYSQL_WAIT_TIMEOUT;
    }
    // A socket hung up or in error is handed back as ready, so that the
    // library's own read or write meets the failure.
    int occurred = 0;
    if ((waiting.revents & (POLLIN | POLLHUP | POLLERR)) != 0) occurred |= MYSQL_WAIT_READ;
    if ((waiting.revents & (POLLOUT | POLLHUP | POLLERR)) != 0) occurred |= MYSQL_WAIT_WRITE;
    if ((waiting.revents & POLLPRI) != 0) occurred |= MYSQL_WAIT_EXCEPT;
    return occurred != 0 ? occurred : MYSQL_WAIT_TIMEOUT;
  }
}

}  // namespace

Connection::Connection(std::int32_t offset, MYSQL* mysql, QTextCodec* textCodec)
    : utcOffsetSeconds(offset), handle(mysql), codec(textCodec) {}

Connection::~Connection() { mysql_close(handle); }

void Connection::end(unsigned int number, const QString& statement) {
  if (endedBy == 0) {
    endedBy = number;
  }
  loseTransaction(statement);
}

void Connection::loseTransaction(const QString& statement) {
  if (transaction != Transaction::Open) {
    return;
  }
  transaction = Transaction::Lost;
  auto line = velk::log::v6::warning(tovra::app::log::categoria::database,
                                     "Conexão com o banco de dados perdida durante uma transação");
  line.add_argument("errno", std::to_string(endedBy != 0 ? endedBy : mysql_errno(handle)));
  line.add_argument("erro", std::string_view(mysql_error(handle)));
  line.add_argument("comando", statement.toStdString());
  line << velk::log::v6::flush;
}

void Connection::noteFailure(unsigned int number, const QString& statement) {
  if (isConnectionLost(number) || leavesSessionUnsure(number)) {
    end(number, statement);
  } else if (number == 0) {
    // The client library failed without saying why (an allocation inside
    // an answer it was reading): the exchange may be half read.
    end(kOutOfSync, statement);
  }
}

void Connection::answered(TransactionStatement kind) {
  if (kind == TransactionStatement::Begin) {
    transaction = Transaction::Open;
  } else if (kind == TransactionStatement::Commit || kind == TransactionStatement::Rollback) {
    transaction = Transaction::None;
  }
}

TransactionStatement transactionStatement(const QString& sql) {
  // The first few words, in upper case; a word is a run of letters.
  constexpr int kWords = 5;
  QString words[kWords];
  int count = 0;
  for (int i = 0, n = sql.size(); count < kWords;) {
    while (i < n && sql.at(i).isSpace()) {
      ++i;
    }
    const int start = i;
    while (i < n && sql.at(i).isLetter()) {
      ++i;
    }
    if (i == start) {
      break;
    }
    words[count++] = sql.mid(start, i - start).toUpper();
  }
  const QString& first = words[0];
  if ((first == QLatin1String("START") && words[1] == QLatin1String("TRANSACTION")) ||
      (first == QLatin1String("BEGIN") && (count == 1 || (count == 2 && words[1] == QLatin1String("WORK"))))) {
    return TransactionStatement::Begin;
  }
  if (first != QLatin1String("COMMIT") && first != QLatin1String("ROLLBACK")) {
    return TransactionStatement::Other;
  }
  const int next = words[1] == QLatin1String("WORK") ? 2 : 1;
  if (first == QLatin1String("ROLLBACK") && words[next] == QLatin1String("TO")) {
    return TransactionStatement::Other;
  }
  // AND CHAIN opens the next transaction at once.
  if (words[next] == QLatin1String("AND") && words[next + 1] == QLatin1String("CHAIN")) {
    return TransactionStatement::Begin;
  }
  return first == QLatin1String("COMMIT") ? TransactionStatement::Commit : TransactionStatement::Rollback;
}

std::unique_ptr<DriverResult> makeEmptyResult(std::uint64_t affectedRows, std::uint64_t insertId, Error& error) {
  std::unique_ptr<DriverResult> result(new (std::nothrow) EmptyResult(affectedRows, insertId));
  if (!result) {
    error.set(2);
  }
  return result;
}

// Driver

Driver::Driver() {
  if (mysql_server_init(0, nullptr, nullptr) != 0) {
    throw DriverException("Could not initialize MySQL library");
  }
}

Driver::~Driver() { mysql_server_end(); }

std::unique_ptr<DriverDatabase> Driver::createDatabase(Error& error) {
  std::unique_ptr<DriverDatabase> database(new (std::nothrow) Database());
  if (!database) {
    error.set(2);
  }
  return database;
}

// Database

Database::~Database() { dropConnection(); }

void Database::dropConnection() {
  // The statements first: each holds the session, which closes once the
  // last of them and the connection object have let go of it.
  m_statements.clear();
  m_connection.reset();
}

bool Database::open(const QUrl& url, Error& error) {
  TimeOuts timeOuts;
  if (!readTimeOuts(url, timeOuts, error)) {
    return false;
  }
  MYSQL* handle = mysql_init(nullptr);
  if (handle == nullptr) {
    error.set(2);
    return false;
  }
  const my_bool reportTruncation = 1;
  const unsigned int connectTimeout = kConnectTimeoutSeconds;
  if (mysql_options(handle, MYSQL_REPORT_DATA_TRUNCATION, &reportTruncation) != 0 ||
      mysql_options(handle, MYSQL_INIT_COMMAND, kInitTimeZone) != 0 ||
      mysql_options(handle, MYSQL_INIT_COMMAND, kInitSqlMode) != 0 ||
      mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout) != 0 ||
      (timeOuts.read != 0 && mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &timeOuts.read) != 0) ||
      (timeOuts.write != 0 && mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &timeOuts.write) != 0)) {
    error = errorFromHandleAsUtf8(handle);
    mysql_close(handle);
    return false;
  }

  const QByteArray user = url.userName(QUrl::FullyDecoded).toLocal8Bit();
  const QByteArray password = url.password(QUrl::FullyDecoded).toLocal8Bit();
  const QByteArray host = url.host(QUrl::FullyDecoded).toLocal8Bit();
  const QByteArray name = url.fileName(QUrl::FullyDecoded).toLocal8Bit();
  const auto port = static_cast<unsigned int>(url.port(static_cast<int>(kDefaultPort)));
  if (port > kMaxPort) {
    error.set(3);
    mysql_close(handle);
    return false;
  }

  // Found rows: an UPDATE reports the rows it matched, so a guarded update
  // can tell "no row matched" from "matched, nothing changed".
  bool conectada = false;
  {
    const RoundTrip roundTrip;
    conectada = mysql_real_connect(handle, orNull(host), orNull(user), orNull(password), orNull(name), port, nullptr,
                                   CLIENT_FOUND_ROWS) != nullptr;
  }
  if (!conectada) {
    error = errorFromHandleAsUtf8(handle);
    mysql_close(handle);
    return false;
  }

  const char* characterSet =
      mysql_get_server_version(handle) > kUtf8mb4Version && clientVersion() > kUtf8mb4Version ? "utf8mb4" : "utf8";
  if (mysql_set_character_set(handle, characterSet) != 0) {
    error = errorFromHandleAsUtf8(handle);
    mysql_close(handle);
    return false;
  }

  QTextCodec* codec = QTextCodec::codecForName(codecNameFor(QByteArray(mysql_character_set_name(handle))));
  if (codec == nullptr) {
    error.set(6);
    mysql_close(handle);
    return false;
  }

  // The bounded ping runs on the client library's non-blocking calls; the
  // other calls stay blocking.
  if (mysql_options(handle, MYSQL_OPT_NONBLOCK, nullptr) != 0) {
    error.set(2);
    mysql_close(handle);
    return false;
  }
  setLiveness(mysql_get_socket(handle));

  std::shared_ptr<Connection> connection;
  try {
    connection = std::make_shared<Connection>(0, handle, codec);
  } catch (const std::bad_alloc&) {
    error.set(2);
    mysql_close(handle);
    return false;
  }
  // Statements are not carried over to a new session.
  dropConnection();
  m_connection = std::move(connection);
  m_url = url;
  return true;
}

void Database::close() { dropConnection(); }

bool Database::ping() { return pingSession(); }

bool Database::pingSession() {
  if (!m_connection || m_connection->endedBy != 0) {
    return false;
  }
  MYSQL* handle = m_connection->handle;
  const auto deadline = std::chrono::steady_clock::now() + kPingTimeout;
  int answer = 0;
  bool late = false;
  // A wait given up hands the library MYSQL_WAIT_TIMEOUT: it ends the
  // call as its own read time-out would, the session closed with 2013.
  {
    const RoundTrip roundTrip;
    for (int status = mysql_ping_start(&answer, handle); status != 0;) {
      const int occurred = waitFor(handle, status, deadline);
      late = late || (occurred == MYSQL_WAIT_TIMEOUT && std::chrono::steady_clock::now() >= deadline);
      status = mysql_ping_cont(&answer, handle, occurred);
    }
  }
  if (answer == 0) {
    return true;
  }
  const unsigned int number = mysql_errno(handle);
  if (isConnectionLost(number) || leavesSessionUnsure(number)) {
    m_connection->endedBy = number;
  }
  if (late) {
    auto line = velk::log::v6::warning(tovra::app::log::categoria::database,
                                       "O banco de dados não respondeu ao ping no prazo, a conexão será reaberta");
    line.add_argument("prazo_ms", std::to_string(kPingTimeout.count()));
    line << velk::log::v6::flush;
  }
  return false;
}

bool Database::resumable() {
  return sessionLooksAlive() && (silence(mysql_get_socket(m_connection->handle)) < kSilenceBeforePing || pingSession());
}

bool Database::sessionLooksAlive() const {
  if (!m_connection || m_connection->endedBy != 0) {
    return false;
  }
  // An idle live session has nothing to read. A server that ends one (a
  // KILL, its idle time-out, a shutdown) leaves the socket readable or
  // hung up, and a client library that saw the session die has let go of
  // the socket.
  const auto socket = mysql_get_socket(m_connection->handle);
  if (socket < 0) {
    return false;
  }
  pollfd waiting{socket, POLLIN | POLLRDHUP, 0};
  return ::poll(&waiting, 1, 0) == 0;
}

bool Database::inTransaction() const { return m_connection && m_connection->transaction != Transaction::None; }

bool Database::inUse() const {
  // The record is held by this object, by each kept statement and by every
  // statement or result a caller still holds; a kept statement lent out, or
  // one whose rows are still read, is not idle.
  if (!m_connection) {
    return false;
  }
  const auto held = static_cast<std::size_t>(m_connection.use_count());
  return held != 1 + m_statements.size() || !m_statements.allIdle();
}

bool Database::reconnect(Error& error) {
  // Never opened: there is no URL to go back to, and an empty one would log
  // in with the client library's defaults (the process's own user).
  if (m_url.isEmpty()) {
    return false;
  }
  open(m_url, error);
  if (error.hasError() || !m_connection) {
    return false;
  }
  return pingSession();
}

bool Database::endLostTransaction() {
  if (!m_connection || m_connection->transaction != Transaction::Lost) {
    return false;
  }
  dropConnection();
  return true;
}

bool Database::ensureConnected(const QString& statement, Error& error) {
  if (m_connection) {
    // Read before any look at the session: a transaction lost with its
    // session fails every statement until its owner's ROLLBACK, and
    // nothing opens a new session meanwhile.
    if (m_connection->transaction == Transaction::Lost) {
      error.set(7);
      return false;
    }
    const bool transactionOpen = m_connection->transaction == Transaction::Open;
    if (pingSession()) {
      return true;
    }
    MYSQL* handle = m_connection->handle;
    const unsigned int endedBy = m_connection->endedBy;
    if (endedBy == 0 && !isConnectionLost(mysql_errno(handle))) {
      // The server answered, so the session lives: a cluster that aborted
      // this session's transaction answers the next command, the ping
      // included, with the conflict. Inside a transaction the call fails
      // with that answer (its statements before are gone, this one must
      // not run on its own), unless it is the ROLLBACK that ends it;
      // otherwise the statement goes ahead.
      if (transactionOpen && transactionStatement(statement) != TransactionStatement::Rollback) {
        error = errorFromConnection(*m_connection);
        return false;
      }
      return true;
    }
    m_statements.clear();
    if (transactionOpen) {
      // A transaction died with its session; a statement of it run in
      // autocommit on a new one would be kept while the statements before
      // it are gone. This one fails instead, and every one after it.
      m_connection->end(endedBy != 0 ? endedBy : mysql_errno(handle), statement);
      error.set(7);
      return false;
    }
    // The statement goes out on a new session, outside whatever the old
    // one held: never silently.
    auto line = velk::log::v6::warning(tovra::app::log::categoria::database,
                                       "Conexão com o banco de dados perdida, uma nova será aberta");
    line.add_argument("errno", std::to_string(endedBy != 0 ? endedBy : mysql_errno(handle)));
    line.add_argument("erro", std::string_view(mysql_error(handle)));
    line << velk::log::v6::flush;
  }
  if (!reconnect(error)) {
    error.set(7);
    return false;
  }
  return true;
}

std::unique_ptr<DriverResult> Database::exec(const QString& sql, Error& error) {
  const TransactionStatement kind = transactionStatement(sql);
  // The server ends the transaction of a session that ended: its
  // ROLLBACK is done once the session is let go.
  Error refusal;
  if (!ensureConnected(sql, refusal)) {
    if (kind == TransactionStatement::Rollback && endLostTransaction()) {
      return makeEmptyResult(0, 0, error);
    }
    error = refusal;
    return nullptr;
  }
  const QByteArray text = m_connection->codec->fromUnicode(sql);
  MYSQL* handle = m_connection->handle;
  bool failed = false;
  MYSQL_RES* stored = nullptr;
  {
    const RoundTrip roundTrip;
    failed = mysql_real_query(handle, text.constData(), static_cast<unsigned long>(std::max(0, text.size()))) != 0;
    stored = failed ? nullptr : mysql_store_result(handle);
  }
  // No rows stored from a statement with result columns: their fetch failed.
  failed = failed || (stored == nullptr && mysql_field_count(handle) != 0);
  if (failed) {
    // Settled before the record, which needs memory.
    m_connection->noteFailure(mysql_errno(handle), sql);
    const Error failure = errorFromConnection(*m_connection);
    if (kind == TransactionStatement::Rollback && endLostTransaction()) {
      return makeEmptyResult(0, 0, error);
    }
    error = failure;
    return nullptr;
  }
  m_connection->answered(kind);
  if (stored != nullptr) {
    return Result::create(stored, m_connection, error);
  }
  return makeEmptyResult(mysql_affected_rows(handle), mysql_insert_id(handle), error);
}

std::unique_ptr<DriverPreparedStatement> Database::prepare(const QString& sql, Error& error) {
  // A statement kept from an earlier call needs no prepare, and so no ping
  // before it, while the session shows no sign of having ended; at the
  // least doubt the statement is prepared as the rule says.
  std::shared_ptr<PreparedStatement> statement;
  if (sessionLooksAlive()) {
    statement = m_statements.take(sql);
  }
  if (!statement) {
    if (!ensureConnected(sql, error)) {
      return nullptr;
    }
    statement = PreparedStatement::create(m_connection, sql, error);
    if (!statement) {
      return nullptr;
    }
    m_statements.keep(sql, statement);
  }
  std::unique_ptr<DriverPreparedStatement> lent(new (std::nothrow) LentStatement(std::move(statement)));
  if (!lent) {
    error.set(2);
  }
  return lent;
}

// EmptyResult

EmptyResult::EmptyResult(std::uint64_t affectedRows, std::uint64_t insertId)
    : m_affectedRows(affectedRows), m_insertId(insertId) {}

bool EmptyResult::next(Error&) { return false; }
std::uint64_t EmptyResult::numRowsAffected() { return m_affectedRows; }
std::uint64_t EmptyResult::lastInsertId() { return m_insertId; }
std::size_t EmptyResult::fieldCount() { return 0; }
Field EmptyResult::field(std::size_t) { throw std::out_of_range("There is no fields in this resultset"); }
Row EmptyResult::row() { return Row(); }

// Errors and versions

Error errorFromDriver(unsigned int errorNumber, const QString& message, const QString& sqlState) {
  int code = 12;
  if (errorNumber == 2008) {
    code = 2;
  } else if (errorNumber == 2058) {
    code = 1;
  } else if (const ErrorKind kind = errorKind(errorNumber, sqlState); kind == ErrorKind::Conflict) {
    code = 13;
  } else if (kind == ErrorKind::NodeNotReady) {
    code = 14;
  } else if (isCutOff(errorNumber)) {
    code = 15;
  }
  return Error(code, DriverError(QString::number(errorNumber, 10), sqlState, message));
}

Error errorFromConnection(const Connection& connection) {
  return errorFromDriver(mysql_errno(connection.handle), connection.codec->toUnicode(mysql_error(connection.handle)),
                         connection.codec->toUnicode(mysql_sqlstate(connection.handle)));
}

unsigned long mapClientVersion(unsigned long version, bool mariadbConnector) {
  if (mariadbConnector) {
    return kCurrentClientVersion;
  }
  switch (version) {
    case 60100:
    case 60101:
      return 50702;
    case 60102:
      return 50703;
    case 60103:
      return 50704;
    case 60105:
      return 50705;
    case 60106:
      return 50706;
    case 60109:
    case 60110:
    case 60111:
      return 50716;
    default:
      break;
  }
  if (version >= 60000 && version <= 79999) {
    std::cerr << "[TOVRA][SQL] Unexpected mysql client version: " << version << std::endl;
    std::abort();
  }
  return version;
}

unsigned long clientVersion() { return mapClientVersion(mysql_get_client_version(), kMariaDbConnector); }

QByteArray codecNameFor(const QByteArray& characterSet) {
  // MariaDB names the three-byte utf8 "utf8mb3"; Qt knows both as UTF-8.
  if (characterSet == "utf8mb4" || characterSet == "utf8mb3") {
    return QByteArrayLiteral("utf8");
  }
  return characterSet;
}

}  // namespace TOVRA::Sql::detail::mysql
