#include "servico/backup/operacoes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/configurar_backup_result_category.h"
#include "configuration/arquivo.h"
#include "configuration/kind.h"
#include "configuration/type/backup.h"
#include "servico/backup/configuracao.h"
#include "servico/backup/execucao.h"
#include "velk/io/private_file.h"
#include "velk/log/logger.h"

namespace tovra::app::backup {

backup_status executar_backup_agora() {
  auto config = ler_configuracao_backup(
      app::configuration::obter_caminho_arquivo(tovra::configuration::kind::tovra_backup), true);
  if (!config) {
    velk::log::v6::error(log::categoria::backup, config.get_error().get_message()) << velk::log::v6::flush;
    return obter_status_backup();
  }
  if (config.value().realizado_externamente()) {
    definir_status_backup({false, "Backup é realizado externamente"});
    return obter_status_backup();
  }
  const backup_status status = realizar_backup(agora_local(), config.value());
  if (status.sucesso)
    velk::log::v6::information(log::categoria::backup, status.mensagem) << velk::log::v6::flush;
  else
    velk::log::v6::error(log::categoria::backup, status.mensagem) << velk::log::v6::flush;
  return status;
}

}  // namespace tovra::app::backup

namespace tovra::app::servico {

namespace {

using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using categoria_configurar = status::configurar_backup_result_category;

std::string erro_sistema(const char* operacao) { return std::string(operacao) + ": " + std::strerror(errno); }

// Replaces the file atomically, keeping its owner, with mode 0600, so that a
// reader sees the old or the new content and never a partial one.
void regravar(const std::string& caminho, const velk::core::v6::byte_array& bytes, stack& s) {
  struct stat atual {};
  if (::lstat(caminho.c_str(), &atual) != 0 || !S_ISREG(atual.st_mode)) {
    push<categoria_configurar, 6>(s, std::string_view(erro_sistema("lstat")));
    return;
  }
  velk::io::v6::rewrite_options opcoes;
  opcoes.owner = std::pair{atual.st_uid, atual.st_gid};
  const auto r = velk::io::v6::rewrite_private_file(
      velk::io::v6::path{caminho}, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), opcoes);
  if (r) return;
  const auto* e = r.get_error().get_if<velk::io::v6::private_file_error>();
  const std::string operacao = e->get_operation();
  errno = e->get_error_number();
  if (operacao == "mkostemp")
    push<categoria_configurar, 6>(s, std::string_view(erro_sistema("mkostemp")));
  else if (operacao == "fchmod" || operacao == "fchown")
    push<categoria_configurar, 6>(s, std::string_view(erro_sistema("fchmod")));
  else if (operacao == "write" || operacao == "fsync")
    push<categoria_configurar, 7>(s, std::string_view(erro_sistema("write")));
  else
    push<categoria_configurar, 8>(s, std::string_view(erro_sistema(operacao.c_str())));
}

}  // namespace

resposta::backup backup() {
  const auto status = app::backup::executar_backup_agora();
  if (status.sucesso)
    velk::log::v6::information(log::categoria::servico_backup, "Backup realizado com sucesso") << velk::log::v6::flush;
  return {status.sucesso, status.mensagem};
}

void configurar_backup(const requisicao::configurar_backup& r, stack& s) {
  const auto& c = log::categoria::servico_configurarbackup;
  velk::log::v6::information(c, "Iniciando processo de configuração do backup") << velk::log::v6::flush;
  [&] {
    const auto caminho = app::configuration::obter_caminho_arquivo(tovra::configuration::kind::tovra_backup);
    const std::string texto = caminho.to_string();
    struct stat info {};
    if (::lstat(texto.c_str(), &info) != 0) {
      push<categoria_configurar, 1>(s, std::string_view(texto));
      return;
    }
    auto bytes = app::configuration::ler_arquivo(caminho);
    if (!bytes) {
      push<categoria_configurar, 2>(s, std::string_view(texto), std::string_view(bytes.get_error().get_message()));
      return;
    }
    auto config = tovra::configuration::type::backup::montar(bytes.value());
    if (!config) {
      push<categoria_configurar, 3>(s, std::string_view(texto), std::string_view(config.get_error().get_message()));
      return;
    }
    if (config.value().realizado_externamente()) {
      push<categoria_configurar, 4>(s);
      return;
    }
    auto novo = config.value();
    novo.set_diretorio(r.diretorio);
    novo.set_horarios(r.hora_backup);
    auto gerado = tovra::configuration::type::backup::gerar(novo);
    if (!gerado) {
      push<categoria_configurar, 5>(s, std::string_view(gerado.get_error().get_message()));
      return;
    }
    regravar(texto, gerado.value(), s);
  }();
  if (s.failed())
    log::error_stack(c, "Falha ao realizar processo de configuração do backup", s);
  else
    velk::log::v6::information(c, "Processo de configuração do backup finalizado com sucesso") << velk::log::v6::flush;
}

}  // namespace tovra::app::servico
