#include "rejeicoes/programa.h"

#include <curl/curl.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "app/log/log.h"
#include "app/status/geral_result_category.h"
#include "app/util/ambiente.h"
#include "app/util/daemon.h"
#include "configuration/arquivo.h"
#include "configuration/type/api_exportador.h"
#include "configuration/type/database.h"
#include "configuration/type/log.h"
#include "db/updater.h"
#include "db/connections.h"
#include "rejeicoes/conexao.h"
#include "rejeicoes/log.h"
#include "rejeicoes/sincronizador.h"
#include "rejeicoes/ws/configuracao.h"
#include "velk/core/text_formatter.h"
#include "velk/core/version.h"
#include "velk/log/backend.h"
#include "velk/log/logger.h"
#include "velk/log/rules.h"

namespace tovra::rejeicoes_app {

namespace {

using velk::core::v6::result::stack;
namespace vlog = velk::log::v6;
namespace cfg = tovra::app::configuration;
using tovra::configuration::kind;

std::atomic<bool> parar{false};
bool log_pronto = false;

constexpr const char* linha_programa = "Exportador de rejeições do Tovra 2.13.1";
constexpr const char* linha_dependencias = "Dependências:";
constexpr const char* compilacao = "compilação: 6.0.0";

// Reads and builds one configuration file; logs and returns nothing on failure.
template <class Registro>
velk::core::v6::optional<Registro> ler_configuracao(kind k) {
  auto bytes = cfg::ler_arquivo(cfg::obter_caminho_arquivo(k));
  if (!bytes) {
    vlog::error(log::principal, bytes.get_error().get_message()) << vlog::flush;
    return {};
  }
  auto registro = Registro::montar(bytes.value());
  if (!registro) {
    vlog::error(log::principal, registro.get_error().get_message()) << vlog::flush;
    return {};
  }
  return registro.value();
}

// Sleeps 500 ms, going on after a signal for the time left.
void dormir_meio_segundo() {
  timespec pedido{0, 500'000'000};
  timespec resto{};
  while (::nanosleep(&pedido, &resto) != 0) {
    if (errno != EINTR) return;
    pedido = resto;
  }
}

bool configurar_log(bool daemon_pedido, bool daemonizado) {
  auto bytes = cfg::ler_arquivo(cfg::obter_caminho_arquivo(kind::log));
  if (!bytes) return false;
  auto configuracao = tovra::configuration::type::log::montar(bytes.value());
  if (!configuracao) return false;
  stack s;
  vlog::set_backend(configuracao.value().backends(), true, s);
  if (s.failed()) return false;
  for (const auto& [nome, regras] : configuracao.value().rules()) vlog::set_rules(nome, regras);
  if (!daemon_pedido) {
    vlog::set_backend(vlog::backend::console, true, s);
  } else if (daemonizado) {
    vlog::set_backend(vlog::backend::daemon, true, s);
  }
  return !s.failed();
}

}  // namespace

void exibir_versao() {
  const char* versao = velk::core::v6::get_version_string();
  if (!log_pronto) {
    std::printf("%s\n%s\n    velk-base....: %s, %s\n", linha_programa, linha_dependencias, versao, compilacao);
    std::fflush(stdout);
    return;
  }
  vlog::information(log::principal, linha_programa) << vlog::flush;
  vlog::information(log::principal, linha_dependencias) << vlog::flush;
  vlog::information(log::principal, "    velk-base....: {0}, {1}", std::string_view(versao),
                    std::string_view(compilacao))
      << vlog::flush;
}

void tratar_sigterm(int) { parar.store(true); }

void conectar_banco(stack& s) {
  vlog::information(log::principal, "Conectando ao banco de dados...") << vlog::flush;
  auto configuracao = ler_configuracao<tovra::configuration::type::database>(kind::database);
  if (!configuracao) {
    velk::core::v6::result::push<app::status::geral_result_category, 1>(s, std::string_view("conectar_banco"),
                                                                        std::string_view("database.json"));
    return;
  }
  stack local;
  const QUrl url = tovra::db::updater::verificar(configuracao->main_database(), local);
  if (local.failed()) {
    app::log::error_stack(log::principal, "Falha ao verificar a versão o banco de dados principal", local);
    s = std::move(local);
    return;
  }
  definir_conexao(url, configuracao->main_database().opt_max_conexoes());
  TOVRA::Sql::Error erro;
  tovra::app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    auto linha = vlog::error(log::principal, "Falha ao conectar ao banco de dados principal");
    app::log::add_sql_error(linha, erro);
    linha << vlog::flush;
    velk::core::v6::result::push<app::status::geral_result_category, 2>(s, erro);
    return;
  }
}

int executar() {
  struct sigaction acao {};
  acao.sa_handler = &tratar_sigterm;
  acao.sa_flags = 0;
  if (::sigemptyset(&acao.sa_mask) != 0) {
    vlog::error(log::principal, "::sigemptyset() failed with {0}", errno) << vlog::flush;
    return 1;
  }
  if (::sigaction(SIGTERM, &acao, nullptr) != 0) {
    vlog::error(log::principal, "::sigaction() failed with {0}", errno) << vlog::flush;
    return 1;
  }
  stack s;
  conectar_banco(s);
  if (s.failed()) return 2;
  auto url = ler_configuracao<tovra::configuration::type::api_url>(kind::xml_exporter_api_url);
  auto autorizacao =
      ler_configuracao<tovra::configuration::type::api_authorization>(kind::xml_exporter_api_authorization);
  if (!url || !autorizacao) return 2;
  ws::definir_configuracao({url->url(), autorizacao->authorization()});

  curl_global_init(CURL_GLOBAL_ALL);
  vlog::information(log::principal, "Inicialização concluida") << vlog::flush;

  using relogio = std::chrono::steady_clock;
  relogio::time_point proxima = relogio::now();
  while (!parar.load()) {
    const relogio::time_point agora = relogio::now();
    if (agora >= proxima) {
      const bool ok = sincronizador::sincronizar();
      liberar_conexao();
      proxima = agora + (ok ? std::chrono::seconds(15) : std::chrono::seconds(120));
    }
    dormir_meio_segundo();
  }
  vlog::information(log::principal, "Finalizando...") << vlog::flush;
  curl_global_cleanup();
  vlog::information(log::principal, "Finalizado") << vlog::flush;
  liberar_conexao();
  return 0;
}

int principal(int argc, char** argv) {
  bool daemon_pedido = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      exibir_versao();
      return 0;
    }
    if (arg == "--daemon") {
      daemon_pedido = true;
      continue;
    }
    std::fprintf(stderr, "Argumento inválido: %s\n", argv[i]);
    return 1;
  }
  bool daemonizado = false;
  if (daemon_pedido && util::existe_variavel_ambiente("TOVRA_DAEMON_TYPE") &&
      util::obter_variavel_ambiente("TOVRA_DAEMON_TYPE") == "sysv") {
    // Files of its own, appended to, so the server's are never touched.
    const std::string relatos = util::diretorio_relatos_daemon();
    if (!util::daemonize({relatos + "/tovra-rejeicoes_stdout.log", relatos + "/tovra-rejeicoes_stderr.log", true}))
      return 1;
    daemonizado = true;
  }
  if (!configurar_log(daemon_pedido, daemonizado)) {
    std::fprintf(stderr, "Falha ao inicializar o sistema de log\n");
    return 2;
  }
  log_pronto = true;
  exibir_versao();
  return executar();
}

}  // namespace tovra::rejeicoes_app
