#include <string>
#include <utility>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/impressao_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "repository/entity/impressao.h"
#include "servico/impressao/impressao.h"
#include "servico/xml/comum.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
namespace vlog = velk::log::v6;
using core::text_formatter;
using core::result::push;
using core::result::stack;

const vlog::category& categoria() { return log::categoria::servico_imprimir; }

void cnpj_chave(vlog::logger& linha, const requisicao::imprimir& r) {
  log::add_cnpj(linha, r.cnpj);
  log::add_argument(linha, "chave", r.chave);
}

// A stored key whose CNPJ root is not the company's belongs to another
// company; a stored key that does not parse cannot be shown to belong.
bool do_cnpj(const velk::erp::v10::cnpj& cnpj, const QString& chave) {
  const auto k = velk::erp::v10::erfb::chave_acesso::from_string(chave.toStdString());
  if (!k) return false;
  stack s;
  detail::validar_cnpj_chave(cnpj, k.value(), s);
  return !s.failed();
}

void executar(const requisicao::imprimir& r, stack& s) {
  const std::string cnpj_texto = r.cnpj.to_string();
  const std::string chave = r.chave.toStdString();
  TOVRA::Sql::Error erro;
  auto& db = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados", erro, chave, r.cnpj);
    return;
  }
  const auto empresa = detail::carregar_empresa(
      db, r.cnpj, categoria(),
      {"Falha ao carregar dados da empresa {0} do banco de dados", "Empresa não existe no servidor {0}"}, s);
  if (!empresa) return;
  const auto documento = entity::documento_eletronico::obter_por_chave(db, r.chave, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria(),
        text_formatter::format("Falha ao obter documento {0} da empresa {1} no banco de dados", chave, cnpj_texto), s,
        chave, r.cnpj);
    return;
  }
  if (!documento || !do_cnpj(r.cnpj, documento->get_chave())) {
    detail::substituir<status::geral_result_category, 6>(s, chave);
    auto linha = vlog::error(categoria(), text_formatter::format("O documento {0} não existe no servidor", chave));
    cnpj_chave(linha, r);
    linha << vlog::flush;
    return;
  }
  using tipo = entity::impressao::tipo_documento;
  tipo t = tipo::autorizacao;
  if (r.carta_correcao) {
    if (!documento->get_protocolo_carta_correcao()) {
      auto linha = vlog::error(categoria(),
                               text_formatter::format("Documento eletrônico não possui carta de correção {0}", chave));
      cnpj_chave(linha, r);
      linha << vlog::flush;
      detail::substituir<status::impressao_result_category, 1>(s, chave, r.cnpj);
      return;
    }
    t = tipo::carta_correcao;
  } else if (documento->get_tipo_emissao() == velk::erp::v10::fiscal::tipo_emissao::contingencia_fs_da) {
    t = tipo::fsda;
  }
  auto job = entity::impressao::obter_por_chave(db, r.chave, t, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria(), text_formatter::format("Falha ao carregar impressão do documento {0} do banco de dados", chave), s,
        chave, r.cnpj);
    return;
  }
  entity::impressao registro = job ? std::move(*job) : entity::impressao();
  registro.set_idempresa(empresa->get_id());
  registro.set_chave(r.chave);
  if (r.impressora) registro.set_impressora(r.impressora);
  registro.set_enviou(0);
  registro.set_prioridade(9);
  registro.set_tipo_documento(t);
  registro.set_copias(1);
  if (r.copias) registro.set_copias(*r.copias);
  if (!registro.enfileirar(db, s)) {
    log::error_stack_chave_cnpj(
        categoria(), text_formatter::format("Falha ao salvar impressão do documento {0} no banco de dados", chave), s,
        chave, r.cnpj);
  }
}

}  // namespace

void imprimir(const requisicao::imprimir& requisicao, stack& s) {
  executar(requisicao, s);
  if (s.failed()) return;
  auto linha = vlog::information(categoria(), "Impressão persistida com sucesso");
  cnpj_chave(linha, requisicao);
  linha << vlog::flush;
}

}  // namespace tovra::app::servico
