#include "velk/archive/result_category.h"

namespace velk::archive::v6 {

const result_category& result_category::instance() {
  static const result_category c;
  return c;
}

const char* result_category::name() const noexcept { return "velk-archive"; }

const char* result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O formato de arquivo compactado não é suportado";
    case 2:
      return "O filtro de arquivo compactado não é suportado";
    case 3:
      return "Não foi possível abrir o arquivo compactado";
    case 4:
      return "Não foi possível adicionar a entrada ao arquivo compactado";
    case 5:
      return "Não foi possível gravar os dados da entrada";
    case 6:
      return "Não foi possível finalizar a entrada";
    case 7:
      return "Não foi possível finalizar o arquivo compactado";
    case 8:
      return "Operação fora de ordem no arquivo compactado";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace velk::archive::v6
