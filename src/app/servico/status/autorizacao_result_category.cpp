#include "app/servico/status/autorizacao_result_category.h"

namespace tovra::app::servico::status {

const autorizacao_result_category& autorizacao_result_category::instance() {
  static const autorizacao_result_category object;
  return object;
}

const char* autorizacao_result_category::name() const noexcept { return "tovra-app-servico-autorizacao"; }

const char* autorizacao_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O XML informado não é valido";
    case 2:
      return "O IdToken não foi informado";
    case 3:
      return "O Csc não foi informado";
    case 4:
      return "A resposta retornada pela receita possui chave diferente do esperado";
    case 5:
      return "Erro ao construir XML de requisição";
    case 6:
      return "Erro ao assinar XML";
    case 7:
      return "Erro ao gerar QR Code";
    case 8:
      return "O XML informado não existe no banco de dados";
    case 9:
      return "Erro ao ler XML do banco de dados";
    case 10:
      return "A versão de layout não permitida";
    case 11:
      return "Ocorreu um erro ao ler o documento XML";
    case 12:
      return "QR Code não disponível para versão do documento";
    case 13:
      return "A chave de acesso da requisição difere da chave de acesso do XML";
    case 14:
      return "A série da requisição difere da série do XML";
    case 15:
      return "O número da requisição difere do número do XML";
    case 16:
      return "O código numérico da requisição difere do código numérico do XML";
    case 17:
      return "A data de emissão da requisição difere da data de emissão do XML";
    case 18:
      return "O XML de distribuição da nota autorizada ainda não foi gravado; recupere o XML da nota em instantes";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
