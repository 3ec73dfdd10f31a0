#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tovra::test {

namespace {

std::runtime_error system_error(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

// An anonymous file: created under $TMPDIR (or /tmp) and unlinked at once,
// so nothing is left behind whatever happens to the test.
int anonymous_file() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  pattern += "/tovra-process-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    throw system_error("cannot create a temporary file from " + pattern, errno);
  }
  ::unlink(pattern.c_str());
  return fd;
}

void write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw system_error("cannot write the child's input", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::string read_all(int fd) {
  std::string data;
  if (fd < 0) {
    return data;
  }
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (n == 0) {
      break;
    }
    data.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return data;
}

std::vector<std::string> child_environment(const process_options& options) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text{*entry};
    const auto eq = text.find('=');
    if (eq != std::string::npos) {
      vars[text.substr(0, eq)] = text.substr(eq + 1);
    }
  }
  for (const auto& name : options.unset) {
    vars.erase(name);
  }
  for (const auto& [name, value] : options.env) {
    vars[name] = value;
  }
  std::vector<std::string> result;
  result.reserve(vars.size());
  for (const auto& [name, value] : vars) {
    result.push_back(name + '=' + value);
  }
  return result;
}

class file_actions {
 public:
  file_actions() { ::posix_spawn_file_actions_init(&actions_); }
  ~file_actions() { ::posix_spawn_file_actions_destroy(&actions_); }
  file_actions(const file_actions&) = delete;
  file_actions& operator=(const file_actions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class spawn_attributes {
 public:
  spawn_attributes() { ::posix_spawnattr_init(&attributes_); }
  ~spawn_attributes() { ::posix_spawnattr_destroy(&attributes_); }
  spawn_attributes(const spawn_attributes&) = delete;
  spawn_attributes& operator=(const spawn_attributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Starts the child with stdin from `in_fd` (or /dev/null when negative) and
// stdout/stderr into the given files, in a new process group, with default
// signal dispositions and an empty signal mask.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const process_options& options, int in_fd,
            int out_fd, int err_fd) {
  file_actions actions;
  if (in_fd >= 0) {
    ::posix_spawn_file_actions_adddup2(actions.get(), in_fd, STDIN_FILENO);
  } else {
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  ::posix_spawn_file_actions_adddup2(actions.get(), out_fd, STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), err_fd, STDERR_FILENO);
  // Nothing else of this process goes with the child: a database session
  // of the test's would count as the child's, and stay open while it runs.
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  if (!options.working_directory.empty()) {
    ::posix_spawn_file_actions_addchdir_np(actions.get(), options.working_directory.c_str());
  }

  spawn_attributes attributes;
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(attributes.get(), &all);
  ::posix_spawnattr_setsigmask(attributes.get(), &none);
  ::posix_spawnattr_setpgroup(attributes.get(), 0);
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> env = child_environment(options);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& arg : argv_text) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  if (error != 0) {
    throw system_error("cannot start " + program, error);
  }
  return pid;
}

void fill_status(process_result& result, int status) {
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.term_signal = WTERMSIG(status);
  }
}

// Polls for the child's end until `deadline`; returns its wait status.
std::optional<int> wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return status;
    }
    if (done < 0 && errno != EINTR) {
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) {
      pause *= 2;
    }
  }
}

int kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

process_result run_process(const std::string& program, const std::vector<std::string>& args,
                           const process_options& options) {
  const int out_fd = anonymous_file();
  const int err_fd = anonymous_file();
  int in_fd = -1;
  process_result result;
  try {
    if (!options.input.empty()) {
      in_fd = anonymous_file();
      write_all(in_fd, options.input);
    }
    const pid_t pid = spawn(program, args, options, in_fd, out_fd, err_fd);
    const auto status = wait_until(pid, std::chrono::steady_clock::now() + options.timeout);
    if (status) {
      fill_status(result, *status);
    } else {
      result.timed_out = true;
      fill_status(result, kill_and_reap(pid));
    }
    result.out = read_all(out_fd);
    result.err = read_all(err_fd);
  } catch (...) {
    ::close(out_fd);
    ::close(err_fd);
    if (in_fd >= 0) {
      ::close(in_fd);
    }
    throw;
  }
  ::close(out_fd);
  ::close(err_fd);
  if (in_fd >= 0) {
    ::close(in_fd);
  }
  return result;
}

background_process::background_process(const std::string& program, const std::vector<std::string>& args,
                                       const process_options& options) {
  out_fd_ = anonymous_file();
  err_fd_ = anonymous_file();
  int in_fd = -1;
  try {
    if (!options.input.empty()) {
      in_fd = anonymous_file();
      write_all(in_fd, options.input);
    }
    pid_ = spawn(program, args, options, in_fd, out_fd_, err_fd_);
  } catch (...) {
    ::close(out_fd_);
    ::close(err_fd_);
    if (in_fd >= 0) {
      ::close(in_fd);
    }
    throw;
  }
  if (in_fd >= 0) {
    ::close(in_fd);
  }
}

background_process::~background_process() {
  if (pid_ > 0 && !status_) {
    kill_and_reap(pid_);
  }
  ::close(out_fd_);
  ::close(err_fd_);
}

bool background_process::running() {
  if (status_) {
    return false;
  }
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

bool background_process::send_signal(int signal) { return running() && ::kill(pid_, signal) == 0; }

process_result background_process::wait(std::chrono::milliseconds timeout) {
  process_result result;
  if (!status_) {
    status_ = wait_until(pid_, std::chrono::steady_clock::now() + timeout);
    if (!status_) {
      result.timed_out = true;
      status_ = kill_and_reap(pid_);
    }
  }
  fill_status(result, *status_);
  result.out = read_all(out_fd_);
  result.err = read_all(err_fd_);
  return result;
}

std::string background_process::out_so_far() const { return read_all(out_fd_); }

std::string background_process::err_so_far() const { return read_all(err_fd_); }

}  // namespace tovra::test
