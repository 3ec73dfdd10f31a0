#include <string>
#include <utility>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/recuperar_xml_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "servico/xml/comum.h"
#include "servico/xml/distribuicao.h"
#include "servico/xml/xml.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico {

namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
using core::optional;
using core::text_formatter;
using core::result::push;
using core::result::stack;
using situacao = entity::documento_eletronico::situacao;

const velk::log::v6::category& categoria() { return log::categoria::servico_recuperarxml; }

void substituir_interno(stack& s, const std::string& mensagem) {
  detail::substituir<app::status::geral_result_category, 1>(s, "Recuperar XML", mensagem);
}

template <class Erro>
void substituir_conexao(stack& s, const Erro& erro) {
  detail::substituir<app::status::geral_result_category, 2>(s, erro);
}

void erro_chave_cnpj(const std::string& mensagem, const std::string& chave, const velk::erp::v10::cnpj& cnpj) {
  auto linha = velk::log::v6::error(categoria(), mensagem);
  log::add_chave(linha, chave);
  log::add_cnpj(linha, cnpj);
  linha << velk::log::v6::flush;
}

resposta::recuperar_xml executar(const requisicao::recuperar_xml& req, stack& s) {
  const std::string chave = req.chave.to_string();
  const auto& cnpj = req.cnpj;

  detail::validar_cnpj_chave(cnpj, req.chave, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria(), "O CNPJ da empresa é inconsistente com o CNPJ da chave de acesso", s,
                                chave, cnpj);
    return {};
  }

  TOVRA::Sql::Error erro;
  auto& principal = app::database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir_conexao(s, erro);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados", erro, chave, cnpj);
    return {};
  }

  if (!detail::carregar_empresa(
          principal, cnpj, categoria(),
          {"Falha ao carregar dados da empresa {0} do banco de dados", "A empresa {0} não está cadastrada no servidor"},
          s))
    return {};

  const auto documento = entity::documento_eletronico::obter_por_chave(principal, QString::fromStdString(chave), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria(), text_formatter::format("Falha ao obter dados do documento {0} do banco de dados", chave), s, chave,
        cnpj);
    return {};
  }
  if (!documento) {
    detail::substituir<status::geral_result_category, 6>(s, chave);
    erro_chave_cnpj(text_formatter::format("O documento {0} não existe no servidor", chave), chave, cnpj);
    return {};
  }

  auto& base_xml = app::database::obter_conexao_xml(erro);
  if (erro.hasError()) {
    substituir_conexao(s, erro);
    log::error_sql_chave_cnpj(categoria(), "Falha ao conectar com o banco de dados", erro, chave, cnpj);
    return {};
  }

  optional<detail::bytes_xml> envio_autorizacao, resposta_autorizacao, envio_cancelamento, resposta_cancelamento,
      envio_carta, resposta_carta;
  const entity::documento_eletronico::coluna_xml colunas[] = {
      {"xml_envio_autorizacao", nullptr, &envio_autorizacao},
      {"xml_resposta_autorizacao", nullptr, &resposta_autorizacao},
      {"xml_envio_cancelamento", nullptr, &envio_cancelamento},
      {"xml_resposta_cancelamento", nullptr, &resposta_cancelamento},
      {"xml_envio_cartacorrecao", nullptr, &envio_carta},
      {"xml_resposta_cartacorrecao", nullptr, &resposta_carta},
      {}};
  if (!entity::documento_eletronico::obter_xmls(base_xml, *documento, colunas, s) || s.failed()) {
    log::error_stack_chave_cnpj(categoria(),
                                text_formatter::format("Falha ao obter XMLs da nota {0} do banco de dados", chave), s,
                                chave, cnpj);
    return {};
  }

  resposta::recuperar_xml out;
  const situacao sit = documento->get_situacao();
  auto autorizacao = [&]() {
    out.xml_autorizacao = detail::construir_xml_distribuicao_autorizacao(envio_autorizacao, resposta_autorizacao, s);
    if (!s.failed()) return true;
    log::error_stack_chave_cnpj(
        categoria(), text_formatter::format("Falha ao construir XML de distribuição da autorização da nota {0}", chave),
        s, chave, cnpj);
    return false;
  };
  switch (sit) {
    case situacao::nao_registrado: {
      const std::string m =
          text_formatter::format("O documento {0} está gravado no banco com a situação \"NaoRegistrado\"", chave);
      substituir_interno(s, m);
      erro_chave_cnpj(m, chave, cnpj);
      return {};
    }
    case situacao::autorizado:
    case situacao::denegado:
      if (!autorizacao()) return {};
      break;
    case situacao::cancelado:
      out.xml_cancelamento = detail::construir_xml_distribuicao_evento(envio_cancelamento, resposta_cancelamento, s);
      if (s.failed()) {
        log::error_stack_chave_cnpj(
            categoria(), text_formatter::format("Falha ao construir XML de distribuição do evento da nota {0}", chave),
            s, chave, cnpj);
        return {};
      }
      if (!autorizacao()) return {};
      break;
    default:
      if (!envio_autorizacao) {
        const std::string m = text_formatter::format("O documento {0} não possui o XML de envio de autorização", chave);
        substituir_interno(s, m);
        erro_chave_cnpj(m, chave, cnpj);
        return {};
      }
      out.xml_autorizacao = *envio_autorizacao;
      break;
  }

  if (envio_carta && resposta_carta) {
    out.xml_carta_correcao = detail::construir_xml_distribuicao_evento(envio_carta, resposta_carta, s);
    // A refused letter kept beside the row is no letter of the document.
    if (s.failed() && &s.current().get_category() == &status::recuperar_xml_result_category::instance() &&
        s.current().get_value() == 2) {
      s.reset();
      out.xml_carta_correcao.clear();
    }
    if (s.failed()) {
      log::error_stack_chave_cnpj(
          categoria(),
          text_formatter::format("Falha ao construir XML de distribuição da carta correção da nota {0}", chave), s,
          chave, cnpj);
      return {};
    }
  }

  out.situacao = static_cast<std::int32_t>(sit);
  auto linha = velk::log::v6::information(categoria(),
                                          text_formatter::format("O documento {0} foi recuperado com sucesso", chave));
  log::add_chave(linha, chave);
  log::add_cnpj(linha, cnpj);
  linha << velk::log::v6::flush;
  return out;
}

}  // namespace

resposta::recuperar_xml recuperar_xml(const requisicao::recuperar_xml& requisicao, stack& stack) {
  return executar(requisicao, stack);
}

}  // namespace tovra::app::servico
