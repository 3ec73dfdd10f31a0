#include "app/servico/status/configurar_backup_result_category.h"

namespace tovra::app::servico::status {

const configurar_backup_result_category& configurar_backup_result_category::instance() {
  static const configurar_backup_result_category object;
  return object;
}

const char* configurar_backup_result_category::name() const noexcept { return "tovra-app-servico-configurarbackup"; }

const char* configurar_backup_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O arquivo de configuração não existe";
    case 2:
      return "Falha ao ler o arquivo de configuração";
    case 3:
      return "Falha ao carregar o arquivo de configuração";
    case 4:
      return "O backup está configurado para ser realizado externamente";
    case 5:
      return "Falha ao transformar dados para o arquivo de configuração";
    case 6:
      return "Falha ao abrir arquivo de configuração";
    case 7:
      return "Falha ao escrever no arquivo de configuração";
    case 8:
      return "Falha ao fechar o arquivo de configuração";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
