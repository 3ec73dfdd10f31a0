#include "repository/entity/detail/valor_invalido.h"

#include "app/log/categorias.h"
#include "app/servico/status/geral_result_category.h"
#include "velk/log/logger.h"

namespace tovra::repository::entity::detail {

void valor_invalido(velk::core::v6::result::stack& stack, std::string_view tabela, std::string_view campo,
                    std::string_view valor) {
  velk::core::v6::result::stack nova;
  velk::core::v6::result::push<app::servico::status::geral_result_category, 12>(nova, campo);
  stack = std::move(nova);
  auto linha = velk::log::v6::error(app::log::categoria::database, "Valor inválido lido do banco de dados");
  linha.add_argument("tabela", tabela);
  linha.add_argument("campo", campo);
  linha.add_argument("valor", valor);
  linha << velk::log::v6::flush;
}

}  // namespace tovra::repository::entity::detail
