#include "rejeicoes/conexao.h"

#include <atomic>

#include "db/connections.h"

namespace tovra::rejeicoes_app {

namespace {
std::atomic<bool> definida{false};
}  // namespace

void definir_conexao(const QUrl& url, std::optional<std::uint32_t> limite) {
  app::database::definir_limite_conexoes(app::database::banco::principal,
                                         limite.value_or(app::database::limite_padrao_conexoes));
  app::database::definir_url_principal(url);
  definida = true;
}

TOVRA::Sql::Database* obter_conexao() {
  if (!definida) return nullptr;
  // A failure to reach the database is met again by the first statement,
  // which reports it.
  TOVRA::Sql::Error erro;
  return &app::database::obter_conexao_principal(erro);
}

void liberar_conexao() {
  if (definida) app::database::devolver_conexoes();
}

}  // namespace tovra::rejeicoes_app
