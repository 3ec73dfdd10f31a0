#include <utility>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "servico/impressao/impressao.h"
#include "servico/xml/comum.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

std::vector<repository::entity::empresa> recuperar_empresas(const requisicao::recuperar_empresas& requisicao,
                                                            velk::core::v6::result::stack& s) {
  namespace vlog = velk::log::v6;
  using velk::core::v6::text_formatter;
  using velk::core::v6::result::push;
  const auto& categoria = log::categoria::servico_recuperarempresas;

  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    velk::core::v6::result::stack nova;
    push<app::status::geral_result_category, 2>(nova, erro);
    s = std::move(nova);
    log::error_sql(categoria, "Falha ao conectar com o banco de dados", erro);
    return {};
  }
  std::vector<repository::entity::empresa> out;
  for (const auto& cnpj : requisicao.lista_cnpj) {
    auto empresa = detail::carregar_empresa(
        db, cnpj, categoria,
        {"Falha ao carregar dados da empresa {0} no servidor.", "Empresa {0} não possui cadastro no servidor"}, s);
    if (!empresa) return {};
    out.push_back(std::move(*empresa));
  }
  vlog::information(categoria, "Empresas recuperadas com sucesso") << vlog::flush;
  return out;
}

}  // namespace tovra::app::servico
