#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovra::test {

// How a child is started. The child inherits this process's environment
// with `unset` removed and `env` added (replacing variables of the same
// name). Set the fields one by one: GCC 12 warns about designated
// initializers that leave fields out.
struct process_options {
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset;
  std::filesystem::path working_directory;  // empty: the current one
  std::string input;                        // the child's standard input
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

// How a child ended and what it wrote.
struct process_result {
  int exit_code = -1;      // set when the child exited normally
  int term_signal = 0;     // set when a signal ended it
  bool timed_out = false;  // it outlived the time-out and was killed
  std::string out;
  std::string err;

  bool exited() const noexcept { return term_signal == 0 && exit_code >= 0; }
  bool succeeded() const noexcept { return exited() && exit_code == 0 && !timed_out; }
};

// Runs `program` (a path, or a name looked up in PATH) with `args` (not
// including argv[0]) and waits for it. No shell is involved. A child still
// running at the time-out gets SIGKILL, as does its process group. Throws
// std::runtime_error when the program cannot be started.
process_result run_process(const std::string& program, const std::vector<std::string>& args,
                           const process_options& options = {});

// A child running in the background, in its own process group, with its
// output kept in unlinked temporary files. The destructor kills and reaps a
// child that is still running.
class background_process {
 public:
  // Throws std::runtime_error when the program cannot be started.
  // `options.timeout` is not used; wait() takes its own.
  background_process(const std::string& program, const std::vector<std::string>& args,
                     const process_options& options = {});
  ~background_process();

  background_process(const background_process&) = delete;
  background_process& operator=(const background_process&) = delete;

  pid_t pid() const noexcept { return pid_; }
  bool running();

  // Sends `signal` to the child itself; false once it has been reaped.
  bool send_signal(int signal);

  // Waits up to `timeout` for the child to end. On time-out the child and
  // its process group get SIGKILL and the result says timed_out.
  process_result wait(std::chrono::milliseconds timeout);

  // What the child has written so far.
  std::string out_so_far() const;
  std::string err_so_far() const;

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::optional<int> status_;
};

}  // namespace tovra::test
