#include <iostream>
#include <string>
#include <string_view>

#include "app/diretorios.h"
#include "app/programa/arenas.h"
#include "app/programa/canc.h"
#include "app/programa/configuracao_inicial.h"
#include "app/programa/dfe.h"
#include "app/programa/versao_programa.h"
#include "app/util/ambiente.h"
#include "app/util/daemon.h"
#include "velk/launcher/launcher.h"
#include "velk/log/backend.h"

namespace {

// Makes global_initialize set up the HTTP support of the web-service clients.
const bool curl_solicitado = (velk::launcher::v6::curl::request_initialization(), true);

std::string_view nome_base(const char* caminho) {
  std::string_view texto = caminho ? caminho : "";
  auto barra = texto.rfind('/');
  return barra == std::string_view::npos ? texto : texto.substr(barra + 1);
}

// The option name of an argument and where it starts in the argument.
std::string_view nome_opcao(std::string_view argumento, std::string_view& desde_o_nome) {
  if (argumento.size() >= 2 && argumento.starts_with("--")) {
    desde_o_nome = argumento.substr(2);
    return desde_o_nome.substr(0, desde_o_nome.find('='));
  }
  if (argumento.starts_with("-")) {
    desde_o_nome = argumento.substr(1);
    return desde_o_nome.substr(0, 1);
  }
  desde_o_nome = argumento;
  return argumento;
}

bool iniciar_backend(velk::log::v6::backend valor, const char* falha) {
  velk::core::v6::result::stack stack;
  velk::log::v6::set_backend(valor, true, stack);
  if (!stack.failed()) return true;
  std::cerr << falha << stack.get_message() << std::endl;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  tovra::app::programa::limitar_arenas();
  (void)curl_solicitado;
  bool daemon = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view desde_o_nome;
    std::string_view nome = nome_opcao(argv[i], desde_o_nome);
    if (nome == "help" || nome == "h") {
      tovra::app::imprimir_uso();
      return 0;
    }
    if (nome == "daemon") {
      daemon = true;
      continue;
    }
    if (nome == "version") {
      tovra::app::imprimir_versao(false);
      return 0;
    }
    std::cerr << "Argumento inválido: " << desde_o_nome << std::endl;
    tovra::app::imprimir_uso();
    return 1;
  }

  const std::string programa(nome_base(argc > 0 ? argv[0] : nullptr));
  tovra::app::obter_diretorios();

  if (!tovra::app::programa::configurar_log()) return 1;

  if (!daemon) {
    if (!iniciar_backend(velk::log::v6::backend::console, "Falha ao iniciar emissão de log pelo console: ")) return 1;
  } else if (tovra::util::existe_variavel_ambiente("TOVRA_DAEMON_TYPE") &&
             tovra::util::obter_variavel_ambiente("TOVRA_DAEMON_TYPE") == "sysv") {
    if (!tovra::util::daemonize()) return 1;
    if (!iniciar_backend(velk::log::v6::backend::daemon, "Falha ao iniciar daemon: ")) return 1;
  }

  if (!tovra::app::programa::carregar_configuracoes_iniciais()) return 1;

  tovra::app::imprimir_versao(true);

  if (programa == "tovra-canc") return tovra::app::canc::main();
  return tovra::app::dfe::main();
}
