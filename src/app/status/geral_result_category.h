#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "app/status/erro_sql.h"
#include "velk/core/result.h"

namespace tovra::app::status {

// Sets the arguments of an SQL error on an item: "tovra_sql_category",
// "tovra_sql_value", "tovra_sql_message" and, with driver details, the three
// "tovra_sql_driver_" arguments, in the iteration order of a hash map.
template <erro_sql Erro>
void adicionar_argumentos_erro_sql(velk::core::v6::result::stack::item& item, const Erro& erro) {
  const std::error_code codigo = erro.code();
  std::unordered_map<std::string, std::string> argumentos;
  argumentos.emplace("tovra_sql_category", codigo.category().name());
  argumentos.emplace("tovra_sql_value", std::to_string(codigo.value()));
  argumentos.emplace("tovra_sql_message", codigo.category().message(codigo.value()));
  const auto driver = erro.driverError();
  if (driver) {
    argumentos.emplace("tovra_sql_driver_code", utf8(driver->code()));
    argumentos.emplace("tovra_sql_driver_message", utf8(driver->message()));
    argumentos.emplace("tovra_sql_driver_sqlstate", utf8(driver->sqlState()));
  }
  for (const auto& [nome, valor] : argumentos) item.set_argument(nome, valor);
}

// Result category "tovra-app-geral": an internal error, a failed database
// access, or a reading or writing of XML that ran out of memory (3: the
// server's failure, never the document's).
class geral_result_category final : public velk::core::v6::result::category {
 public:
  template <int N>
  using code = velk::core::v6::result::code<geral_result_category, N>;
  using item = velk::core::v6::result::stack::item;

  static const geral_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(item& it, code<1>, std::string_view debug_operation, std::string_view debug_message) const {
    it.set_argument("debug_operation", debug_operation);
    it.set_argument("debug_message", debug_message);
  }
  template <erro_sql Erro>
  void create(item& it, code<1>, const Erro& erro) const {
    adicionar_argumentos_erro_sql(it, erro);
  }
  template <erro_sql Erro>
  void create(item& it, code<2>, const Erro& erro) const {
    adicionar_argumentos_erro_sql(it, erro);
  }
  void create(item&, code<3>) const {}

 private:
  geral_result_category() = default;
};

}  // namespace tovra::app::status
