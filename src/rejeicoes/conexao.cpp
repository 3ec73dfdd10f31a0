#include "rejeicoes/conexao.h"

namespace tovra::rejeicoes_app {

namespace {
// A plain pointer, not an object with a destructor of its own: it is freed by
// liberar_conexao, which also runs at exit, and must not be destroyed twice.
TOVRA::Sql::Database* conexao_atual = nullptr;
}  // namespace

void definir_conexao(TOVRA::Sql::Database&& conexao) {
  liberar_conexao();
  conexao_atual = new TOVRA::Sql::Database(std::move(conexao));
}

TOVRA::Sql::Database* obter_conexao() { return conexao_atual; }

void liberar_conexao() {
  delete conexao_atual;
  conexao_atual = nullptr;
}

}  // namespace tovra::rejeicoes_app
