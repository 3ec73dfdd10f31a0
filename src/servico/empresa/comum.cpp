#include "servico/empresa/comum.h"

#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/authentication_manager.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico::detail {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::stack;
using autenticacao = app::status::authenticator_result_category;

}  // namespace

void erro_cnpj(const categoria_log& c, std::string_view mensagem, const velk::erp::v10::cnpj& cnpj) {
  auto linha = velk::log::v6::error(c, mensagem);
  log::add_cnpj(linha, cnpj);
  linha << velk::log::v6::flush;
}

void informar_cnpj(const categoria_log& c, std::string_view mensagem, const velk::erp::v10::cnpj& cnpj) {
  auto linha = velk::log::v6::information(c, mensagem);
  log::add_cnpj(linha, cnpj);
  linha << velk::log::v6::flush;
}

empresa_carregada carregar_empresa(const categoria_log& c, const textos_carga& textos, const velk::erp::v10::cnpj& cnpj,
                                   stack& s) {
  empresa_carregada carga;
  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(c, "Falha ao conectar com o banco de dados", erro, "", cnpj);
    return carga;
  }
  carga.db = &db;
  const std::string texto = cnpj.to_string();
  carga.empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    carga.empresa.reset();
    log::error_stack_chave_cnpj(c, text_formatter::format(textos.falha_consulta, texto), s, "", cnpj);
    return carga;
  }
  if (!carga.empresa) {
    erro_cnpj(c, text_formatter::format(textos.nao_cadastrada, texto), cnpj);
    substituir<status::geral_result_category, 1>(s, cnpj);
  }
  return carga;
}

velk::core::v6::optional<velk::cryptography::v6::pkcs12> abrir_certificado_novo(const categoria_log& c,
                                                                                const velk::core::v6::byte_array& dados,
                                                                                const std::string& senha,
                                                                                const velk::erp::v10::cnpj& cnpj,
                                                                                const char* texto_vencido, stack& s) {
  const std::string texto = cnpj.to_string();
  auto pkcs12 = velk::cryptography::v6::pkcs12::from_byte_array(dados, senha, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(c, text_formatter::format("Erro ao carregar certificado da empresa {0}", texto), s, "",
                                cnpj);
    velk::core::v6::result::push<autenticacao, 3>(s, cnpj);
    return {};
  }
  const auto& certificado = pkcs12.get_certificate();
  validar_cnpj_certificado(certificado, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(c, text_formatter::format("O certificado da empresa {0} está inválido", texto), s, "",
                                cnpj);
    return {};
  }
  if (certificado_fora_da_validade(certificado)) {
    substituir<autenticacao, 2>(s, cnpj);
    erro_cnpj(c, text_formatter::format(texto_vencido, texto), cnpj);
    return {};
  }
  return pkcs12;
}

}  // namespace tovra::app::servico::detail
