#include <QString>

#include <chrono>
#include <string>

#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "app/status/geral_result_category.h"
#include "configuration/web_service_info.h"
#include "db/connections.h"
#include "repository/authentication_manager.h"
#include "repository/entity/empresa.h"
#include "servico/reserva_envio.h"
#include "servico/consulta/comum.h"
#include "servico/pilha.h"
#include "servico/consulta/consulta.h"
#include "servico/standby/standby_documento.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/converter.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/consulta.h"
#include "velk/erp/erfb/nfe/servico/clientes.h"
#include "velk/erp/estado.h"

namespace tovra::app::servico {

namespace {

using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using velk::log::v6::flush;
using documento_eletronico = repository::entity::documento_eletronico;
using resposta_consulta = velk::erp::v10::erfb::nfe::sefaz_data::resposta::consulta;

}  // namespace

resposta_consulta consultar_documento_eletronico_receita(
    const requisicao::consultar_documento_eletronico_receita& requisicao, stack& s) {
  const auto& categoria = log::categoria::servico_consultardocumentoeletronicoreceita;
  const auto& cnpj = requisicao.cnpj;

  TOVRA::Sql::Error erro_sql;
  auto& db = database::obter_conexao_principal(erro_sql);
  if (erro_sql.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro_sql);
    log::error_sql(categoria, "Falha ao conectar com o banco de dados", erro_sql);
    return {};
  }
  const auto empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria, text_formatter::format("Falha ao carregar dados da empresa {0} do banco de dados", cnpj.to_string()),
        s, "", cnpj);
    return {};
  }
  if (!empresa) {
    detail::substituir<servico::status::geral_result_category, 1>(s, cnpj);
    velk::log::v6::error(categoria, "Empresa {0} não possui cadastro no servidor", cnpj.to_string())
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }

  std::string chave;
  if (const int status = velk::core::v6::make_text(requisicao.chave, chave); status != velk::core::v6::converter_ok) {
    velk::core::v6::converter_result_category::push_status(s, status);
    push<servico::status::geral_result_category, 12>(s, "chave_acesso");
    velk::log::v6::error(categoria, "Chave de acesso com valor inválido") << flush;
    return {};
  }
  const auto documento = documento_eletronico::obter_por_chave(db, QString::fromStdString(chave), s);
  if (s.failed()) {
    log::error_stack_chave(categoria, text_formatter::format("Falha ao obter documento {0} do banco de dados", chave),
                           s, chave);
    return {};
  }
  if (!documento) {
    detail::substituir<servico::status::geral_result_category, 6>(s, chave);
    log::error_stack_chave(categoria, text_formatter::format("Documento {0} não existe", chave), s, chave);
    return {};
  }

  if (standby_empresa::instancia().em_standby(*empresa, servico_receita::consulta_protocolo)) {
    detail::substituir<servico::status::geral_result_category, 4>(s);
    velk::log::v6::error(categoria, "A empresa {0} está em standby", cnpj.to_string())
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }
  if (standby_documento::instancia().em_standby(*documento, servico_receita::consulta_protocolo)) {
    detail::substituir<servico::status::geral_result_category, 13>(s, documento->get_chave().toStdString());
    velk::log::v6::error(categoria, "O documento {0} está em standby", chave)
            .add_argument("chave", chave)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return {};
  }

  const auto consulta = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::consulta::from_data(
      requisicao.chave, empresa->get_versao_documento(), empresa->get_ambiente(), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria, "Falha ao montar a consulta do documento", s, chave, cnpj);
    return {};
  }

  // The document lives at the authority of the state in its key, whatever
  // the company's state is now.
  const velk::erp::v10::estado uf = requisicao.chave.get_estado();

  const auto modelo = documento->get_modelo() == repository::entity::detail::modelo::nfce
                          ? velk::erp::v10::erfb::modelo::nfce
                          : velk::erp::v10::erfb::modelo::nfe;
  const auto servidor = tipo_emissao_to_servidor_emissao(static_cast<int>(documento->get_tipo_emissao()), s);
  velk::erp::v10::erfb::nfe::web_server_info ws;
  if (servidor)
    ws = web_service_info::obter_web_server_info(web_service_info::obter_tabela(), *servidor, uf, modelo,
                                                 tovra::configuration::tipo_servico::consulta,
                                                 empresa->get_versao_documento(), empresa->get_ambiente(), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(categoria, "Não existe um web service para atender esta requisição", s,
                                documento->get_chave().toStdString(), empresa->get_cnpj());
    return {};
  }

  const auto autenticador = authentication_manager::instance().obter(*empresa, s);
  if (!autenticador) {
    if (s.failed()) {
      const auto& topo = s.current();
      if (&topo.get_category() == &app::status::authenticator_result_category::instance() &&
          (topo.get_value() == 2 || topo.get_value() == 6)) {
        log::warning_cnpj(categoria,
                          text_formatter::format(
                              "Certificado não é válido, habilitando standby para empresa {0} por tempo indeterminado",
                              empresa->get_cnpj().to_string()),
                          empresa->get_cnpj());
        habilitar_standby_servicos_receita(*empresa);
      }
    }
    return {};
  }

  velk::erp::v10::erfb::nfe::servico::consulta cliente;
  cliente.set_auth(autenticador->get_pkcs12(), autenticador->get_arquivo_ca());
  cliente.set_proxy(obter_proxy());
  cliente.set_timeout(std::chrono::milliseconds(obter_timeout_receita(modelo)));

  // The document's endpoint: the place its call holds there already, when
  // it does (a resolution, an answer that named a duplicate).
  detail::vaga_envio vaga;
  if (!detail::reservar_envio(vaga, categoria, chave, cnpj, {uf, modelo, empresa->get_ambiente(), *servidor}, ws, s))
    return {};
  auto resposta = cliente.executar(consulta, ws, s);
  if (s.failed()) {
    const std::string guardada = documento->get_chave().toStdString();
    if (detail::avisar_recusa(categoria, guardada, cnpj, s)) return {};
    log::error_stack_chave_cnpj(categoria, text_formatter::format("Falha ao consultar documento {0}", guardada), s,
                                guardada, cnpj);
    const std::string xml = resposta.get_xml().get_contents();
    if (!xml.empty())
      velk::log::v6::debug(categoria, "Falha ao realizar o parser do Xml")
              .add_argument("chave", guardada)
              .add_argument("cnpj", cnpj.to_string())
              .add_argument("xml", xml)
          << flush;
    return {};
  }
  velk::log::v6::information(categoria, "Consulta de documento eletrônico finalizada com sucesso")
          .add_argument("cnpj", cnpj.to_string())
          .add_argument("chave", chave)
      << flush;
  return resposta;
}

}  // namespace tovra::app::servico
