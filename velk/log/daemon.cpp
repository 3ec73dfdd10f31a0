#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "line.h"
#include "registry.h"
#include "velk/log/escape.h"

namespace velk::log::v6::detail {

namespace {

constexpr const char* journal_socket_path = "/run/systemd/journal/socket";

int priority_of(level value) {
  switch (value) {
    case level::debug:
      return LOG_DEBUG;
    case level::information:
      return LOG_INFO;
    case level::warning:
      return LOG_WARNING;
    case level::error:
      return LOG_ERR;
    case level::critical:
      return LOG_CRIT;
    case level::off:
      break;
  }
  return LOG_INFO;
}

// Journal field names are upper-case letters, digits and "_", not starting with "_" or a digit.
std::string journal_name(std::string_view name) {
  std::string out = "TOVRA_";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    out += std::isalnum(byte) && byte < 0x80 ? static_cast<char>(std::toupper(byte)) : '_';
  }
  if (out.size() > 64) out.resize(64);
  return out;
}

// Binary-safe form of the native journal protocol: NAME, line end, 64-bit
// little-endian length, the bytes, line end.
void append_field(std::string& datagram, std::string_view name, std::string_view value) {
  datagram += name;
  datagram += '\n';
  std::uint64_t length = value.size();
  for (int i = 0; i < 8; ++i) datagram += static_cast<char>((length >> (8 * i)) & 0xff);
  datagram += value;
  datagram += '\n';
}

struct daemon_state {
  int journal_fd = -1;
  bool journal_checked = false;
  bool syslog_open = false;
};

daemon_state& state() {
  static daemon_state* const object = new daemon_state();
  return *object;
}

bool send_journal(daemon_state& s, const record& entry) {
  if (!s.journal_checked) {
    s.journal_checked = true;
    struct stat info {};
    if (::stat(journal_socket_path, &info) == 0 && S_ISSOCK(info.st_mode)) {
      s.journal_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
  }
  if (s.journal_fd < 0) return false;

  std::string datagram;
  append_field(datagram, "MESSAGE", escape_text(entry.message));
  append_field(datagram, "PRIORITY", std::to_string(priority_of(entry.log_level)));
  append_field(datagram, "SYSLOG_IDENTIFIER", "tovra");
  append_field(datagram, "TOVRA_CATEGORY", entry.category_name);
  for (const auto& item : entry.fields) append_field(datagram, journal_name(item.name), item.value);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, journal_socket_path, sizeof address.sun_path - 1);
  ssize_t sent = ::sendto(s.journal_fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace

void write_daemon(const record& entry, bool journal_allowed) {
  auto& s = state();
  if (journal_allowed && send_journal(s, entry)) return;
  if (!s.syslog_open) {
    ::openlog("tovra", LOG_PID | LOG_NDELAY, LOG_DAEMON);
    s.syslog_open = true;
  }
  ::syslog(priority_of(entry.log_level), "%s", format_line(entry).c_str());
}

void close_daemon() {
  auto& s = state();
  if (s.journal_fd >= 0) ::close(s.journal_fd);
  s.journal_fd = -1;
  s.journal_checked = false;
  if (s.syslog_open) ::closelog();
  s.syslog_open = false;
}

}  // namespace velk::log::v6::detail
