#include "rejeicoes/status_category.h"

namespace tovra::rejeicoes_app {

const status_category& status_category::instance() {
  static const status_category the_instance;
  return the_instance;
}

const char* status_category::name() const noexcept { return "tovra-rejeicoes-status"; }

const char* status_category::message(int code) const {
  switch (code) {
    case 1:
      return "Ocorreu um erro na libcurl";
    case 2:
      return "Sem memória suficiente para completar a operação";
    case 3:
      return "Timeout";
    case 4:
      return "O tipo do conteúdo da resposta do webservice é diferente do esperado";
    case 5:
      return "O tipo de um campo do JSON é diferente do esperado";
    case 6:
      return "Um campo do JSON não foi encontrado";
    case 7:
      return "A chave de acesso informada não é válida";
    case 8:
      return "O webservice completou a operação com erros";
  }
  show_invalid_value_message_and_exit(code);
}

velk::core::v6::result::stack::item& raise(velk::core::v6::result::stack& stack, int code) {
  velk::core::v6::result::stack fresh;
  fresh.push_item(status_category::instance(), code);
  stack = std::move(fresh);
  return stack.current();
}

}  // namespace tovra::rejeicoes_app
