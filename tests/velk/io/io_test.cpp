#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velk/io/buffer.h"
#include "velk/io/file.h"
#include "velk/io/filesystem_entry.h"
#include "velk/io/path.h"
#include "velk/posix/user.h"

namespace io = velk::io::v6;

namespace {

class io_test : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velk-io-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  io::path at(const char* name) const { return io::path(dir_).cd(name); }

  std::string dir_;
};

std::string text_of(const velk::core::v6::byte_array& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(io_path, cd_and_text_form) {
  struct caso {
    const char* base;
    const char* nome;
    const char* esperado;
  };
  constexpr caso casos[] = {
      {"/etc/opt/maronvelis/tovra", "log.json", "/etc/opt/maronvelis/tovra/log.json"},
      {"/etc/", "log.json", "/etc/log.json"},
      {"", "a", "a"},
      {"/x", "/Configuracao/Invalida", "/Configuracao/Invalida"},
      {"/x", "", "/x"},
  };
  for (const auto& c : casos) EXPECT_EQ(io::path(c.base).cd(c.nome).to_string(), c.esperado) << c.nome;
  EXPECT_EQ(io::path("/a/b.json").get_file_name(), "b.json");
  std::string texto;
  EXPECT_TRUE(velk::core::v6::to_text(io::path("/a/b"), texto));
  EXPECT_EQ(texto, "/a/b");
}

TEST(io_permission, raw_values_have_fixed_meaning) {
  EXPECT_EQ(io::owner_read_write.to_mode(), static_cast<mode_t>(0600));
  EXPECT_EQ(io::permission_set::from_mode(0100640).get_value(), 1u | 2u | 8u);
  EXPECT_EQ(io::permission_set::from_mode(0600), io::owner_read_write);
  EXPECT_TRUE(io::read_mode.test(io::open_flag::read));
  EXPECT_FALSE(io::read_mode.test(io::open_flag::write));
  for (auto bit : {io::open_flag::write, io::open_flag::create, io::open_flag::truncate})
    EXPECT_TRUE(io::write_mode.test(bit));
  EXPECT_FALSE(io::write_mode.test(io::open_flag::append));
}

TEST_F(io_test, write_then_read_whole_file_with_exact_mode) {
  mode_t old = ::umask(0277);
  auto created = io::file::open(at("a.json"), io::write_mode, io::owner_read_write);
  ASSERT_TRUE(created.has_value()) << created.get_error().message();
  ASSERT_TRUE(created.value().write(std::string_view("{\"version\":1}")).has_value());
  ASSERT_TRUE(created.value().close().has_value());
  ::umask(old);

  io::filesystem_entry entry(at("a.json"));
  EXPECT_TRUE(entry.exists());
  EXPECT_EQ(entry.get_type(), io::entry_type::regular);
  auto status = entry.get_status();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status.value().get_owner_user(), velk::posix::v6::getuid());
  EXPECT_EQ(status.value().get_permissions(), io::owner_read_write);

  auto opened = io::file::open(at("a.json"), io::read_mode);
  ASSERT_TRUE(opened.has_value());
  auto size = opened.value().get_size();
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size.value(), 13u);
  auto bytes = opened.value().read();
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(text_of(bytes.value()), "{\"version\":1}");
  EXPECT_TRUE(opened.value().close().has_value());

  // Writing again truncates and keeps the mode of the existing file.
  ::chmod(at("a.json").to_string().c_str(), 0640);
  auto again = io::file::open(at("a.json"), io::write_mode);
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE(again.value().write(std::string_view("x")).has_value());
  ASSERT_TRUE(again.value().close().has_value());
  EXPECT_EQ(io::filesystem_entry(at("a.json")).get_status().value().get_permissions().to_mode(),
            static_cast<mode_t>(0640));
  EXPECT_EQ(std::filesystem::file_size(at("a.json").to_string()), 1u);
}

TEST_F(io_test, failures_name_the_step_and_the_path) {
  auto missing = io::file::open(at("nao.json"), io::read_mode);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.get_error().message(), "open: " + at("nao.json").to_string() + ": No such file or directory");
  EXPECT_FALSE(io::filesystem_entry::exists(at("nao.json")));
  EXPECT_EQ(io::filesystem_entry(at("nao.json")).get_type(), io::entry_type::not_found);
  EXPECT_FALSE(io::filesystem_entry(at("nao.json")).get_status().has_value());

  std::filesystem::create_directory(at("dir").to_string());
  EXPECT_EQ(io::filesystem_entry(at("dir")).get_type(), io::entry_type::directory);
}

TEST_F(io_test, symbolic_links_are_reported_and_never_followed) {
  { std::ofstream(at("real").to_string()) << "segredo"; }
  std::filesystem::create_symlink(at("real").to_string(), at("link").to_string());
  EXPECT_TRUE(io::filesystem_entry::exists(at("link")));
  EXPECT_EQ(io::filesystem_entry(at("link")).get_type(), io::entry_type::symbolic_link);
  EXPECT_FALSE(io::file::open(at("link"), io::read_mode).has_value());
  EXPECT_FALSE(io::file::open(at("link"), io::write_mode).has_value());
  std::ifstream real(at("real").to_string());
  std::string content;
  real >> content;
  EXPECT_EQ(content, "segredo");
}

TEST(io_buffer, sequence_total_size) {
  velk::core::v6::byte_array bytes(5);
  io::const_buffer_sequence sequence{io::buffer(std::string_view("abc")), io::buffer(bytes)};
  EXPECT_EQ(sequence.count(), 2u);
  EXPECT_EQ(sequence.total_size(), 8u);
}
