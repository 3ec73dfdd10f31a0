#include "app/servico/status/geral_result_category.h"

namespace tovra::app::servico::status {

const geral_result_category& geral_result_category::instance() {
  static const geral_result_category object;
  return object;
}

const char* geral_result_category::name() const noexcept { return "tovra-app-servico-geral"; }

const char* geral_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "A empresa não está cadastrada no servidor";
    case 3:
      return "O documento informado já está cadastrado no servidor";
    case 4:
      return "Servidor em standby";
    case 6:
      return "O documento eletrônico não foi encontrado";
    case 7:
      return "A situação atual do documento não é permitida para a realização desta operação";
    case 8:
      return "Algum(ns) dos argumentos informados não é valido";
    case 9:
      return "O fuso horário da empresa não é válido";
    case 10:
      return "A receita completou a operação mas o código status retornado indica que ocorreu um erro";
    case 11:
      return "O código da UF é inválido";
    case 12:
      return "Erro ao converter valor";
    case 13:
      return "O documento está em standby";
    case 14:
      return "O tipo de emissão do documento difere do configurado na empresa";
    case 15:
      return "O prazo informado é maior que o permitido";
    case 16:
      return "O intervalo informado é maior que o permitido";
    case 17:
      return "O documento é mais antigo que a data permitida";
    case 18:
      return "O documento não pertence à empresa";
    case 19:
      return "O certificado da empresa não foi encontrado";
    case 20:
      return "O CNPJ da chave de acesso não é consistente com o CNPJ da empresa";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace tovra::app::servico::status
