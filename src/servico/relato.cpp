#include "servico/relato.h"

#include <string_view>

#include "app/servico/status/item_relatado.h"
#include "app/status/geral_result_category.h"
#include "sql/error.h"
#include "velk/erp/erfb/nfe/servico/result_category.h"

namespace tovra::app::servico {

namespace {

using item = velk::core::v6::result::stack::item;

// The SQL layer's code for a failure only the client library can tell.
constexpr int falha_do_driver = 12;

const item& falha_no_banco() {
  static const item i(app::status::geral_result_category::instance(), 2);
  return i;
}

}  // namespace

const item& item_ao_cliente(const item& i) {
  if (i.get_category() == tovra::sql::status_category::instance() && i.get_value() == falha_do_driver)
    return falha_no_banco();
  return i;
}

const item& item_relatado_ao_cliente(const velk::core::v6::result::stack& stack) {
  return item_ao_cliente(status::item_relatado(stack));
}

const char* mensagem_ao_cliente(const velk::core::v6::result::stack& stack) {
  return item_ao_cliente(stack.current()).get_message();
}

bool conexao_sem_envio(const velk::core::v6::result::stack& stack) {
  return !stack.empty() && stack.get_category() == velk::erp::v10::erfb::nfe::servico_result_category::instance() &&
         stack.get_value() == 6;
}

bool argumento_ao_cliente(const velk::core::v6::result::stack::argument& argumento) {
  const std::string_view nome = argumento.get_name();
  return !nome.starts_with("tovra_sql_") && !nome.starts_with("driver_");
}

}  // namespace tovra::app::servico
