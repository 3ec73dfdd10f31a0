#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "ler_arquivo.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "velk/archive/result_category.h"
#include "velk/archive/writer.h"

namespace velk::archive::v6 {
namespace {

using velk::core::v6::result::stack;

// Keeps every byte written; can be told to refuse writes.
class memoria final : public io_device {
 public:
  bool open(open_mode, stack&) override {
    aberto = true;
    return true;
  }
  std::size_t read(char*, std::size_t, stack&) override { return 0; }
  std::size_t write(const char* d, std::size_t n, stack& s) override {
    if (recusar) {
      s.reset();
      velk::core::v6::result::push<result_category, 5>(s, "dispositivo recusou");
      return 0;
    }
    bytes.append(d, n);
    return n;
  }
  void close() override { fechado = true; }

  std::string bytes;
  bool aberto = false;
  bool fechado = false;
  bool recusar = false;
};

// Writes to a descriptor, reporting what write(2) reports.
class descritor final : public io_device {
 public:
  explicit descritor(const char* caminho) : caminho_(caminho) {}
  ~descritor() override { close(); }
  bool open(open_mode, stack& s) override {
    fd_ = ::open(caminho_, O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) velk::core::v6::result::push<result_category, 3>(s, "open");
    return fd_ >= 0;
  }
  std::size_t read(char*, std::size_t, stack&) override { return 0; }
  std::size_t write(const char* d, std::size_t n, stack& s) override {
    const ssize_t r = ::write(fd_, d, n);
    if (r <= 0) {
      velk::core::v6::result::push<result_category, 5>(s, "write");
      return 0;
    }
    return static_cast<std::size_t>(r);
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  const char* caminho_;
  int fd_ = -1;
};

std::vector<tovra::test::membro_arquivo> ler(const std::string& bytes, std::string& erro) {
  return tovra::test::ler_arquivo(bytes, erro);
}

const velk::core::v6::datetime quando(velk::core::v6::date(10, 5, 2024), velk::core::v6::time(10, 30, 15), 0);

bool escrever(writer& w, const std::vector<std::pair<std::string, std::string>>& membros, stack& s) {
  for (const auto& [nome, dados] : membros) {
    entry e;
    e.set_name(nome);
    e.set_size(dados.size());
    e.set_type(entry_type::regular);
    e.set_permissions(entry_permissions(entry_permission::owner_read) | entry_permission::owner_write);
    e.set_modification_time(quando);
    auto ew = w.add_entry(e, s);
    if (!ew.is_valid()) return false;
    std::size_t feito = 0;
    while (feito < dados.size()) {
      const std::size_t n = ew.write_data(dados.data() + feito, dados.size() - feito, s);
      if (s.failed()) return false;
      feito += n;
    }
    if (!ew.finish(s)) return false;
  }
  return w.finish(s);
}

const std::vector<std::pair<std::string, std::string>> membros = {
    {"35240511222333000181550010000001231000001234-caneve.xml", "<procEventoNFe versao=\"1.00\"/>"},
    {"35240511222333000181550010000001231000001234-nfe.xml", std::string(70000, 'x') + "<nfeProc/>"},
    {"vazio-inut.xml", ""},
    {"acao.xml", "ç"},
};

// Every format, with and without a filter, reads back with libarchive:
// names, order, bytes, type, mode 0600 and modification time.
TEST(ArchiveWriter, EveryFormatReadsBack) {
  struct caso {
    format f;
    filter flt;
  };
  const caso casos[] = {{format::cpio, filter::none},   {format::gnutar, filter::none},
                        {format::gnutar, filter::gzip}, {format::seven_zip, filter::none},
                        {format::zip, filter::none},    {format::gnutar, filter::xz},
                        {format::cpio, filter::bzip2}};
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.f) * 10 + static_cast<int>(c.flt));
    memoria m;
    writer w(m);
    stack s;
    ASSERT_TRUE(w.set_format(c.f, s));
    if (c.flt != filter::none) {
      ASSERT_TRUE(w.add_filter(c.flt, s)) << s.get_message();
    }
    ASSERT_TRUE(w.open(s)) << s.get_message();
    ASSERT_TRUE(escrever(w, membros, s)) << s.get_message();
    EXPECT_TRUE(m.aberto);
    EXPECT_TRUE(m.fechado);
    std::string erro;
    auto lidos = ler(m.bytes, erro);
    EXPECT_EQ(erro, "");
    ASSERT_EQ(lidos.size(), membros.size());
    auto esperados = membros;
    // 7z keeps the empty members after the others.
    if (c.f == format::seven_zip) {
      std::stable_partition(esperados.begin(), esperados.end(), [](const auto& p) { return !p.second.empty(); });
    }
    for (std::size_t i = 0; i < membros.size(); ++i) {
      EXPECT_EQ(lidos[i].nome, esperados[i].first);
      EXPECT_EQ(lidos[i].dados, esperados[i].second);
      EXPECT_TRUE(lidos[i].regular);
      EXPECT_EQ(lidos[i].modo, 0600);
      EXPECT_EQ(lidos[i].mtime, quando.to_milliseconds_since_epoch() / 1000);
    }
  }
}

// The zip is one that Info-ZIP accepts whole (no padding after the central
// directory).
TEST(ArchiveWriter, ZipPassesUnzipTest) {
  memoria m;
  writer w(m);
  stack s;
  ASSERT_TRUE(w.set_format(format::zip, s) && w.open(s) && escrever(w, membros, s)) << s.get_message();
  tovra::test::temp_dir dir;
  std::ofstream(dir / "a.zip", std::ios::binary) << m.bytes;
  const auto r = tovra::test::run_process("unzip", {"-t", (dir / "a.zip").string()});
  EXPECT_TRUE(r.succeeded()) << r.out << r.err;
  EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
}

// A device that fails keeps its own failure on the stack; a full disk
// fails the archive instead of reporting success.
TEST(ArchiveWriter, DeviceFailureIsReported) {
  {
    memoria m;
    writer w(m);
    stack s;
    ASSERT_TRUE(w.set_format(format::zip, s) && w.open(s));
    m.recusar = true;
    EXPECT_FALSE(escrever(w, membros, s));
    ASSERT_TRUE(s.failed());
    EXPECT_STREQ(s.get_category().name(), "velk-archive");
    bool do_dispositivo = false;
    for (const auto& it : s)
      for (const auto& a : it.get_arguments()) do_dispositivo |= a.get_value() == "dispositivo recusou";
    EXPECT_TRUE(do_dispositivo);
  }
  for (format f : {format::gnutar, format::zip, format::cpio, format::seven_zip}) {
    descritor d("/dev/full");
    writer w(d);
    stack s;
    ASSERT_TRUE(w.set_format(f, s) && w.open(s)) << s.get_message();
    EXPECT_FALSE(escrever(w, membros, s)) << static_cast<int>(f);
    EXPECT_TRUE(s.failed());
  }
}

// Calls out of order and data beyond the entry's size fail on the stack;
// none answers 0 bytes without a failure.
TEST(ArchiveWriter, MisuseFails) {
  memoria m;
  writer w(m);
  stack s;
  EXPECT_FALSE(w.open(s));
  EXPECT_EQ(s.get_value(), 8);
  s.reset();
  ASSERT_TRUE(w.set_format(format::gnutar, s));
  ASSERT_TRUE(w.add_filter(filter::gzip, s));
  EXPECT_FALSE(w.add_filter(filter::bzip2, s));
  EXPECT_EQ(s.get_value(), 2);
  s.reset();
  EXPECT_FALSE(w.set_format(static_cast<format>(9), s));
  s.reset();
  entry e;
  e.set_name("a.xml");
  e.set_size(3);
  EXPECT_FALSE(w.add_entry(e, s).is_valid());
  s.reset();
  ASSERT_TRUE(w.open(s));
  auto ew = w.add_entry(e, s);
  ASSERT_TRUE(ew.is_valid()) << s.get_message();
  EXPECT_EQ(ew.write_data("abc", 3, s), 3u);
  EXPECT_FALSE(s.failed());
  EXPECT_EQ(ew.write_data("d", 1, s), 0u);
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(s.get_value(), 5);
  s.reset();
  ASSERT_TRUE(ew.finish(s));
  EXPECT_EQ(ew.write_data("d", 1, s), 0u);
  EXPECT_EQ(s.get_value(), 8);
  s.reset();
  ASSERT_TRUE(w.finish(s));
  EXPECT_FALSE(w.finish(s));
}

}  // namespace
}  // namespace velk::archive::v6
