#include <QString>

#include <string>

#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/cancelamento_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/geral_result_category.h"
#include "db/connections.h"
#include "servico/pilha.h"
#include "servico/cancelamento/detail.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/estado.h"
#include "velk/erp/version.h"

namespace tovra::app::servico::detail {

namespace {

namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
const auto& categoria = log::categoria::servico_cancelar;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using velk::log::v6::flush;
using documento_eletronico = repository::entity::documento_eletronico;

// What a refusal returns; the caller never sends it.
req::cancelamento vazio() {
  stack descartada;
  return req::cancelamento::from_xml(velk::xml::v6::element(), req::tipo_cancelamento::normal, descartada);
}

void linha_substituta(std::string_view mensagem, std::string_view chave, std::string_view substituta,
                      const velk::erp::v10::cnpj& cnpj, bool aviso) {
  auto linha = aviso ? velk::log::v6::warning(categoria, mensagem, substituta)
                     : velk::log::v6::error(categoria, mensagem, substituta);
  linha.add_argument("cnpj", cnpj.to_string())
      .add_argument("chave", chave)
      .add_argument("chave_substituta", substituta);
  linha << flush;
}

}  // namespace

req::cancelamento cancelar_por_substituicao(const documento_eletronico& documento,
                                            const velk::erp::v10::erfb::chave_acesso& chave_substituta,
                                            const velk::erp::v10::cnpj& cnpj, const std::string& justificativa,
                                            stack& s) {
  const std::string chave = documento.get_chave().toStdString();
  std::string substituta;
  if (!texto_chave(chave_substituta, substituta, s)) {
    push<servico::status::geral_result_category, 12>(s, "chave_substituta");
    velk::log::v6::error(categoria, "Campo com valor inválido: Chave de acesso substituta")
            .add_argument("chave", chave)
            .add_argument("cnpj", cnpj.to_string())
        << flush;
    return vazio();
  }

  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    detail::substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, chave, cnpj);
    return vazio();
  }
  auto lido = documento_eletronico::obter_por_chave(db, QString::fromStdString(substituta), s);
  if (s.failed()) {
    log::error_stack_chave_cnpj(
        categoria,
        velk::core::v6::text_formatter::format("Falha ao carregar documento {0} do banco de dados", substituta), s,
        substituta, cnpj);
    return vazio();
  }
  if (!lido) {
    detail::substituir<status::cancelamento_result_category, 2>(s);
    linha_substituta("Documento {0} não existe no servidor", chave, substituta, cnpj, false);
    return vazio();
  }

  const auto protocolo = documento.get_protocolo_autorizacao().value_or(0);
  switch (lido->get_situacao()) {
    case documento_eletronico::situacao::autorizado:
      return req::cancelamento::from_data(justificativa, protocolo,
                                          velk::erp::v10::get_codigo_ibge(chave_substituta.get_estado()),
                                          velk::erp::v10::get_version_string(), chave_substituta, s);
    case documento_eletronico::situacao::cancelado:
    case documento_eletronico::situacao::denegado:
      linha_substituta("Documento de substituição {0} está cancelado ou denegado, utilizando cancelamento normal",
                       chave, substituta, cnpj, true);
      if (documento.get_modelo() == repository::entity::detail::modelo::nfce) {
        verificar_prazo_cancelamento(documento, cnpj, s);
        if (s.failed()) return vazio();
      }
      return req::cancelamento::from_data(justificativa, protocolo, s);
    default: {
      detail::substituir<status::cancelamento_result_category, 3>(s);
      linha_substituta("Documento de substituição {0} não está autorizado", chave, substituta, cnpj, false);
      return vazio();
    }
  }
}

}  // namespace tovra::app::servico::detail
