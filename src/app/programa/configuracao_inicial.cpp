#include "app/programa/configuracao_inicial.h"

#include <iostream>
#include <string>

#include "servico/cancelamento/configuracao_cancelamento.h"
#include "configuration/arquivo.h"
#include "configuration/informacoes_adicionais.h"
#include "configuration/web_service_info.h"
#include "configuration/type/cancelamento.h"
#include "configuration/type/contingencia.h"
#include "configuration/type/log.h"
#include "configuration/type/uf.h"
#include "configuration/type/web_server.h"
#include "velk/log/backend.h"
#include "velk/log/rules.h"

namespace tovra::app::programa {

namespace {

// Reads and builds one file; on failure reports the read error's message, or
// "Falha ao carregar configurações do arquivo <path>: <message>".
template <class Registro>
velk::core::v6::optional<Registro> ler(tovra::configuration::kind tipo) {
  auto caminho = configuration::obter_caminho_arquivo(tipo);
  auto bytes = configuration::ler_arquivo(caminho);
  if (!bytes.has_value()) {
    std::cerr << bytes.get_error().get_message() << std::endl;
    return velk::core::v6::nullopt;
  }
  auto registro = Registro::montar(bytes.value());
  if (!registro.has_value()) {
    std::cerr << "Falha ao carregar configurações do arquivo " << caminho.to_string() << ": "
              << registro.get_error().get_message() << std::endl;
    return velk::core::v6::nullopt;
  }
  return std::move(registro).value();
}

}  // namespace

bool configurar_log() {
  auto registro = ler<tovra::configuration::type::log>(tovra::configuration::kind::log);
  if (!registro) return false;
  velk::core::v6::result::stack stack;
  velk::log::v6::set_backend(registro->backends(), true, stack);
  if (stack.failed()) {
    std::cerr << "Falha ao iniciar backend das configurações de log: " << stack.get_message() << std::endl;
    return false;
  }
  for (const auto& [nome, regras] : registro->rules()) velk::log::v6::set_rules(nome, regras);
  return true;
}

bool carregar_configuracoes_iniciais() {
  using tovra::configuration::kind;
  namespace type = tovra::configuration::type;
  bool ok = false;
  if (auto uf = ler<type::uf>(kind::tovra_uf)) {
    informacoes_adicionais::definir_ufs(*uf);
    if (auto web_server = ler<type::web_server>(kind::tovra_web_server)) {
      if (auto contingencia = ler<type::contingencia>(kind::tovra_contingencia)) {
        web_service_info::carregar_tabela(web_service_info::obter_tabela(), *web_server, *contingencia);
        if (auto cancelamento = ler<type::cancelamento>(kind::tovra_cancelamento)) {
          definir_configuracao_cancelamento(*cancelamento);
          ok = true;
        }
      }
    }
  }
  if (!ok) std::cerr << "Falha ao inicializar configurações" << std::endl;
  return ok;
}

}  // namespace tovra::app::programa
