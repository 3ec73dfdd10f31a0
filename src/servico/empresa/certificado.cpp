#include <QDate>
#include <QString>

#include <string>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "repository/authentication_manager.h"
#include "repository/entity/certificado.h"
#include "servico/empresa/comum.h"
#include "servico/empresa/empresa.h"
#include "servico/empresa/obter_certificado_result_category.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::stack;
using autenticacao = app::status::authenticator_result_category;
namespace entity = repository::entity;

// The date as the velk converter writes it: a 64-byte buffer first, then one
// of the size it asks for, until it succeeds or fails.
int escrever_data(const velk::core::v6::date& data, std::string& texto) {
  texto.resize(64);
  for (;;) {
    std::size_t tamanho = texto.size();
    const int estado = velk::core::v6::chars_converter<velk::core::v6::date>::make_chars(texto.data(), tamanho, data);
    if (estado == velk::core::v6::converter_buffer_too_small && tamanho > texto.size()) {
      texto.resize(tamanho);
      continue;
    }
    texto.resize(estado == velk::core::v6::converter_ok ? tamanho : 0);
    return estado;
  }
}

}  // namespace

void atualizar_certificado(const requisicao::atualizar_certificado& r, stack& s) {
  const auto& c = log::categoria::servico_atualizarcertificado;
  const std::string texto = r.cnpj.to_string();
  auto carga = detail::carregar_empresa(
      c, {"Falha ao carregar dados da empresa {0} do banco de dados", "A empresa {0} não possui cadastro no servidor"},
      r.cnpj, s);
  if (!carga.empresa) return;
  const auto& empresa = *carga.empresa;

  const velk::core::v6::byte_array dados(r.certificado.data(), r.certificado.size());
  const std::string senha = r.senha.toUtf8().toStdString();
  if (!detail::abrir_certificado_novo(c, dados, senha, empresa.get_cnpj(), "O novo certificado está vencido", s))
    return;

  auto linha = entity::certificado::obter_por_empresa(*carga.db, empresa, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(c, text_formatter::format("Falha ao carregar o certificado da empresa {0}", texto), s,
                                "", r.cnpj);
    return;
  }
  if (!linha) {
    detail::substituir<autenticacao, 1>(s, empresa.get_cnpj());
    detail::erro_cnpj(c, text_formatter::format("Certificado da empresa {0} não encontrado", texto), r.cnpj);
    return;
  }
  linha->set_senha(senha);
  linha->set_dados_pkcs12(dados);
  if (!linha->salvar(*carga.db, s)) {
    log::error_stack_chave_cnpj(c, "Falha ao salvar certificado no banco de dados", s, "", r.cnpj);
    return;
  }
  // After the row: a holder built from the old row meanwhile goes too.
  authentication_manager::instance().remover(empresa);
  // The block the invalid certificate set goes with it; one the operator or
  // the authority's answers set stays.
  standby_empresa::instancia().encerrar(empresa, standby_empresa::origem::certificado, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        c, text_formatter::format("Falha ao retirar o standby do certificado da empresa {0}", texto), s, "", r.cnpj);
    return;
  }
  detail::informar_cnpj(c, text_formatter::format("Certificado da empresa {0} foi atualizado com sucesso", texto),
                        r.cnpj);
}

QDate consultar_vencimento_certificado(const velk::erp::v10::cnpj& cnpj, stack& s) {
  const auto& c = log::categoria::servico_consultarvencimentocertificado;
  const std::string texto = cnpj.to_string();
  auto carga = detail::carregar_empresa(
      c, {"Falha ao carregar dados da empresa {0} do banco de dados", "Empresa {0} não cadastrada no servidor."}, cnpj,
      s);
  if (!carga.empresa) return {};

  auto linha = entity::certificado::obter_por_empresa(*carga.db, *carga.empresa, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(c, text_formatter::format("Erro ao obter certificado da empresa {0}", texto), s, "",
                                cnpj);
    return {};
  }
  if (!linha) {
    detail::substituir<autenticacao, 1>(s, carga.empresa->get_cnpj());
    detail::erro_cnpj(c, text_formatter::format("Certificado da empresa {0} não encontrado.", texto), cnpj);
    return {};
  }
  const auto pkcs12 = velk::cryptography::v6::pkcs12::from_byte_array(linha->get_dados_pkcs12(), linha->get_senha(), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(c, text_formatter::format("Falha ao processar certificado da empresa {0}", texto), s,
                                "", cnpj);
    return {};
  }

  std::string data;
  const int estado = escrever_data(pkcs12.get_certificate().get_not_after().get_date(), data);
  if (estado != velk::core::v6::converter_ok) {
    velk::core::v6::converter_result_category::push_status(s, estado);
    velk::core::v6::result::push<status::geral_result_category, 12>(s, std::string_view("date"));
    detail::erro_cnpj(c, "Campo data de vencimento possui valor inválido", cnpj);
    return {};
  }
  detail::informar_cnpj(
      c, text_formatter::format("Consulta de vencimento do certificado da empresa {0} finalizada com sucesso", texto),
      cnpj);
  return QDate::fromString(QString::fromStdString(data), QStringLiteral("yyyy-MM-dd"));
}

resposta::obter_certificado obter_certificado(const velk::erp::v10::cnpj& cnpj, stack& s) {
  const auto& c = log::categoria::servico_obtercertificado;
  const std::string texto = cnpj.to_string();
  // The answer carries the private key and its password: only a server
  // whose settings ask for it hands them out.
  if (!obter_certificado_habilitado()) {
    detail::substituir<status::obter_certificado_result_category, 1>(s, cnpj);
    detail::erro_cnpj(
        c, text_formatter::format("Obtenção do certificado da empresa {0} recusada: desabilitada no servidor", texto),
        cnpj);
    return {};
  }
  auto carga = detail::carregar_empresa(
      c, {"Falha ao carregar empresa {0} do banco de dados", "A empresa {0} não está cadastrada no servidor"}, cnpj, s);
  if (!carga.empresa) return {};

  auto linha = entity::certificado::obter_por_empresa(*carga.db, *carga.empresa, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(c, "Falha ao carregar certificado do banco de dados", s, "", cnpj);
    return {};
  }
  if (!linha) {
    detail::substituir<status::geral_result_category, 19>(s, cnpj);
    detail::erro_cnpj(c, text_formatter::format("O certificado da empresa {0} não foi encontrado", texto), cnpj);
    return {};
  }
  detail::informar_cnpj(c, "Serviço concluído com sucesso", cnpj);
  return {linha->get_dados_pkcs12(), linha->get_senha()};
}

}  // namespace tovra::app::servico
