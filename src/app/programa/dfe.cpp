#include "app/programa/dfe.h"

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/programa/initializer.h"
#include "app/programa/manutencao.h"
#include "app/programa/sinal_termino.h"
#include "kanten/server.h"
#include "velk/io/context/runner.h"
#include "velk/launcher/launcher.h"
#include "velk/log/logger.h"

namespace tovra::app::dfe {

namespace {

using velk::log::v6::flush;
const auto& categoria = log::categoria::dfe_serverservice;

void informar(const char* texto) { velk::log::v6::information(categoria, texto) << flush; }

// Lives as long as the process: a thread may still read it while the process ends.
std::atomic<bool> executando{false};

// Kept out of the stack so that a late SIGTERM never posts a destroyed semaphore.
sem_t semaforo_termino;

void aplicar_configuracoes(const tovra::configuration::type::service& servico) {
    definir_timeout_receita_nfce(static_cast<std::int64_t>(servico.timeout_receita_nfce_ms()));
    definir_timeout_receita_nfe(static_cast<std::int64_t>(servico.timeout_receita_nfe_ms()));
    definir_duracao_standby(static_cast<std::int64_t>(servico.duracao_standby_minutos()));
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

// Body of a kanten worker: turns of the runner with a pause between them. A
// failed turn stops the server in order through SIGTERM.
void executar_operacoes(velk::io::v6::context::runner& runner) {
    velk::core::v6::result::stack stack;
    velk::launcher::v6::thread_initialize(stack);
    while (executando.load()) {
        auto resultado = runner.run();
        if (!resultado) {
            velk::log::v6::information(categoria, "Ocorreu um erro ao executar as operações: {0}",
                                       resultado.get_error().get_message())
                << flush;
            executando.store(false);
            std::raise(SIGTERM);
        }
        timespec pausa{0, 20'000'000};
        while (::nanosleep(&pausa, &pausa) != 0 && errno == EINTR) {
        }
    }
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

    if (!initializer::obter_configuracoes_proxy()) return 1;
    if (!initializer::conectar_banco_de_dados()) return 1;
    if (!initializer::instalar_sinal_termino(&semaforo_termino)) return 1;

    auto servico = initializer::obter_configuracoes_servidor();
    if (!servico.has_value()) return 1;
    aplicar_configuracoes(servico.value());

    informar("Servidor OldGRPC não faz parte desta compilação; não será iniciado");
    informar("Servidor GRPC não faz parte desta compilação; não será iniciado");
    informar("Iniciando servidor...");
    velk::io::v6::context::runner runner;
    if (!runner.start()) {
        velk::log::v6::error(categoria, "Erro ao iniciar o contexto de execução das operações...") << flush;
        return 1;
    }
    std::optional<tovra::app::kanten::server> servidor_kanten;
    {
        auto criado = tovra::app::kanten::server::criar(runner);
        if (!criado) {
            velk::log::v6::error(categoria, "Erro ao abrir o servidor Tovra: {0}", criado.get_error().get_message())
                << flush;
            (void)runner.stop();
            return 1;
        }
        servidor_kanten.emplace(std::move(criado).value());
    }
    const auto kanten = servico.value().kanten();
    if (!servidor_kanten->escutar({velk::network::v8::ipv4_protocol::address::from_any(),
                                   static_cast<std::uint16_t>(kanten.port())})) {
        velk::log::v6::error(categoria, "Erro ao iniciar o socket do servidor Tovra...") << flush;
        servidor_kanten.reset();
        (void)runner.stop();
        return 1;
    }

    executando.store(true);
    std::vector<std::thread> operacoes;
    for (std::uint32_t i = 0; i < kanten.process_threads(); ++i)
        operacoes.emplace_back([&runner] { executar_operacoes(runner); });
    informar("Registro de standby de documentos não faz parte desta compilação; a manutenção não expurga nada");
    manutencao manutencao_diaria([] {});
    manutencao_diaria.iniciar();
    informar("Agendador de backup não faz parte desta compilação; não será iniciado");

    informar("TOVRA iniciado com sucesso");
    initializer::aguardar_sinal_termino(&semaforo_termino);

    executando.store(false);
    informar("Finalizando servidor OldGRPC...");
    informar("Finalizando servidor GRPC...");
    informar("Finalizando servidor...");
    (void)servidor_kanten->fechar();
    for (auto& t : operacoes) t.join();
    manutencao_diaria.parar();

    int status = 0;
    if (!runner.stop()) {
        velk::log::v6::error(categoria, "Erro ao finalizar o contexto de execução das operações...") << flush;
        status = 1;
    } else {
        velk::launcher::v6::global_finalize();
        informar("Até logo...");
    }
    servidor_kanten.reset();
    return status;
}

}  // namespace tovra::app::dfe
