#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "line.h"
#include "registry.h"
#include "velk/log/escape.h"

namespace velk::log::v6::detail {

namespace {

std::string escape_value(std::string_view text) {
  std::string escaped = escape_text(text);
  std::string out;
  out.reserve(escaped.size() + 2);
  out += '"';
  for (char c : escaped) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string format_time(std::chrono::system_clock::time_point when) {
  auto seconds = std::chrono::system_clock::to_time_t(when);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  long offset = local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  std::snprintf(text + n, sizeof text - n, ".%03d%c%02ld:%02ld", static_cast<int>(millis), sign, offset / 3600,
                (offset % 3600) / 60);
  return text;
}

}  // namespace

std::string format_line(const record& entry) {
  std::string line;
  line += '[';
  line += to_text(entry.log_level);
  line += "] ";
  line += escape_text(entry.category_name);
  line += ": ";
  line += escape_text(entry.message);
  for (const auto& item : entry.fields) {
    line += ' ';
    line += escape_text(item.name);
    line += '=';
    line += escape_value(item.value);
  }
  return line;
}

void write_console(const record& entry) {
  std::string line = format_time(entry.when);
  line += ' ';
  line += format_line(entry);
  line += '\n';
  // One write per line, so lines of several threads or processes never mix.
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace velk::log::v6::detail
