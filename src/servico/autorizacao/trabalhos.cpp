// The print and e-mail jobs of an authorised or pending document. Best
// effort: each job works on a stack of its own and only logs.
#include <QString>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "db/connections.h"
#include "repository/entity/email.h"
#include "repository/entity/impressao.h"
#include "servico/autorizacao/detail.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::servico::detail {

namespace {

const auto& categoria = tovra::app::log::categoria::servico_autorizacao;
using tovra::repository::entity::email;
using tovra::repository::entity::impressao;
using velk::core::v6::text_formatter;

constexpr std::uint16_t prioridade_trabalho = 10;

std::string juntar(const std::vector<std::string>& enderecos) {
  std::string texto;
  for (const auto& endereco : enderecos) {
    if (!texto.empty()) texto += ',';
    texto += endereco;
  }
  return texto;
}

bool pendente(const documento_eletronico& d) { return d.get_situacao() == documento_eletronico::situacao::pendente; }

}  // namespace

void registrar_impressao(const empresa& e, const documento_eletronico& documento, const std::string& impressora,
                         conexoes& c) {
  const std::string chave = texto_chave(documento);
  TOVRA::Sql::Error erro;
  auto& db = tovra::app::database::retomar_conexao(tovra::app::database::banco::principal, c.principal, erro);
  if (erro.hasError()) {
    tovra::app::log::warning_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, chave,
                                            e.get_cnpj());
    return;
  }
  stack proprio;
  auto existente =
      impressao::obter_por_chave(db, documento.get_chave(), impressao::tipo_documento::autorizacao, proprio);
  if (proprio.failed()) {
    tovra::app::log::warning_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar impressão da nota {0} do banco de dados", chave), proprio,
        chave, e.get_cnpj());
    return;
  }
  impressao trabalho = existente.has_value() ? existente.value() : impressao{};
  trabalho.set_idempresa(e.get_id());
  trabalho.set_chave(documento.get_chave());
  trabalho.set_enviou(0);
  trabalho.set_prioridade(prioridade_trabalho);
  trabalho.set_tipo_documento(pendente(documento) ? impressao::tipo_documento::fsda
                                                  : impressao::tipo_documento::autorizacao);
  trabalho.set_copias(0);
  trabalho.set_impressora(QString::fromStdString(impressora));
  if (!trabalho.enfileirar(db, proprio))
    tovra::app::log::warning_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao salvar impressão da nota {0} no banco de dados", chave), proprio,
        chave, e.get_cnpj());
}

void registrar_email(const empresa& e, const documento_eletronico& documento, const std::string& destinatario,
                     const requisicao::opcoes_email& opcoes, conexoes& c) {
  const std::string chave = texto_chave(documento);
  email trabalho;
  trabalho.set_idempresa(e.get_id());
  trabalho.set_destinatario(destinatario);
  stack proprio;
  velk::erp::v10::erfb::chave_acesso chave_acesso;
  velk::core::v6::converter_result_category::push_status(proprio, velk::core::v6::from_text(chave_acesso, chave));
  if (proprio.failed()) {
    tovra::app::log::error_stack(categoria, "Chave de acesso inválida", proprio);
    return;
  }
  trabalho.set_chave(chave_acesso);
  trabalho.set_enviado(false);
  if (pendente(documento))
    trabalho.set_tipo_documento(email::tipo_documento::fsda);
  else if (documento.get_modelo() == tovra::repository::entity::detail::modelo::nfce)
    trabalho.set_tipo_documento(email::tipo_documento::nfce);
  else
    trabalho.set_tipo_documento(email::tipo_documento::autorizacao);
  trabalho.set_anexodanfe(opcoes.anexar_danfe);
  trabalho.set_prioridade(prioridade_trabalho);
  trabalho.set_cc(juntar(opcoes.cc));
  trabalho.set_cco(juntar(opcoes.cco));

  TOVRA::Sql::Error erro;
  auto& db = tovra::app::database::retomar_conexao(tovra::app::database::banco::principal, c.principal, erro);
  if (erro.hasError()) {
    tovra::app::log::warning_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, chave,
                                            e.get_cnpj());
    return;
  }
  if (!trabalho.salvar(db, proprio))
    tovra::app::log::warning_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao salvar email da nota {0} no banco de dados", chave), proprio, chave,
        e.get_cnpj());
}

}  // namespace tovra::app::servico::detail
