#include "app/programa/versao_programa.h"

#include "app/versao_compilacao.h"

#include <iostream>
#include <string>

#include "app/log/categorias.h"
#include "velk/core/version.h"
#include "velk/erp/version.h"
#include "velk/io/version.h"
#include "velk/log/logger.h"

#include "velk/configuration/version.h"
#include "velk/json/version.h"
#include "velk/network/version.h"

namespace tovra::app {

namespace {

constexpr const char* linha_programa = "Servidor TOVRA 2.13.1";
constexpr const char* cabecalho = "Dependências:";

struct biblioteca {
  const char* rotulo;
  std::string versao;
  std::string compilacao;
};

std::vector<biblioteca> bibliotecas() {
  return {
      {"    velk-base.............: ", velk::core::v6::get_version_string(), obter_versao_compilacao_velk_base()},
      {"    velk-configuration....: ", velk::configuration::v5::get_version_string(),
       obter_versao_compilacao_velk_configuration()},
      {"    velk-json.............: ", velk::json::v6::get_version_string(), obter_versao_compilacao_velk_json()},
      {"    velk-io...............: ", velk::io::v6::get_version_string(), obter_versao_compilacao_velk_io()},
      {"    velk-network..........: ", velk::network::v8::get_version_string(), obter_versao_compilacao_velk_network()},
      {"    velk-erp..............: ", velk::erp::v10::get_version_string(), obter_versao_compilacao_velk_erp()},
  };
}

}  // namespace

void imprimir_uso() {
  std::cout << "Utilização: tovra [-h | --help] [--daemon] [--version]\n"
               "\n"
               "Argumentos:\n"
               "  -h, --help                       Mostrar a lista de opções e argumentos\n"
               "  --daemon                         Rodar o programa em segundo plano\n"
               "  --version                        Obter versão do programa e dependências\n"
            << std::endl;
}

void imprimir_versao(bool no_log) {
  if (!no_log) {
    std::cout << linha_programa << '\n' << cabecalho << '\n';
    for (const auto& b : bibliotecas()) std::cout << b.rotulo << b.versao << ", " << b.compilacao << '\n';
    std::cout.flush();
    return;
  }
  using velk::log::v6::flush;
  velk::log::v6::information(log::categoria::raiz, linha_programa) << flush;
  velk::log::v6::information(log::categoria::raiz, cabecalho) << flush;
  for (const auto& b : bibliotecas())
    velk::log::v6::information(log::categoria::raiz, std::string(b.rotulo) + "{0}, {1}", b.versao, b.compilacao)
        << flush;
}

}  // namespace tovra::app
