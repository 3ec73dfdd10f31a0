#include "servico/standby/configurar_standby.h"

#include <QString>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::stack;

// A refusal the operation decides itself replaces whatever the stack held.
template <class Categoria, int Codigo, class... Args>
void recusar(stack& s, const Args&... args) {
  stack novo;
  velk::core::v6::result::push<Categoria, Codigo>(novo, args...);
  s = std::move(novo);
}

}  // namespace

void configurar_standby(const requisicao::configurar_standby& requisicao, stack& s) {
  const auto& categoria = log::categoria::servico_configurarstandby;
  const std::string cnpj = requisicao.cnpj.to_string();
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    recusar<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, {}, requisicao.cnpj);
    return;
  }
  const auto empresa = repository::entity::empresa::obter_por_cnpj(db, requisicao.cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar dados da empresa {0} do banco de dados", cnpj), s, {},
        requisicao.cnpj);
    return;
  }
  if (!empresa) {
    recusar<status::geral_result_category, 1>(s, requisicao.cnpj);
    auto linha = velk::log::v6::error(categoria, "Empresa {0} não possui cadastro no servidor", cnpj);
    log::add_cnpj(linha, requisicao.cnpj);
    linha << velk::log::v6::flush;
    return;
  }

  auto& registro = standby_empresa::instancia();
  // Computed in 64 bits: 2^32 - 1 minutes do not fit in 32.
  const std::int64_t duracao_ms = static_cast<std::int64_t>(requisicao.minutos_standby) * 60'000;
  for (const servico_receita servico : servicos_receita) {
    if (requisicao.minutos_standby > 0) {
      registro.definir(*empresa, servico, duracao_ms, s);
      if (s.failed()) {
        log::error_stack_chave_cnpj(categoria,
                                    text_formatter::format("Falha ao habilitar standby da empresa {0}", cnpj), s, {},
                                    requisicao.cnpj);
        return;
      }
    } else {
      registro.desabilitar(*empresa, servico, s);
      if (s.failed()) {
        log::error_stack_chave_cnpj(categoria,
                                    text_formatter::format("Falha ao desabilitar standby da empresa {0}", cnpj), s, {},
                                    requisicao.cnpj);
        return;
      }
      standby_empresa::sentinela(registro, *empresa, servico).confirmar_sucesso();
    }
  }
  if (requisicao.minutos_standby > 0) {
    auto linha = velk::log::v6::information(categoria, "Habilitado standby para a empresa {0} por {1} minutos", cnpj,
                                            requisicao.minutos_standby);
    linha.add_argument("cnpj", cnpj);
    linha.add_argument("duracao_standby", std::to_string(requisicao.minutos_standby));
    linha << velk::log::v6::flush;
  } else {
    auto linha = velk::log::v6::information(categoria, "Desabilitado standby para a empresa {0}", cnpj);
    linha.add_argument("cnpj", cnpj);
    linha << velk::log::v6::flush;
  }
}

void configurar_standby_documento(const requisicao::configurar_standby_documento& requisicao, stack& s) {
  const auto& categoria = log::categoria::servico_configurarstandbydocumento;
  const std::string& chave = requisicao.chave;
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    recusar<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave(categoria, "Falha ao conectar com o banco de dados", erro, chave);
    return;
  }
  auto documento = repository::entity::documento_eletronico::obter_por_chave(db, QString::fromStdString(chave), s);
  if (s.failed()) {
    log::error_stack_chave(categoria,
                           text_formatter::format("Falha ao carregar dados do documento {0} no banco de dados", chave),
                           s, chave);
    return;
  }
  if (!documento) {
    recusar<status::geral_result_category, 6>(s, std::string_view(chave));
    auto linha = velk::log::v6::error(categoria, "Documento {0} não possui cadastro no servidor", chave);
    log::add_chave(linha, chave);
    linha << velk::log::v6::flush;
    return;
  }

  auto& registro = standby_documento::instancia();
  for (const servico_receita servico : servicos_receita) {
    if (requisicao.habilitar) {
      registro.habilitar(*documento, servico, standby_documento::codigo_status_manual, s);
    } else {
      registro.desabilitar(*documento, servico, s);
    }
    if (s.failed()) {
      log::error_stack_chave(categoria, text_formatter::format("Falha ao configurar standby do documento {0}", chave),
                             s, chave);
      return;
    }
  }
  auto linha = velk::log::v6::information(
      categoria,
      requisicao.habilitar ? "Habilitado standby para o documento {0}" : "Desabilitado standby para o documento {0}",
      chave);
  log::add_chave(linha, chave);
  linha << velk::log::v6::flush;
}

}  // namespace tovra::app::servico
