#include "velk/erp/erfb/nfe/sefaz_data/result_category.h"

namespace velk::erp::v10::erfb::nfe {

const sefaz_data_result_category& sefaz_data_result_category::instance() {
  static const sefaz_data_result_category c;
  return c;
}
const char* sefaz_data_result_category::name() const noexcept { return "velk-erp-erfb-sefaz_data"; }
const char* sefaz_data_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O XML não corresponde ao documento esperado";
    case 2:
      return "Versão de leiaute não suportada";
    case 3:
      return "A chave de acesso do documento é inválida";
    case 4:
      return "Falha ao assinar o documento";
    case 5:
      return "O lote não possui documentos";
    case 6:
      return "O lote já possui o máximo de documentos";
    case 7:
      return "O elemento não foi encontrado no documento";
    case 8:
      return "O documento não está assinado";
    case 9:
      return "Valor fora do leiaute";
    case 10:
      return "A assinatura do documento não confere";
  }
  show_invalid_value_message_and_exit(code);
}

const processo_gerar_qrcode_result_category& processo_gerar_qrcode_result_category::instance() {
  static const processo_gerar_qrcode_result_category c;
  return c;
}
const char* processo_gerar_qrcode_result_category::name() const noexcept { return "velk-erp-erfb-gerar_qrcode"; }
const char* processo_gerar_qrcode_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Não foi possível gerar o QR Code";
    case 2:
      return "O CSC informado é inválido";
    case 3:
      return "O IdToken informado é inválido";
    case 4:
      return "Versão do QR Code não disponível para o documento";
    case 5:
      return "O documento não é uma NFC-e";
    case 6:
      return "Não há URL de QR Code para o documento";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace velk::erp::v10::erfb::nfe
