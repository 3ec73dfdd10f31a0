#include "app/programa/dfe.h"

#include <semaphore.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/programa/initializer.h"
#include "app/programa/manutencao.h"
#include "app/programa/sinal_termino.h"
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
    informar("Servidor kanten não faz parte desta compilação; não será iniciado");

    executando.store(true);
    std::vector<std::thread> operacoes;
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
    for (auto& t : operacoes) t.join();
    manutencao_diaria.parar();

    velk::launcher::v6::global_finalize();
    informar("Até logo...");
    return 0;
}

}  // namespace tovra::app::dfe
