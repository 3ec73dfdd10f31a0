#include "app/status/chamada_result_category.h"

#include "app/chamada/envios.h"
#include "velk/erp/erfb/nfe/servico/result_category.h"

namespace tovra::app::status {

const chamada_result_category& chamada_result_category::instance() {
  static const chamada_result_category object;
  return object;
}

const char* chamada_result_category::name() const noexcept { return "tovra-app-chamada"; }

const char* chamada_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "O servidor atingiu o limite de chamadas em andamento; tente novamente em instantes";
    case 2:
      return "O web service da receita atingiu o limite de envios em andamento; nada foi enviado";
    case 3:
      return "O cliente não aguarda mais a resposta; nada foi enviado à receita";
    case 4:
      return "O servidor está sendo finalizado e não aceita novas chamadas";
    case 5:
      return "O servidor atingiu o limite de envios em andamento à receita; nada foi enviado";
    case 6:
      return "O servidor não conseguiu criar uma thread para a chamada; tente novamente em instantes";
  }
  show_invalid_value_message_and_exit(code);
}

bool recusa_por_limite(const velk::core::v6::result::stack& s) {
  if (s.empty() || !(s.get_category() == chamada_result_category::instance())) return false;
  const int codigo = s.get_value();
  return codigo == 1 || codigo == 2 || codigo == 5 || codigo == 6;
}

std::string texto_para_cliente(const velk::core::v6::result::stack::item& item) {
  std::string texto = item.get_message();
  const bool cheio = item.get_category() == chamada_result_category::instance() && item.get_value() == 2;
  const bool sem_conexao =
      item.get_category() == velk::erp::v10::erfb::nfe::servico_result_category::instance() && item.get_value() == 6;
  if (!cheio && !sem_conexao) return texto;
  for (const auto& a : item.get_arguments()) {
    if (cheio && a.get_name() == "web_service") return texto + " (" + a.get_value() + ")";
    if (sem_conexao && a.get_name() == "url") return texto + " (" + chamada::origem_de(a.get_value()) + ")";
  }
  return texto;
}

}  // namespace tovra::app::status
