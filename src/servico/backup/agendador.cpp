#include "servico/backup/agendador.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/log/categorias.h"
#include "configuration/arquivo.h"
#include "configuration/kind.h"
#include "servico/backup/configuracao.h"
#include "servico/backup/execucao.h"
#include "servico/backup/status.h"
#include "servico/chamada.h"
#include "velk/log/logger.h"

namespace tovra::app::backup {

namespace {

using velk::log::v6::flush;
const auto& categoria = log::categoria::backup;

constexpr std::int32_t janela_ms = 600000;

std::thread thread_agendador;
std::atomic<bool> parar_agendador{false};
std::condition_variable condicao;
std::mutex mutex_agendador;

std::int64_t milissegundos(const velk::core::v6::time& t) {
  return ((std::int64_t{t.get_hour()} * 60 + t.get_minute()) * 60 + t.get_second()) * 1000 + t.get_milliseconds();
}

}  // namespace

std::optional<velk::core::v6::datetime> horario_devido(const velk::core::v6::datetime& agora,
                                                       const velk::core::v6::time& t) {
  const std::int64_t d = milissegundos(agora.get_time()) - milissegundos(t);
  if (d < 1 || d >= janela_ms) return std::nullopt;
  return velk::core::v6::datetime(agora.get_date(), velk::core::v6::time(t.get_hour(), t.get_minute(), 0, 0),
                                  agora.get_offset());
}

bool backup_existente(const std::string& diretorio, const velk::core::v6::datetime& horario) {
  const std::string procurado = nome_arquivo_backup(horario).substr(0, 15);
  for (const auto& nome : listar_arquivos_backup(diretorio)) {
    // Day, month, year, hour and minute at fixed places; case is ignored.
    if (nome.compare(5, 10, procurado, 5, 10) == 0) return true;
  }
  return false;
}

void executar_ciclo(const std::function<velk::core::v6::datetime()>& relogio) {
  auto config = ler_configuracao_backup(
      app::configuration::obter_caminho_arquivo(tovra::configuration::kind::tovra_backup), false);
  if (!config) {
    velk::log::v6::error(categoria, config.get_error().get_message()) << flush;
    return;
  }
  if (config.value().realizado_externamente()) {
    definir_status_backup({false, "Backup é realizado externamente"});
    return;
  }
  const std::string diretorio = config.value().diretorio().to_string();
  for (const auto& t : config.value().horarios()) {
    const auto horario = horario_devido(relogio(), t);
    if (!horario || backup_existente(diretorio, *horario)) continue;
    const backup_status status = realizar_backup(*horario, config.value());
    if (status.sucesso)
      velk::log::v6::information(categoria, status.mensagem) << flush;
    else
      velk::log::v6::error(categoria, status.mensagem) << flush;
  }
}

namespace backup_scheduler {

void iniciar() {
  parar_agendador.store(false);
  thread_agendador = std::thread(executar);
}

void parar() {
  {
    std::lock_guard<std::mutex> trava(mutex_agendador);
    parar_agendador.store(true);
  }
  condicao.notify_one();
  if (thread_agendador.joinable()) thread_agendador.join();
  thread_agendador = std::thread();
}

void executar() {
  auto inicio = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> trava(mutex_agendador);
  while (!parar_agendador.load()) {
    if (condicao.wait_until(trava, inicio + std::chrono::seconds(10)) != std::cv_status::timeout) continue;
    if (parar_agendador.load()) break;
    inicio = std::chrono::steady_clock::now();
    executar_ciclo(agora_local);
    // Nothing of the databases is held until the next look.
    servico::etapa_concluida();
  }
}

}  // namespace backup_scheduler

}  // namespace tovra::app::backup
