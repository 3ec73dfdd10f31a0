#include "app/programa/initializer.h"

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "configuration/arquivo.h"
#include "configuration/type/database.h"
#include "configuration/type/proxy.h"
#include "db/connections.h"
#include "db/updater.h"
#include "velk/io/filesystem_entry.h"
#include "velk/log/logger.h"

namespace tovra::app::initializer {

namespace {

using velk::log::v6::flush;
const auto& categoria = log::categoria::initializerserversettings;

class erro_texto {
 public:
  explicit erro_texto(std::string texto) : texto_(std::move(texto)) {}
  std::string message() const { return texto_; }

 private:
  std::string texto_;
};

}  // namespace

bool obter_configuracoes_proxy() {
  velk::log::v6::information(categoria, "Obtendo configurações de proxy...") << flush;
  auto caminho = configuration::obter_caminho_arquivo(tovra::configuration::kind::proxy);
  if (!velk::io::v6::filesystem_entry::exists(caminho)) return true;
  auto bytes = configuration::ler_arquivo(caminho);
  if (!bytes.has_value()) {
    log::error_config(categoria, "Falha ao ler configuração do proxy", bytes.get_error());
    return false;
  }
  auto registro = tovra::configuration::type::proxy::montar(bytes.value());
  if (!registro.has_value()) {
    log::error_config(categoria, "Falha ao converter dados da configuração do proxy", registro.get_error());
    return false;
  }
  const auto& p = registro.value();
  if (p.port() > 65535) {
    velk::log::v6::error(categoria, "Falha ao converter dados da configuração do proxy")
            .add_argument("field", "<doc>.port")
        << flush;
    return false;
  }
  definir_proxy(velk::network::v6::proxy(p.host(), static_cast<std::uint16_t>(p.port()), p.user(), p.password()));
  return true;
}

bool conectar_banco_de_dados() {
  velk::log::v6::information(categoria, "Conectando ao banco de dados...") << flush;
  auto bytes = configuration::ler_arquivo(configuration::obter_caminho_arquivo(tovra::configuration::kind::database));
  if (!bytes.has_value()) {
    log::error_config(categoria, "Falha ao ler arquivo de configuração do banco de dados", bytes.get_error());
    return false;
  }
  auto registro = tovra::configuration::type::database::montar(bytes.value());
  if (!registro.has_value()) {
    log::error_config(categoria, "Falha ao montar configuração do banco de dados a partir do arquivo",
                      registro.get_error());
    return false;
  }
  velk::core::v6::result::stack stack;
  auto urls = db::updater::atualizar_todos(registro.value(), stack);
  if (stack.failed()) {
    log::error_stack(categoria, "Falha ao validar os bancos de dados", stack);
    return false;
  }
  database::definir_bancos(urls.principal, urls.xml, registro.value());
  return true;
}

velk::core::v6::expected<tovra::configuration::type::service, velk::core::v6::error> obter_configuracoes_servidor() {
  velk::log::v6::information(categoria, "Obtendo configurações do servidor...") << flush;
  auto caminho = configuration::obter_caminho_arquivo(tovra::configuration::kind::tovra_service);
  if (!velk::io::v6::filesystem_entry::exists(caminho)) {
    velk::log::v6::error(categoria, "Arquivo de configuração do servidor não existe") << flush;
    return velk::core::v6::error(erro_texto("Arquivo de configuração do servidor não existe"));
  }
  auto bytes = configuration::ler_arquivo(caminho);
  if (!bytes.has_value()) {
    log::error_config(categoria, "Falha ao ler arquivo de configuração do servidor", bytes.get_error());
    return bytes.get_error();
  }
  auto registro = tovra::configuration::type::service::montar(bytes.value());
  if (!registro.has_value()) {
    log::error_config(categoria, "Falha ao carregar configurações do servidor a partir do arquivo",
                      registro.get_error());
    return registro.get_error();
  }
  return std::move(registro).value();
}

}  // namespace tovra::app::initializer
