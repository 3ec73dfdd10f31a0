#include "app/status/consultar_result_category.h"

namespace tovra::app::status {

const consultar_result_category& consultar_result_category::instance() {
  static const consultar_result_category object;
  return object;
}

const char* consultar_result_category::name() const noexcept { return "tovra-app-consultar"; }

const char* consultar_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Situações informadas na consulta não são válidas";
    case 2:
      return "Data de filtro informada é mais antiga que o prazo estabelecido";
    case 3:
      return "Intervalo de datas é maior que o prazo estabelecido";
    case 4:
      return "Padrão dos filtros de consulta não encontrado";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::status
