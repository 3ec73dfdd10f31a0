// The company certificate of an authorisation and the NFC-e QR-code data.
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/status/autorizacao_result_category.h"
#include "app/servico/status/geral_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "configuration/informacoes_adicionais.h"
#include "repository/authentication_manager.h"
#include "servico/autorizacao/detail.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/text_formatter.h"

namespace tovra::app::servico::detail {

namespace {

const auto& categoria = tovra::app::log::categoria::servico_autorizacao;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;

bool certificado_invalido(const stack& s) {
  return s.get_category() == tovra::app::status::authenticator_result_category::instance() &&
         (s.get_value() == 2 || s.get_value() == 6);
}

}  // namespace

velk::core::v6::optional<velk::cryptography::v6::pkcs12> obter_certificado_autorizacao(const empresa& e, stack& s) {
  auto autenticador = tovra::app::authentication_manager::instance().obter(e, s);
  if (!s.failed() && autenticador) return autenticador->get_pkcs12();
  if (!s.failed() || !certificado_invalido(s)) return {};

  const std::string cnpj = e.get_cnpj().to_string();
  if (tovra::app::standby_empresa::instancia().em_standby(e, tovra::app::servico_receita::autorizacao)) {
    push<status::geral_result_category, 4>(s);
    auto linha = velk::log::v6::error(categoria, "A empresa está em standby");
    tovra::app::log::add_cnpj(linha, e.get_cnpj());
    linha << velk::log::v6::flush;
    return {};
  }
  // At error level, with the certificate's failure, so that an operator
  // sees why every service of the company stops.
  tovra::app::log::error_stack_chave_cnpj(
      categoria,
      text_formatter::format("Certificado não é válido, habilitando standby para empresa {0} por tempo indeterminado",
                             cnpj),
      s, {}, e.get_cnpj());
  tovra::app::habilitar_standby_servicos_receita(e);
  return {};
}

void gerar_dados_qrcode(documento_fiscal& documento, const velk::core::v6::optional<std::string>& token_id,
                        const velk::core::v6::optional<std::string>& token_csc,
                        velk::erp::v10::erfb::nfe::versao_qrcode versao, const empresa& e, stack& s) {
  if (documento.get_qrcode_value().has_value() && documento.get_url_chave().has_value()) return;

  const std::string chave = texto_chave(documento.get_chave_acesso());
  const bool gerar = !documento.get_qrcode_value().has_value();
  // The id token and the CSC enter the QR code of versions 1 and 2; without
  // them the library would make a code the tax authority refuses.
  if (gerar && versao != velk::erp::v10::erfb::nfe::versao_qrcode::v3) {
    if (!token_id.has_value() || token_id.value().empty()) {
      push<status::autorizacao_result_category, 2>(s);
      tovra::app::log::error_stack_chave_cnpj(categoria, "Falha ao gerar QR Code", s, chave, e.get_cnpj());
      return;
    }
    if (!token_csc.has_value() || token_csc.value().empty()) {
      push<status::autorizacao_result_category, 3>(s);
      tovra::app::log::error_stack_chave_cnpj(categoria, "Falha ao gerar QR Code", s, chave, e.get_cnpj());
      return;
    }
  }

  auto certificado = obter_certificado_autorizacao(e, s);
  if (s.failed() || !certificado.has_value()) return;

  auto informacoes =
      tovra::app::informacoes_adicionais::obter(documento.get_estado(), documento.get_ambiente(), versao, s);
  if (s.failed()) {
    auto linha = velk::log::v6::error(
        categoria, text_formatter::format("Falha ao obter informações do QrCode do documento {0}", chave));
    tovra::app::log::add_chave(linha, chave);
    tovra::app::log::add_cnpj(linha, documento.get_chave_acesso().get_cnpj());
    linha << velk::log::v6::flush;
    return;
  }

  if (!documento.get_qrcode_value().has_value()) {
    documento.gerar_qrcode(informacoes, token_id, token_csc, certificado.value(), s);
    if (s.failed()) {
      tovra::app::log::error_stack_chave(categoria, "Falha ao gerar QR Code", s, chave);
      push<status::autorizacao_result_category, 7>(s);
      return;
    }
  }
  if (!documento.get_url_chave().has_value()) documento.adicionar_url_chave(informacoes, s);
}

}  // namespace tovra::app::servico::detail
