#include "app/programa/versao_programa.h"

#include <iostream>
#include <string>

#include "app/log/categorias.h"
#include "velk/core/version.h"
#include "velk/erp/version.h"
#include "velk/io/version.h"
#include "velk/log/logger.h"

// Libraries built in other areas of the tree; a banner line without its
// library says so instead of inventing a version.
#if __has_include("velk/configuration/version.h")
#include "velk/configuration/version.h"
#define TOVRA_VERSAO_CONFIGURATION velk::configuration::v5::get_version_string()
#else
#define TOVRA_VERSAO_CONFIGURATION "indisponível"
#endif
#if __has_include("velk/json/version.h")
#include "velk/json/version.h"
#define TOVRA_VERSAO_JSON velk::json::v6::get_version_string()
#else
#define TOVRA_VERSAO_JSON "indisponível"
#endif
#if __has_include("velk/network/version.h")
#include "velk/network/version.h"
#define TOVRA_VERSAO_NETWORK velk::network::v8::get_version_string()
#else
#define TOVRA_VERSAO_NETWORK "indisponível"
#endif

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
        {"    velk-configuration....: ", TOVRA_VERSAO_CONFIGURATION, obter_versao_compilacao_velk_configuration()},
        {"    velk-json.............: ", TOVRA_VERSAO_JSON, obter_versao_compilacao_velk_json()},
        {"    velk-io...............: ", velk::io::v6::get_version_string(), obter_versao_compilacao_velk_io()},
        {"    velk-network..........: ", TOVRA_VERSAO_NETWORK, obter_versao_compilacao_velk_network()},
        {"    velk-erp..............: ", velk::erp::v10::get_version_string(), obter_versao_compilacao_velk_erp()},
    };
}

}  // namespace

std::string obter_versao_compilacao_velk_base() { return "compilação: 6.0.0"; }
std::string obter_versao_compilacao_velk_configuration() { return "compilação: 5.0.0"; }
std::string obter_versao_compilacao_velk_json() { return "compilação: 6.0.0"; }
std::string obter_versao_compilacao_velk_io() { return "compilação: 6.0.0"; }
std::string obter_versao_compilacao_velk_network() { return "compilação: 8.0.0"; }
std::string obter_versao_compilacao_velk_erp() { return "compilação: 10.0.1"; }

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
