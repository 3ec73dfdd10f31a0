#include <QString>

#include <utility>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "repository/entity/detail/registrado.h"
#include "repository/entity/documento_eletronico.h"
#include "servico/xml/comum.h"
#include "servico/impressao/impressao.h"
#include "velk/core/text_formatter.h"
#include "velk/log/logger.h"

namespace tovra::app::servico::detail {

namespace {

namespace core = velk::core::v6;
namespace entity = tovra::repository::entity;
using core::text_formatter;
using core::result::push;
using core::result::stack;

const velk::log::v6::category& categoria() { return log::categoria::servico_conectarprintservice; }

std::vector<std::uint8_t> bytes(const core::byte_array& b) {
  return std::vector<std::uint8_t>(b.data(), b.data() + b.size());
}

}  // namespace

resposta::documento_print_service carregar_xmls_print_service(TOVRA::Sql::Database& principal, const std::string& chave,
                                                              const velk::erp::v10::cnpj& cnpj, stack& s) {
  const QString texto = QString::fromStdString(chave);
  const auto documento = entity::documento_eletronico::obter_por_chave(principal, texto, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria(), text_formatter::format("Falha ao carregar documento eletrônico {0} do banco de dados", chave), s,
        chave, cnpj);
    return {};
  }
  if (!documento) {
    detail::substituir<status::geral_result_category, 6>(s, chave);
    auto linha = velk::log::v6::error(
        categoria(), text_formatter::format("Documento eletronico {0} não existe no banco de dados", chave));
    log::add_cnpj(linha, cnpj);
    linha << velk::log::v6::flush;
    return {};
  }
  TOVRA::Sql::Error erro;
  auto& base_xml = app::database::obter_conexao_xml(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 1>(s, erro);
    log::error_sql(categoria(), "Falha ao conectar com o banco de dados XML", erro);
    return {};
  }
  const auto xmls = entity::documento_eletronico::obter_xml_carta_correcao(base_xml, texto, s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria(), text_formatter::format("Falha ao buscar por XMLs com a chave {0} no banco de dados", chave), s,
        chave, cnpj);
    return {};
  }

  // Handed out as cancelled only with its cancellation: a cancelled row
  // whose pair is missing is never handed out as authorised.
  const bool cancelado = documento->get_situacao() == entity::documento_eletronico::situacao::cancelado;
  if (cancelado && xmls[1].empty()) {
    const std::string m =
        text_formatter::format("O documento {0} está cancelado, mas o XML do cancelamento não está disponível", chave);
    detail::substituir<app::status::geral_result_category, 1>(s, "Carregar documento", m);
    log::error_stack_chave_cnpj(categoria(), m, s, chave, cnpj);
    return {};
  }

  resposta::documento_print_service d;
  d.cnpj = cnpj;
  d.chave = texto;
  if (const auto p = documento->get_protocolo_autorizacao()) d.protocolo_autorizacao = QString::number(*p);
  if (const auto quando = documento->get_data_autorizacao()) {
    d.data_autorizacao = quando->date();
    d.hora_autorizacao = quando->time();
  }
  // A rejected or pending document has no nfeProc to hand out.
  if (entity::detail::tem_protocolo_de_desfecho(documento->get_situacao())) d.xml_autorizacao = bytes(xmls[0]);
  if (cancelado) d.xml_cancelamento = bytes(xmls[1]);
  d.numero = static_cast<std::int32_t>(documento->get_numero());
  d.data_emissao = documento->get_data_emissao().date();
  d.hora_emissao = documento->get_data_emissao().time();
  d.xml_carta_correcao = bytes(xmls[2]);
  if (const auto quando = documento->get_data_autorizacao_carta_correcao()) {
    d.carta_correcao_data_autorizacao = quando->date();
    d.carta_correcao_hora_autorizacao = quando->time();
  }
  if (const auto p = documento->get_protocolo_carta_correcao()) d.protocolo_carta_correcao = QString::number(*p);
  return d;
}

}  // namespace tovra::app::servico::detail
