#include <cstdint>
#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/data_hora.h"
#include "db/connections.h"
#include "servico/pilha.h"
#include "servico/inutilizacao/inutilizacao.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

std::vector<repository::entity::inutilizacao> consultar_numeracao_inutilizada_filtros(
    const requisicao::consultar_numeracao_inutilizada_filtros& requisicao, velk::core::v6::result::stack& s) {
  using velk::core::v6::text_formatter;
  using velk::core::v6::result::push;
  const auto& categoria = log::categoria::servico_consultarnumeracaoinutilizadafiltros;
  const auto& cnpj = requisicao.cnpj;
  const std::string cnpj_texto = cnpj.to_string();

  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, "", cnpj);
    return {};
  }
  auto empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar dados da empresa {0} do banco de dados", cnpj_texto), s,
        "", cnpj);
    return {};
  }
  if (!empresa) {
    detail::substituir<servico::status::geral_result_category, 1>(s, cnpj);
    velk::log::v6::error(categoria, "Empresa {0} não cadastrada no servidor", cnpj_texto)
            .add_argument("cnpj", cnpj_texto)
        << velk::log::v6::flush;
    return {};
  }

  // The client's bounds and the dates it is given are the company's
  // wall-clock; the column holds the database's UTC stamp.
  const std::int32_t fuso = empresa->get_fuso_horario();
  velk::core::v6::optional<std::pair<QDateTime, QDateTime>> periodo;
  if (requisicao.data_inicial && requisicao.data_final) {
    auto instante = [fuso](const velk::core::v6::datetime& d) {
      return ::tovra::util::converter_para_qdatetime(::tovra::util::no_fuso_se_ausente(d, fuso));
    };
    periodo.emplace(instante(*requisicao.data_inicial), instante(*requisicao.data_final));
  }
  velk::core::v6::optional<std::uint32_t> modelo;
  if (requisicao.modelo) modelo = velk::erp::v10::erfb::get_codigo_modelo(*requisicao.modelo);
  velk::core::v6::optional<repository::entity::inutilizacao::faixa> numeros;
  if (requisicao.numero_inicial && requisicao.numero_final)
    numeros.emplace(*requisicao.numero_inicial, *requisicao.numero_final);

  auto lista = repository::entity::inutilizacao::listar(db, *empresa, periodo, modelo, requisicao.serie, numeros, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao buscar inutilizações da empresa {0} no servidor", cnpj_texto), s,
        "", cnpj);
    return {};
  }
  for (auto& i : lista) i.set_data_emissao(::tovra::util::parede_no_fuso(i.get_data_emissao(), fuso));
  velk::log::v6::information(categoria, "Consulta de inutilização finalizada com sucesso")
          .add_argument("cnpj", cnpj_texto)
      << velk::log::v6::flush;
  return lista;
}

}  // namespace tovra::app::servico
