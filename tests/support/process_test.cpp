#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include <thread>

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

process_options with_input(std::string input) {
  process_options options;
  options.input = std::move(input);
  return options;
}

TEST(run_process, reports_exit_status_and_output) {
  struct caso {
    const char* program;
    std::vector<std::string> args;
    std::string input;
    int exit_code;
    std::string out;
    bool err_empty;
  };
  const caso casos[] = {
      {"/bin/true", {}, "", 0, "", true},
      {"/bin/false", {}, "", 1, "", true},
      {"/bin/cat", {}, "line one\nline two\n", 0, "line one\nline two\n", true},
      {"/bin/cat", {}, "", 0, "", true},  // empty input is /dev/null
      {"/bin/cat", {"/nonexistent/file"}, "", 1, "", false},
      {"echo", {"a b", "c;d", "$HOME"}, "", 0, "a b c;d $HOME\n", true},  // no shell, PATH lookup
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.program);
    const auto result = run_process(c.program, c.args, with_input(c.input));
    EXPECT_TRUE(result.exited());
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err.empty(), c.err_empty) << result.err;
  }
}

// A descriptor of this process, open without close-on-exec, stays here: the
// child has only its three standard streams.
TEST(run_process, child_gets_only_the_standard_streams) {
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GT(fd, STDERR_FILENO);
  const auto result = run_process("/bin/sh", {"-c", "ls /proc/self/fd"});
  ::close(fd);
  ASSERT_TRUE(result.succeeded()) << result.err;
  // 0, 1, 2 and the descriptor ls reads the folder through.
  std::istringstream linhas(result.out);
  std::vector<int> abertos;
  for (int n; linhas >> n;) abertos.push_back(n);
  ASSERT_GE(abertos.size(), 3u) << result.out;
  EXPECT_EQ(std::count_if(abertos.begin(), abertos.end(), [](int n) { return n > STDERR_FILENO; }), 1) << result.out;
}

TEST(run_process, passes_extra_and_removes_unset_variables) {
  ::setenv("TOVRA_SUPPORT_INHERITED", "inherited", 1);
  ::setenv("TOVRA_SUPPORT_REMOVED", "removed", 1);
  process_options options;
  options.env = {{"TOVRA_SUPPORT_EXTRA", "x=y z"}, {"TOVRA_SUPPORT_INHERITED", "replaced"}};
  options.unset = {"TOVRA_SUPPORT_REMOVED"};
  const auto result = run_process("/usr/bin/env", {}, options);
  ASSERT_TRUE(result.succeeded()) << result.err;
  EXPECT_NE(result.out.find("\nTOVRA_SUPPORT_EXTRA=x=y z\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nTOVRA_SUPPORT_INHERITED=replaced\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("TOVRA_SUPPORT_REMOVED"), std::string::npos) << result.out;
  ::unsetenv("TOVRA_SUPPORT_INHERITED");
  ::unsetenv("TOVRA_SUPPORT_REMOVED");
}

TEST(run_process, runs_in_the_working_directory) {
  temp_dir dir("support-cwd");
  process_options options;
  options.working_directory = dir.path();
  const auto result = run_process("/bin/pwd", {"-P"}, options);
  ASSERT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.out, std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(run_process, kills_a_child_that_outlives_the_time_out) {
  const auto start = std::chrono::steady_clock::now();
  process_options options;
  options.timeout = 200ms;
  const auto result = run_process("/bin/sleep", {"30"}, options);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.term_signal, SIGKILL);
  EXPECT_FALSE(result.succeeded());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(run_process, throws_when_the_program_cannot_be_started) {
  EXPECT_THROW(run_process("/nonexistent/program", {}), std::runtime_error);
}

TEST(background_process, ends_on_a_signal_and_reports_it) {
  background_process child("/bin/sleep", {"30"});
  EXPECT_GT(child.pid(), 0);
  EXPECT_TRUE(child.running());
  EXPECT_TRUE(child.send_signal(SIGTERM));
  const auto result = child.wait(10s);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.term_signal, SIGTERM);
  EXPECT_FALSE(child.running());
  EXPECT_FALSE(child.send_signal(SIGTERM));  // already reaped: nothing else is hit
}

TEST(background_process, keeps_output_and_exit_status) {
  background_process child("/bin/cat", {}, with_input("hello\n"));
  const auto result = child.wait(10s);
  EXPECT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.out, "hello\n");
  EXPECT_EQ(child.out_so_far(), "hello\n");
}

TEST(background_process, wait_times_out_and_kills) {
  background_process child("/bin/sleep", {"30"});
  const auto result = child.wait(100ms);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.term_signal, SIGKILL);
}

}  // namespace
}  // namespace tovra::test
