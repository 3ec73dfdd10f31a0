#pragma once

#include <string>

namespace tovra::util {

// Detaches the process as a SysV daemon (double fork, new session, clean
// descriptors and signals, standard streams to "/dev/null",
// "/tmp/tovra_stdout.log" and "/tmp/tovra_stderr.log"). The starting
// process waits for the daemon's report and ends with 0 (printing
// "Child message: " and the failure when there is one); the intermediate
// process ends at once. In the daemon: true when set up, false when a step
// failed (already reported).
bool daemonize();

// The daemon's standard output and error files, and whether they are
// appended to (kept across restarts) instead of truncated. A file there
// that is not this user's own regular file is refused, never written.
struct arquivos_daemon {
  std::string saida;
  std::string erro;
  bool acrescentar;
};

// The folder of the daemons' report files: "/tmp", or an absolute
// TOVRA_DAEMON_LOG_DIR (a test aid, so that tests never share the fixed
// names with whoever made them first).
std::string diretorio_relatos_daemon();

// The same with the given files.
bool daemonize(const arquivos_daemon& arquivos);

}  // namespace tovra::util
