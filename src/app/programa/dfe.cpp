#include "app/programa/dfe.h"

#include <semaphore.h>
#include <signal.h>
#include <sys/resource.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/chamada/aviso_periodico.h"
#include "app/chamada/envios.h"
#include "app/chamada/processadores.h"
#include "app/chamada/trabalhadores.h"
#include "app/configuracoes.h"
#include "app/diretorios.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/programa/arenas.h"
#include "app/programa/initializer.h"
#include "app/programa/manutencao.h"
#include "app/programa/sinal_termino.h"
#include "grpc/old_grpc/service_manager.h"
#include "grpc/server.h"
#include "grpc/service/service_manager.h"
#include "kanten/connection.h"
#include "kanten/processo/frame.h"
#include "kanten/server.h"
#include "servico/autorizacao/autorizacao.h"
#include "servico/backup/agendador.h"
#include "servico/chamada.h"
#include "servico/impressao/impressao.h"
#include "servico/standby/standby_documento.h"
#include "velk/erp/erfb/nfe/servico/soap.h"
#include "velk/io/context/runner.h"
#include "velk/launcher/launcher.h"
#include "velk/log/logger.h"

namespace tovra::app::dfe {

namespace {

using velk::log::v6::flush;
const auto& categoria = log::categoria::dfe_serverservice;

void informar(const char* texto) { velk::log::v6::information(categoria, texto) << flush; }

// Live as long as the process: a thread may still read them while the process ends.
std::atomic<bool> executando{false};
// The kanten workers run until the calls in flight have posted their answers.
std::atomic<bool> kanten_ativo{false};

// Kept out of the stack so that a late SIGTERM never posts a destroyed semaphore.
sem_t semaforo_termino;

void aplicar_configuracoes(const tovra::configuration::type::service& servico) {
  definir_timeout_receita_nfce(static_cast<std::int64_t>(servico.timeout_receita_nfce_ms()));
  definir_timeout_receita_nfe(static_cast<std::int64_t>(servico.timeout_receita_nfe_ms()));
  velk::erp::v10::erfb::nfe::servico::definir_timeout_conexao_padrao(
      std::chrono::milliseconds(servico.opt_timeout_conexao_receita_ms()));
  definir_duracao_standby(static_cast<std::int64_t>(servico.duracao_standby_minutos()));
  definir_obter_certificado_habilitado(servico.opt_obter_certificado());
  definir_validade_reivindicacao(std::chrono::seconds(servico.opt_validade_reivindicacao_segundos()));
  auto limites = servico.opt_limites();
  if (!limites) return;
  if (auto grupo = limites->opt_consulta_filtros()) {
    definir_consulta_filtros_max_age_data_emissao_in_months(grupo->opt_max_age_data_emissao_in_months());
    definir_consulta_filtros_max_interval_data_emissao_in_days(grupo->opt_max_interval_data_emissao_in_days());
  }
  if (auto grupo = limites->opt_download_xml()) {
    definir_download_xml_max_age_data_emissao_in_months(grupo->opt_max_age_data_emissao_in_months());
    definir_download_xml_max_interval_data_emissao_in_days(grupo->opt_max_interval_data_emissao_in_days());
  }
  if (auto grupo = limites->opt_importacao_xml())
    definir_importacao_xml_max_age_data_emissao_in_months(grupo->opt_max_age_data_emissao_in_months());
}

// The bounds of the calls in flight, of the exchanges per endpoint of the
// tax authority and of all its endpoints together, and the check before
// every exchange.
void aplicar_limites(const tovra::configuration::type::service& servico) {
  chamada::trabalhadores_chamadas().definir_maximo(servico.max_chamadas_em_andamento());
  chamada::envios_chamadas().definir_maximo(servico.max_envios_por_web_service());
  chamada::envios_chamadas().definir_maximo_todos(servico.max_envios_em_andamento());
  velk::erp::v10::erfb::nfe::servico::definir_vigia_troca(&chamada::antes_da_troca);
  velk::log::v6::information(categoria,
                             "Chamadas em andamento: até {0}; envios por web service da receita: até {1}; envios "
                             "em andamento à receita: até {2}",
                             servico.max_chamadas_em_andamento(), servico.max_envios_por_web_service(),
                             servico.max_envios_em_andamento())
      << flush;
  velk::log::v6::information(categoria, "Chamadas nos processadores ao mesmo tempo: até {0}",
                             static_cast<std::uint64_t>(chamada::processadores_chamadas().maximo()))
      << flush;
}

// The bound of malloc's arenas, set as the program began.
void informar_arenas() {
  const auto& arenas = programa::arenas_limitadas();
  if (arenas.maximo == 0) {
    velk::log::v6::warning(categoria, "Não foi possível limitar as arenas de memória do malloc") << flush;
  } else if (arenas.origem != nullptr) {
    velk::log::v6::information(categoria, "Arenas de memória do malloc: até {0} ({1})",
                               static_cast<std::uint64_t>(arenas.maximo), arenas.origem)
        << flush;
  } else {
    velk::log::v6::information(categoria, "Arenas de memória do malloc: até {0}",
                               static_cast<std::uint64_t>(arenas.maximo))
        << flush;
  }
}

using resultado_turno = velk::core::v6::expected<void, velk::core::v6::error>;

void pausar_20ms() {
  timespec restante{0, 20000000};
  while (::nanosleep(&restante, &restante) != 0 && errno == EINTR) {
  }
}

// A turn that ended for want of memory: its work waits for the next turn.
bool sem_memoria(const resultado_turno& resultado) {
  using velk::io::v6::context::runner_error;
  const auto* erro = resultado.get_error().get_if<runner_error>();
  return erro != nullptr && erro->get_kind() == runner_error::kind::out_of_memory;
}

// A kanten worker: runs turns of the runner while the server runs; a failed
// turn stops the whole server through SIGTERM, but for one that ran out of
// memory, after which the next turn tries again.
void executar_operacoes(resultado_turno& resultado, velk::io::v6::context::runner& runner) {
  velk::core::v6::result::stack stack;
  velk::launcher::v6::thread_initialize(stack);
  while (kanten_ativo.load()) {
    resultado = runner.run();
    if (!resultado.has_value()) {
      // Without memory for the line the server still stops.
      try {
        velk::log::v6::information(categoria, "Ocorreu um erro ao executar as operações: {0}",
                                   resultado.get_error().get_message())
            << flush;
      } catch (...) {
      }
      if (sem_memoria(resultado)) {
        resultado = {};
      } else {
        executando.store(false);
        kanten_ativo.store(false);
        ::raise(SIGTERM);
      }
    }
    // A turn's completions may have used the databases (a print-service
    // reply that went out settles its claim): nothing is held across the
    // pause.
    servico::etapa_concluida();
    pausar_20ms();
  }
}

// A server that cannot listen ends the start-up: its port is in use or its
// address is not of this host.
bool iniciar_grpc(grpc::server& servidor, const char* nome, const std::string& endereco) {
  auto porta = servidor.start();
  if (!porta.has_value()) {
    velk::log::v6::error(categoria, "Erro ao iniciar o servidor {0}: {1}", nome, porta.get_error().get_message())
        << flush;
    return false;
  }
  velk::log::v6::information(categoria, "Servidor {0} escutando na porta {1}", nome, porta.value())
          .add_argument("endereco", endereco)
      << flush;
  return true;
}

void parar_grpc(grpc::server& legado, grpc::server& atual) {
  legado.stop();
  atual.stop();
}

std::string texto_sistema(int codigo) {
  char buffer[256];
  return ::strerror_r(codigo, buffer, sizeof buffer);
}

// The soft limit of open descriptors goes up to the hard one: the default of
// a normal user or a service (1,024) is below what kanten connections alone
// may take. The kanten connections then get what is left after a reserve
// for the databases, the tax authority's exchanges and the gRPC servers.
void ajustar_limite_descritores() {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0) {
    velk::log::v6::warning(categoria, "Não foi possível ler o limite de descritores de arquivo: {0}",
                           texto_sistema(errno))
        << flush;
    return;
  }
  if (limite.rlim_cur < limite.rlim_max) {
    rlimit elevado = limite;
    elevado.rlim_cur = limite.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &elevado) == 0) {
      limite = elevado;
    } else {
      velk::log::v6::warning(categoria,
                             "Não foi possível elevar o limite de descritores de arquivo de {0} para {1}: {2}",
                             static_cast<std::uint64_t>(limite.rlim_cur), static_cast<std::uint64_t>(limite.rlim_max),
                             texto_sistema(errno))
          << flush;
    }
  }
  auto configuracao = kanten::connection::obter_configuracao();
  configuracao.maximo_conexoes = kanten::connection::limite_de_conexoes(limite.rlim_cur);
  kanten::connection::definir_configuracao(configuracao);
  velk::log::v6::information(categoria, "Limite de descritores de arquivo: {0} (máximo {1}); conexões kanten: até {2}",
                             static_cast<std::uint64_t>(limite.rlim_cur), static_cast<std::uint64_t>(limite.rlim_max),
                             static_cast<std::uint64_t>(configuracao.maximo_conexoes))
      << flush;
}

// The official schema package among the server's shared files, when it is
// installed there: imported documents are validated against it.
void localizar_esquemas() {
  const std::string pasta = obter_diretorios().compartilhado + "/schemas/nfe-PL_010_V1.30";
  std::error_code erro;
  if (!std::filesystem::is_regular_file(pasta + "/nfe_v4.00.xsd", erro)) return;
  definir_pasta_esquemas_nfe(pasta);
  velk::log::v6::information(categoria, "Esquemas da NF-e: {0}", pasta) << flush;
}

}  // namespace

int main() {
  informar("Inicializando as dependências...");
  velk::core::v6::result::stack stack;
  velk::launcher::v6::global_initialize(stack);
  if (stack.failed()) {
    log::error_stack(categoria, "Erro ao inicializar as dependências", stack);
    return 1;
  }
  ajustar_limite_descritores();

  if (!initializer::obter_configuracoes_proxy()) return 1;
  if (!initializer::conectar_banco_de_dados()) return 1;
  if (!initializer::instalar_sinal_termino(&semaforo_termino)) return 1;

  auto servico = initializer::obter_configuracoes_servidor();
  if (!servico.has_value()) return 1;
  aplicar_configuracoes(servico.value());
  aplicar_limites(servico.value());
  informar_arenas();
  localizar_esquemas();

  informar("Iniciando servidor OldGRPC...");
  auto old_grpc =
      std::make_unique<grpc::server>(servico.value().old_grpc(), std::make_unique<old_grpc::service_manager>());
  if (!iniciar_grpc(*old_grpc, "OldGRPC", servico.value().old_grpc().opt_endereco())) return 1;
  informar("Iniciando servidor GRPC...");
  auto atual =
      std::make_unique<grpc::server>(servico.value().grpc(), std::make_unique<grpc::service::service_manager>());
  if (!iniciar_grpc(*atual, "GRPC", servico.value().grpc().opt_endereco())) {
    old_grpc->stop();
    return 1;
  }

  informar("Iniciando servidor...");
  velk::io::v6::context::runner runner;
  if (!runner.start().has_value()) {
    velk::log::v6::error(categoria, "Erro ao iniciar o contexto de execução das operações...") << flush;
    return 1;
  }
  kanten::processo::registrar_processos();
  auto criado = kanten::server::criar(runner);
  if (!criado.has_value()) {
    velk::log::v6::error(categoria, "Erro ao abrir o servidor Tovra: {0}", criado.get_error().get_message()) << flush;
    (void)runner.stop();
    parar_grpc(*old_grpc, *atual);
    return 1;
  }
  kanten::server servidor = std::move(criado).value();
  const auto kanten_endpoint = servico.value().kanten();
  in_addr endereco_kanten{};
  if (kanten_endpoint.port() > 65535 ||
      ::inet_pton(AF_INET, kanten_endpoint.opt_endereco().c_str(), &endereco_kanten) != 1 ||
      !servidor
           .escutar({velk::network::v8::ipv4_protocol::address(ntohl(endereco_kanten.s_addr)),
                     static_cast<std::uint16_t>(kanten_endpoint.port())})
           .has_value()) {
    velk::log::v6::error(categoria, "Erro ao iniciar o socket do servidor Tovra...") << flush;
    (void)runner.stop();
    parar_grpc(*old_grpc, *atual);
    return 1;
  }
  velk::log::v6::information(categoria, "Servidor {0} escutando na porta {1}", "Kanten", kanten_endpoint.port())
          .add_argument("endereco", kanten_endpoint.opt_endereco())
      << flush;

  executando.store(true);
  kanten_ativo.store(true);
  std::vector<resultado_turno> resultados;
  std::vector<std::thread> operacoes;
  manutencao manutencao_diaria([] { standby_documento::instancia().expurgar(); });
  // A thread that cannot be created ends the start-up; those already running stop first.
  try {
    resultados.resize(kanten_endpoint.process_threads());
    operacoes.reserve(resultados.size());
    for (auto& resultado : resultados)
      operacoes.emplace_back(executar_operacoes, std::ref(resultado), std::ref(runner));
    manutencao_diaria.iniciar();
    backup::backup_scheduler::iniciar();
    chamada::iniciar_avisos_periodicos();
  } catch (const std::exception& e) {
    velk::log::v6::error(categoria, "Erro ao criar as threads do servidor Tovra: {0}", std::string(e.what())) << flush;
    executando.store(false);
    kanten_ativo.store(false);
    (void)servidor.fechar();
    backup::backup_scheduler::parar();
    chamada::parar_avisos_periodicos();
    for (auto& t : operacoes) t.join();
    (void)runner.stop();
    return 1;
  }

  informar("TOVRA iniciado com sucesso");
  initializer::aguardar_sinal_termino(&semaforo_termino);

  executando.store(false);
  // No call begins from now on; those in flight finish and are answered.
  auto& trabalhadores = chamada::trabalhadores_chamadas();
  trabalhadores.encerrar();
  // Authorisations waiting on a receipt give up and leave it to the resolver.
  servico::anunciar_encerramento();
  informar("Finalizando servidor OldGRPC...");
  old_grpc->stop();
  informar("Finalizando servidor GRPC...");
  atual->stop();
  informar("Finalizando servidor...");
  (void)servidor.fechar();
  // The door's refusals held for their pace go out now, while the threads
  // that send them run.
  kanten::processo::enviar_recusas_adiadas();
  backup::backup_scheduler::parar();
  // The kanten answers of the last calls are posted before the workers that
  // send them end.
  trabalhadores.parar();
  kanten_ativo.store(false);
  for (auto& t : operacoes) t.join();
  manutencao_diaria.parar();
  // Print-service claims still waiting for the database lapse by themselves.
  servico::encerrar_print_service();
  // The counts of the refusals and failures not yet written, now that no
  // call is left to add to them.
  chamada::parar_avisos_periodicos();

  if (!runner.stop().has_value()) {
    velk::log::v6::error(categoria, "Erro ao finalizar o contexto de execução das operações...") << flush;
    return 1;
  }
  velk::launcher::v6::global_finalize();
  informar("Até logo...");
  return 0;
}

}  // namespace tovra::app::dfe
