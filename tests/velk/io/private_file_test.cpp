#include "velk/io/private_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace io = velk::io::v6;
namespace fs = std::filesystem;
using io::private_file_fault;

namespace {

class private_file : public ::testing::Test {
 protected:
  fs::path at(const char* name) const { return dir_ / name; }
  static io::path as_path(const fs::path& p) { return io::path{p.string()}; }

  void make(const char* name, const std::string& content, mode_t mode = 0600) const {
    tovra::test::write_file(at(name), content, mode);
  }
  std::string content_of(const char* name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
    return info.st_mode & 07777;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  tovra::test::temp_dir dir_{"velk-private"};
};

template <class T>
const io::private_file_error* refusal(const velk::core::v6::expected<T>& r) {
  if (r.has_value()) return nullptr;
  return r.get_error().template get_if<io::private_file_error>();
}

// Every entry a private file may not be is refused the same way by the
// reader and the writer, and what the path leads to is left as it was.
TEST_F(private_file, what_may_not_be_used_is_refused_by_reader_and_writer) {
  make("alvo", "alvo");
  make("0644", "x", 0644);
  make("0400", "x", 0400);
  make("4600", "x", 04600);
  make("outro", "x");
  fs::create_symlink(at("alvo"), at("link"));
  fs::create_directory(at("pasta"));
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);

  // Another owner: a real one when running as root, otherwise rules that
  // expect a different user, which reach the same check.
  io::private_file_rules rules;
  io::private_file_rules rules_for_other = rules;
  if (::geteuid() == 0)
    ASSERT_EQ(::chown(at("outro").c_str(), 65534, 65534), 0);
  else
    rules_for_other.owner = ::geteuid() + 1;

  struct caso {
    const char* name;
    private_file_fault fault;
    const io::private_file_rules* rules;
  };
  const caso casos[] = {
      {"link", private_file_fault::link, &rules},
      {"pasta", private_file_fault::not_regular, &rules},
      {"fifo", private_file_fault::not_regular, &rules},
      {"0644", private_file_fault::wrong_mode, &rules},
      {"0400", private_file_fault::wrong_mode, &rules},
      {"4600", private_file_fault::wrong_mode, &rules},
      {"outro", private_file_fault::wrong_owner, &rules_for_other},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    const auto read = io::read_private_file(as_path(at(c.name)), *c.rules, 1024);
    ASSERT_NE(refusal(read), nullptr);
    EXPECT_EQ(refusal(read)->get_fault(), c.fault);
    EXPECT_EQ(refusal(read)->get_path().to_string(), at(c.name).string());
    for (auto how : {io::private_write::truncate, io::private_write::append}) {
      const auto written = io::open_private_file_for_writing(as_path(at(c.name)), *c.rules, how);
      ASSERT_NE(refusal(written), nullptr);
      EXPECT_EQ(refusal(written)->get_fault(), c.fault);
    }
  }
  EXPECT_EQ(content_of("alvo"), "alvo");
  EXPECT_EQ(content_of("0644"), "x");
  EXPECT_EQ(mode_of(at("0644")), 0644u);
  const auto other = io::read_private_file(as_path(at("outro")), rules_for_other, 1024);
  EXPECT_EQ(refusal(other)->get_owner(), ::geteuid() == 0 ? 65534u : ::geteuid());

  const auto missing = io::read_private_file(as_path(at("ausente")), rules, 1024);
  ASSERT_NE(refusal(missing), nullptr);
  EXPECT_EQ(refusal(missing)->get_fault(), private_file_fault::not_found);
}

TEST_F(private_file, reader_takes_up_to_the_limit) {
  make("limite", std::string(64, 'a'));
  make("vazio", "");
  const auto whole = io::read_private_file(as_path(at("limite")), {}, 64);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole.value().size(), 64u);
  EXPECT_TRUE(io::read_private_file(as_path(at("vazio")), {}, 64).value().empty());
  EXPECT_EQ(refusal(io::read_private_file(as_path(at("limite")), {}, 63))->get_fault(), private_file_fault::too_large);
}

TEST_F(private_file, writer_creates_with_the_mode_truncates_or_appends) {
  const mode_t previous = ::umask(0277);
  auto created = io::open_private_file_for_writing(as_path(at("novo")), {}, io::private_write::truncate);
  ::umask(previous);
  ASSERT_TRUE(created.has_value()) << created.get_error().get_message();
  ASSERT_TRUE(io::write_all(created.value().get(), "longo", 5));
  ASSERT_EQ(created.value().close(), 0);
  EXPECT_EQ(mode_of(at("novo")), 0600u);

  auto appended = io::open_private_file_for_writing(as_path(at("novo")), {}, io::private_write::append);
  ASSERT_TRUE(appended.has_value());
  ASSERT_TRUE(io::write_all(appended.value().get(), "+", 1));
  appended.value().close();
  EXPECT_EQ(content_of("novo"), "longo+");

  auto truncated = io::open_private_file_for_writing(as_path(at("novo")), {}, io::private_write::truncate);
  ASSERT_TRUE(truncated.has_value());
  ASSERT_TRUE(io::write_all(truncated.value().get(), "c", 1));
  truncated.value().close();
  EXPECT_EQ(content_of("novo"), "c");

  // Rules without an exact mode accept another mode and set theirs.
  make("log", "x", 0644);
  io::private_file_rules log_rules;
  log_rules.mode = 0640;
  log_rules.exact_mode = false;
  ASSERT_TRUE(io::open_private_file_for_writing(as_path(at("log")), log_rules, io::private_write::append).has_value());
  EXPECT_EQ(mode_of(at("log")), 0640u);
  EXPECT_EQ(content_of("log"), "x");
}

TEST_F(private_file, exclusive_creation_refuses_anything_already_there) {
  make("existente", "antigo");
  fs::create_symlink(at("ausente"), at("pendente"));
  for (const char* name : {"existente", "pendente"}) {
    const auto r = io::create_private_file(as_path(at(name)));
    ASSERT_NE(refusal(r), nullptr) << name;
    EXPECT_EQ(refusal(r)->get_error_number(), EEXIST) << name;
  }
  EXPECT_FALSE(fs::exists(at("ausente")));  // the dangling link was not followed
  EXPECT_EQ(content_of("existente"), "antigo");

  const mode_t previous = ::umask(0277);
  const auto created = io::create_private_file(as_path(at("novo")), 0640);
  ::umask(previous);
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(mode_of(at("novo")), 0640u);
}

TEST_F(private_file, rewrite_replaces_the_whole_file) {
  make("backup.json", "conteudo antigo e longo", 0644);
  struct stat before {};
  ASSERT_EQ(::stat(at("backup.json").c_str(), &before), 0);
  ASSERT_TRUE(io::rewrite_private_file(as_path(at("backup.json")), "novo").has_value());
  EXPECT_EQ(content_of("backup.json"), "novo");
  EXPECT_EQ(mode_of(at("backup.json")), 0600u);
  struct stat after {};
  ASSERT_EQ(::stat(at("backup.json").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file, never the old one half written
  EXPECT_EQ(entries(), std::vector<std::string>{"backup.json"});
}

TEST_F(private_file, failed_rewrite_leaves_the_target_and_no_temporary) {
  fs::create_directories(at("pasta") / "dentro");
  struct caso {
    const char* name;
    fs::path target;
    const char* operation;
    int error_number;
  };
  const caso casos[] = {
      {"target is a directory", at("pasta"), "rename", EISDIR},
      {"directory missing", at("falta") / "a.json", "mkostemp", ENOENT},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    const auto r = io::rewrite_private_file(as_path(c.target), "novo");
    ASSERT_NE(refusal(r), nullptr);
    EXPECT_EQ(refusal(r)->get_fault(), private_file_fault::system);
    EXPECT_EQ(refusal(r)->get_operation(), c.operation);
    EXPECT_EQ(refusal(r)->get_error_number(), c.error_number);
    EXPECT_EQ(refusal(r)->get_path().to_string(), c.target.string());
  }
  EXPECT_TRUE(fs::is_directory(at("pasta") / "dentro"));
  EXPECT_EQ(entries(), std::vector<std::string>{"pasta"});
}

// A process killed after the temporary file is written and synced but
// before the rename leaves the old content whole at the path.
TEST_F(private_file, crash_before_the_rename_leaves_the_old_file_whole) {
  make("database.json", "antigo");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    io::rewrite_options options;
    options.before_rename = [](const io::path&) { ::raise(SIGKILL); };
    (void)io::rewrite_private_file(as_path(at("database.json")), std::string(100000, 'n'), options);
    ::_exit(0);  // not reached when the hook runs
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(content_of("database.json"), "antigo");

  // The new content was complete in the temporary file left behind.
  const auto names = entries();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "database.json");
  EXPECT_TRUE(names[1].starts_with("database.json.")) << names[1];
  EXPECT_EQ(fs::file_size(at(names[1].c_str())), 100000u);
}

TEST(private_file_descriptor, closed_once_by_its_last_owner) {
  const auto open_fd = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    io::descriptor first{raw};
    io::descriptor second = std::move(first);
    EXPECT_FALSE(first.is_open());
    EXPECT_EQ(second.get(), raw);
    EXPECT_TRUE(open_fd(raw));
  }
  EXPECT_FALSE(open_fd(raw));

  io::descriptor explicit_close{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
  EXPECT_EQ(explicit_close.close(), 0);
  EXPECT_FALSE(explicit_close.is_open());
  EXPECT_EQ(explicit_close.close(), 0);  // nothing left to close
}

TEST(private_file_error, messages_name_the_path) {
  struct caso {
    io::private_file_error error;
    const char* message;
  };
  const caso casos[] = {
      {{private_file_fault::system, "rename", io::path{"/d/a.json"}, EISDIR}, "rename: /d/a.json: Is a directory"},
      {{private_file_fault::wrong_owner, "open", io::path{"/d/a.json"}, 0, 65534},
       "/d/a.json: belongs to another user (uid 65534)"},
      {{private_file_fault::link, "open", io::path{"/d/a.json"}, ELOOP}, "/d/a.json: is a symbolic link"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.error.message(), c.message);
}

}  // namespace
