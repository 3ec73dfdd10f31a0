#include "kanten/erros.h"

#include "kanten/message.h"

namespace tovra::network::error {

std::string nanaimo::message() const {
  switch (codigo_) {
    case versao_nao_suportada:
      return "Versão da nanaimo não suportada";
    case tipo_pacote_inesperado:
      return "Tipo do pacote nanaimo não esperado";
    case tamanho_pacote_invalido:
      return "Tamanho do pacote nanaimo inválidoo";
  }
  return "unknown code for 'tovra::network::error::nanaimo': " + std::to_string(codigo_);
}

std::string kanten::message() const {
  switch (codigo_) {
    case tipo_pacote_inesperado:
      return "Tipo do pacote kanten não esperado";
    case tamanho_pacote_inesperado:
      return "Tamanho do pacote kanten não esperado";
    case cabecalho_invalido:
      return "O cabeçalho kanten está inválido";
    case erro_desconhecido:
      return "Erro desconhecido ao ler os dados";
  }
  return "unknown code for 'tovra::network::error::kanten': " + std::to_string(codigo_);
}

}  // namespace tovra::network::error

namespace tovra::network::kanten {

std::string message_storage_error::message() const {
  switch (index()) {
    case 1:
      return "O Id da mensagem recebida está inválido (ID = " + std::to_string(std::get<1>(base()).id) + ")";
    case 2: {
      const auto& e = std::get<2>(base());
      auto versao = versao_do_protocolo(e.protocolo);
      return "Ocorreu um erro na deserialização (ID = " + std::to_string(e.id) +
             ", Protocolo = " + (versao ? std::to_string(*versao) : std::string("(protocolo inválido)")) + ")";
    }
  }
  return "Código de erro desconhecido para 'tovra::network::kanten::message_storage_error' (monostate)";
}

}  // namespace tovra::network::kanten
