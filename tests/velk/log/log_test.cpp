#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "line.h"
#include "velk/log/capturing.h"
#include "velk/log/escape.h"
#include "velk/log/log.h"

namespace vlog = velk::log::v6;
namespace core = velk::core::v6;

namespace {

vlog::category root{"tovra"};
vlog::category server{"tovra.dfe.serverservice"};
vlog::category grpc_call{"tovra.grpc.cancelar"};

class log_test : public ::testing::Test {
 protected:
  void SetUp() override {
    vlog::reset_rules();
    core::result::stack stack;
    vlog::set_backend(vlog::backend::capturing, true, stack);
    ASSERT_FALSE(stack.failed());
    vlog::capturing::clear();
  }
  void TearDown() override {
    core::result::stack stack;
    vlog::set_backend(vlog::backend::capturing, false, stack);
    vlog::set_backend(vlog::backend::console, false, stack);
    vlog::reset_rules();
  }
};

}  // namespace

TEST(log_converter, level_and_backend_texts_round_trip) {
  struct caso {
    const char* texto;
    vlog::level nivel;
  };
  constexpr caso niveis[] = {{"debug", vlog::level::debug},       {"information", vlog::level::information},
                             {"warning", vlog::level::warning},   {"error", vlog::level::error},
                             {"critical", vlog::level::critical}, {"off", vlog::level::off}};
  for (const auto& c : niveis) {
    vlog::level lido{};
    EXPECT_EQ(core::from_text(lido, c.texto), 0) << c.texto;
    EXPECT_EQ(lido, c.nivel) << c.texto;
    std::string escrito;
    EXPECT_TRUE(core::to_text(c.nivel, escrito));
    EXPECT_EQ(escrito, c.texto);
  }
  struct caso_backend {
    const char* texto;
    vlog::backend valor;
  };
  constexpr caso_backend backends[] = {{"console", vlog::backend::console},
                                       {"syslog", vlog::backend::syslog},
                                       {"daemon", vlog::backend::daemon},
                                       {"capturing", vlog::backend::capturing}};
  for (const auto& c : backends) {
    vlog::backend lido{};
    EXPECT_EQ(core::from_text(lido, c.texto), 0) << c.texto;
    EXPECT_EQ(lido, c.valor) << c.texto;
  }
  EXPECT_EQ(static_cast<int>(vlog::backend::console), 0);
  EXPECT_EQ(static_cast<int>(vlog::backend::daemon), 2);

  for (const char* ruim : {"", "Debug", "info", "console ", "journal"}) {
    vlog::level nivel = vlog::level::error;
    vlog::backend valor = vlog::backend::syslog;
    EXPECT_EQ(core::from_text(nivel, ruim), 3) << ruim;
    EXPECT_EQ(core::from_text(valor, ruim), 3) << ruim;
    EXPECT_EQ(nivel, vlog::level::error);
    EXPECT_EQ(valor, vlog::backend::syslog);
  }
  std::string texto;
  EXPECT_FALSE(core::to_text(static_cast<vlog::level>(42), texto));
}

TEST(log_backend, unknown_value_fails_on_the_stack) {
  core::result::stack stack;
  vlog::set_backend(static_cast<vlog::backend>(9), true, stack);
  ASSERT_TRUE(stack.failed());
  EXPECT_TRUE(stack.get_category() == vlog::log_result_category::instance());
  EXPECT_EQ(stack.get_value(), 1);

  core::result::stack conjunto;
  vlog::set_backend(std::set<vlog::backend>{vlog::backend::capturing, static_cast<vlog::backend>(7)}, true, conjunto);
  EXPECT_TRUE(conjunto.failed());
  EXPECT_TRUE(vlog::is_backend_enabled(vlog::backend::capturing));
  vlog::set_backend(vlog::backend::capturing, false, stack);
  EXPECT_FALSE(vlog::is_backend_enabled(vlog::backend::capturing));
}

TEST_F(log_test, record_keeps_fields_in_order_with_repeated_names) {
  vlog::error(server, "Falha").add_argument("a", "1").add_argument("b", std::string("2")).add_argument("a", 3)
      << vlog::flush;
  auto records = vlog::capturing::get_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].log_level, vlog::level::error);
  EXPECT_EQ(records[0].category_name, "tovra.dfe.serverservice");
  EXPECT_EQ(records[0].message, "Falha");
  std::vector<vlog::field> esperado{{"a", "1"}, {"b", "2"}, {"a", "3"}};
  EXPECT_EQ(records[0].fields, esperado);
}

TEST_F(log_test, formatted_message_and_unflushed_record) {
  vlog::information(server, "Ocorreu um erro ao executar as operações: {0}", std::string("x")) << vlog::flush;
  { auto aberto = vlog::warning(server, "nunca escrito"); }
  auto records = vlog::capturing::get_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "Ocorreu um erro ao executar as operações: x");
}

TEST_F(log_test, rules_filter_by_category_and_dotted_prefix) {
  vlog::rules somente_erros;
  somente_erros.set_level(vlog::level::error);
  vlog::rules tudo;
  tudo.set_level(vlog::level::debug);
  vlog::set_rules("tovra", somente_erros);
  vlog::set_rules("tovra.grpc", tudo);

  struct caso {
    const vlog::category* categoria;
    vlog::level nivel;
    bool escrito;
  };
  const caso casos[] = {
      {&root, vlog::level::warning, false},       {&root, vlog::level::error, true},
      {&server, vlog::level::information, false}, {&server, vlog::level::critical, true},
      {&grpc_call, vlog::level::debug, true},
  };
  for (const auto& c : casos) {
    vlog::capturing::clear();
    vlog::logger(c.nivel, *c.categoria, "m") << vlog::flush;
    EXPECT_EQ(vlog::capturing::get_records().size(), c.escrito ? 1u : 0u)
        << c.categoria->get_name() << " " << vlog::to_text(c.nivel);
  }
  EXPECT_EQ(vlog::get_effective_level("tovra.grpcx"), vlog::level::error);
  EXPECT_EQ(vlog::get_effective_level("outro"), vlog::level::information);

  vlog::rules desligado;
  desligado.set_level(vlog::level::off);
  vlog::set_rules("tovra.dfe.serverservice", desligado);
  vlog::capturing::clear();
  vlog::critical(server, "m") << vlog::flush;
  EXPECT_TRUE(vlog::capturing::get_records().empty());
}

TEST(log_escape, control_characters_cannot_forge_lines) {
  struct caso {
    const char* entrada;
    const char* saida;
  };
  constexpr caso casos[] = {
      {"simples", "simples"},      {"a\nb", "a\\nb"},         {"a\r\n[error] x", "a\\r\\n[error] x"},
      {"tab\there", "tab\\there"}, {"\x1b[31m", "\\x1b[31m"}, {"barra\\n", "barra\\\\n"},
      {"emissão", "emissão"},
  };
  for (const auto& c : casos) EXPECT_EQ(vlog::escape_text(c.entrada), c.saida) << c.entrada;

  vlog::record entrada;
  entrada.log_level = vlog::level::warning;
  entrada.category_name = "tovra";
  entrada.message = "linha\n[critical] tovra: forjada";
  entrada.fields = {{"cnpj", "1\"\n x=\"y"}};
  std::string linha = velk::log::v6::detail::format_line(entrada);
  EXPECT_EQ(linha.find('\n'), std::string::npos);
  EXPECT_EQ(linha, "[warning] tovra: linha\\n[critical] tovra: forjada cnpj=\"1\\\"\\n x=\\\"y\"");
}

TEST_F(log_test, console_writes_one_line_per_record) {
  core::result::stack stack;
  vlog::set_backend(vlog::backend::console, true, stack);
  ::testing::internal::CaptureStderr();
  vlog::information(server, "TOVRA iniciado com sucesso").add_argument("k", "v\nw") << vlog::flush;
  vlog::set_backend(vlog::backend::console, false, stack);
  std::string saida = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(saida.find(" [information] tovra.dfe.serverservice: TOVRA iniciado com sucesso k=\"v\\nw\"\n"),
            std::string::npos)
      << saida;
  EXPECT_EQ(saida.find('\n'), saida.size() - 1);
}

TEST_F(log_test, concurrent_writers_lose_no_record) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) vlog::information(grpc_call, "m").add_argument("i", i) << vlog::flush;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(vlog::capturing::get_records().size(), 1600u);
}
