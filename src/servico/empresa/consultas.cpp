#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/empresa.h"
#include "servico/empresa/comum.h"
#include "servico/empresa/empresa.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

using velk::core::v6::text_formatter;
using velk::core::v6::result::stack;

resposta::consultar_configuracoes_empresa consultar_configuracoes_empresa(const velk::erp::v10::cnpj& cnpj, stack& s) {
  const auto& c = log::categoria::servico_consultarconfiguracoesempresa;
  const std::string texto = cnpj.to_string();
  // This query names the CNPJ under "chave" and, when not found, "CNPJ".
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave(c, "Falha ao conectar com o banco de dados", erro, texto);
    return {};
  }
  const auto empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave(c, "Falha ao buscar configurações da empresa no banco de dados", s, texto);
    return {};
  }
  if (!empresa) {
    detail::substituir<status::geral_result_category, 1>(s, cnpj);
    auto linha = velk::log::v6::error(c, "Empresa {0} não encontrada", texto);
    linha.add_argument("CNPJ", texto);
    linha << velk::log::v6::flush;
    return {};
  }
  resposta::consultar_configuracoes_empresa r;
  r.modo_emissao = empresa->get_modo_emissao();
  r.ambiente = empresa->get_ambiente();
  r.fuso_horario = empresa->get_fuso_horario();
  r.versao_documento = empresa->get_versao_documento();
  velk::log::v6::information(c, "Consulta de configurações de empresa realizada com sucesso") << velk::log::v6::flush;
  return r;
}

velk::erp::v10::erfb::nfe::versao obter_versao_layout(const velk::erp::v10::cnpj& cnpj, stack& s) {
  const auto& c = log::categoria::servico_obterversaolayout;
  auto carga = detail::carregar_empresa(
      c, {"Falha ao carregar empresa {0} do banco de dados", "A empresa {0} não está cadastrada no servidor"}, cnpj, s);
  if (!carga.empresa) return static_cast<velk::erp::v10::erfb::nfe::versao>(0);
  detail::informar_cnpj(c, "Serviço concluído com sucesso", cnpj);
  return carga.empresa->get_versao_documento();
}

}  // namespace tovra::app::servico
