#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/cancelamento_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "velk/configuration/parser/error.h"
#include "velk/log/capturing.h"
#include "sql/error.h"
#include "velk/log/log.h"

namespace vlog = velk::log::v6;
namespace result = velk::core::v6::result;
namespace applog = tovra::app::log;
using campos = std::vector<vlog::field>;

namespace {

class categoria_sql_falsa : public std::error_category {
 public:
  const char* name() const noexcept override { return "TOVRA SQL"; }
  std::string message(int valor) const override { return valor == 3 ? "Falha ao executar" : "outra"; }
};
const categoria_sql_falsa categoria_sql;

struct driver_falso {
  QString code() const { return QStringLiteral("1062"); }
  QString message() const { return QStringLiteral("Duplicata na emissão"); }
  QString sqlState() const { return QStringLiteral("23000"); }
};

struct erro_sql_falso {
  std::error_code codigo;
  std::optional<driver_falso> driver;
  std::error_code code() const { return codigo; }
  std::optional<driver_falso> driverError() const { return driver; }
};

const velk::erp::v10::cnpj empresa = velk::erp::v10::cnpj::from_string("11222333000181").value();

class log_estruturado : public ::testing::Test {
 protected:
  void SetUp() override {
    result::stack stack;
    vlog::set_backend(vlog::backend::capturing, true, stack);
    vlog::capturing::clear();
  }
  void TearDown() override {
    result::stack stack;
    vlog::set_backend(vlog::backend::capturing, false, stack);
  }
  static vlog::record unico() {
    auto registros = vlog::capturing::get_records();
    EXPECT_EQ(registros.size(), 1u);
    return registros.empty() ? vlog::record{} : registros.front();
  }
};

}  // namespace

TEST_F(log_estruturado, stack_of_three_items_in_stack_order) {
  result::stack stack;
  result::push<tovra::app::servico::status::cancelamento_result_category, 1>(stack);
  result::push<tovra::app::status::geral_result_category, 1>(stack, std::string_view("Cancelamento"),
                                                             std::string_view("x"));
  result::push<tovra::app::servico::status::geral_result_category, 18>(stack, std::string_view("k"), empresa);

  applog::error_stack_chave_sequencial_cnpj(applog::categoria::servico_cancelar, "Falha ao cancelar", stack,
                                            "35240111222333000181550010000000011000000019", 7, empresa);
  auto r = unico();
  EXPECT_EQ(r.log_level, vlog::level::error);
  EXPECT_EQ(r.category_name, "tovra.servico.cancelar");
  EXPECT_EQ(r.message, "Falha ao cancelar");
  const campos esperados{
      {"chave", "35240111222333000181550010000000011000000019"},
      {"numero_sequencial", "7"},
      {"cnpj", empresa.to_string()},
      {"tovra_rs1_name", "tovra-app-servico-geral"},
      {"tovra_rs1_message", "O documento não pertence à empresa"},
      {"tovra_rs1_args", "chave: k"},
      {"tovra_rs1_args", "cnpj: " + empresa.to_string()},
      {"tovra_rs2_name", "tovra-app-geral"},
      {"tovra_rs2_message", "Ocorreu um erro interno"},
      {"tovra_rs2_args", "debug_operation: Cancelamento"},
      {"tovra_rs2_args", "debug_message: x"},
      {"tovra_rs3_name", "tovra-app-servico-cancelamento"},
      {"tovra_rs3_message", "Prazo de cancelamento superior ao previsto na Legislação"},
  };
  EXPECT_EQ(r.fields, esperados);
}

TEST_F(log_estruturado, sql_error_fields_with_and_without_driver) {
  applog::error_sql_chave_cnpj(applog::categoria::database, "Falha no banco",
                               erro_sql_falso{std::error_code(3, categoria_sql), driver_falso{}}, "", empresa);
  auto com = unico();
  const campos esperados{
      {"cnpj", empresa.to_string()},    {"sql_message", "Falha ao executar"},           {"sql_value", "3"},
      {"sql_category", "TOVRA SQL"},    {"sql_driver_message", "Duplicata na emissão"}, {"sql_driver_code", "1062"},
      {"sql_driver_sqlstate", "23000"},
  };
  EXPECT_EQ(com.fields, esperados);

  vlog::capturing::clear();
  applog::warning_sql(applog::categoria::database, "Aviso", erro_sql_falso{std::error_code(-4, categoria_sql), {}});
  auto sem = unico();
  EXPECT_EQ(sem.log_level, vlog::level::warning);
  EXPECT_EQ(sem.fields, (campos{{"sql_message", "outra"}, {"sql_value", "-4"}, {"sql_category", "TOVRA SQL"}}));
}

TEST_F(log_estruturado, empty_key_and_other_field_types) {
  result::stack vazio;
  applog::warning_stack_chave(applog::categoria::kanten_processo_importarxml, "Aviso", vazio, "");
  EXPECT_TRUE(unico().fields.empty());

  vlog::capturing::clear();
  auto linha = vlog::information(applog::categoria::backup, "Backup");
  applog::add_argument(applog::add_argument(linha, "arquivo", QStringLiteral("emissão")), "longo",
                       QString(600, QChar('a')));
  linha << vlog::flush;
  auto r = unico();
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.fields[0], (vlog::field{"arquivo", "emissão"}));
  EXPECT_EQ(r.fields[1].value, std::string(600, 'a'));
}

TEST_F(log_estruturado, configuration_error_line) {
  namespace parser_error = velk::configuration::v5::parser::error;
  struct outro {
    std::string message() const { return "outro erro"; }
  };
  struct caso {
    velk::core::v6::error erro;
    campos esperados;
  };
  const caso casos[] = {
      {parser_error::make_invalid_value("<doc>.port", 0),
       {{"field", "<doc>.port"}, {"error_message", parser_error::invalid_value("<doc>.port", 0).message()}}},
      {parser_error::make_field_not_found("<doc>.host"),
       {{"field", "<doc>.host"}, {"error_message", parser_error::field_not_found("<doc>.host").message()}}},
      {velk::core::v6::make_error(outro{}), {{"error_message", "outro erro"}}},
  };
  for (const auto& c : casos) {
    vlog::capturing::clear();
    applog::error_config(applog::categoria::initializerserversettings, "Falha ao ler configuração do proxy", c.erro);
    auto r = unico();
    EXPECT_EQ(r.message, "Falha ao ler configuração do proxy");
    EXPECT_EQ(r.fields, c.esperados);
  }
}

TEST_F(log_estruturado, sql_layer_error_record) {
  applog::error_sql(applog::categoria::database, "Falha",
                    TOVRA::Sql::Error(1, TOVRA::Sql::DriverError(QStringLiteral("2002"), QStringLiteral("HY000"),
                                                                 QStringLiteral("Can't connect"))));
  auto r = unico();
  ASSERT_EQ(r.fields.size(), 6u);
  EXPECT_EQ(r.fields[1], (vlog::field{"sql_value", "1"}));
  EXPECT_EQ(r.fields[2], (vlog::field{"sql_category", "TOVRA SQL"}));
  EXPECT_EQ(r.fields[3], (vlog::field{"sql_driver_message", "Can't connect"}));
  EXPECT_EQ(r.fields[4], (vlog::field{"sql_driver_code", "2002"}));
  EXPECT_EQ(r.fields[5], (vlog::field{"sql_driver_sqlstate", "HY000"}));

  result::stack stack;
  result::push<tovra::app::status::geral_result_category, 2>(stack, TOVRA::Sql::Error(1));
  EXPECT_EQ(stack.current().get_arguments().size(), 3u);
}
