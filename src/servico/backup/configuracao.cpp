#include "servico/backup/configuracao.h"

#include <sys/stat.h>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "configuration/arquivo.h"
#include "servico/backup/status.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::backup {

velk::core::v6::expected<tovra::configuration::type::backup> ler_configuracao_backup(const velk::io::v6::path& caminho,
                                                                                     bool obrigatorio) {
  struct stat info {};
  if (!obrigatorio && ::lstat(caminho.to_string().c_str(), &info) != 0 && errno == ENOENT)
    return tovra::configuration::type::backup{};

  auto bytes = app::configuration::ler_arquivo(caminho);
  if (!bytes) {
    log::error_config(
        log::categoria::backup,
        velk::core::v6::text_formatter::format("Falha ao ler arquivo de configuração: {0}", caminho.to_string()),
        bytes.get_error());
    definir_status_backup({false, bytes.get_error().get_message()});
    return bytes.get_error();
  }
  auto registro = tovra::configuration::type::backup::montar(bytes.value());
  if (!registro) {
    definir_status_backup({false, registro.get_error().get_message()});
    return registro.get_error();
  }
  return registro;
}

}  // namespace tovra::app::backup
