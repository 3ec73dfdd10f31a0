#include "velk/erp/erfb/nfe/status_resposta.h"

namespace velk::erp::v10::erfb::nfe {

int obter_grupo_status_resposta(std::uint32_t codigo_status) {
  switch (codigo_status) {
    case 100:  // Autorizado o uso da NF-e
    case 101:  // Cancelamento homologado
    case 102:  // Inutilização homologada
    case 103:  // Lote recebido com sucesso
    case 104:  // Lote processado
    case 124:  // EPEC autorizado
    case 128:  // Lote de evento processado
    case 135:  // Evento registrado e vinculado
    case 136:  // Evento registrado, não vinculado
    case 150:  // Autorizado fora de prazo
    case 151:  // Cancelamento homologado fora de prazo
    case 155:  // Cancelamento fora de prazo
      return grupo_status_sucesso;
    case 108:  // Serviço paralisado momentaneamente
    case 109:  // Serviço paralisado sem previsão
      return grupo_status_servico_paralisado;
    case 218:  // NF-e já cancelada
    case 420:  // Cancelamento para NF-e já cancelada
    case 573:  // Duplicidade de evento
      return grupo_status_ja_processado;
    default:
      return grupo_status_erro;
  }
}

}  // namespace velk::erp::v10::erfb::nfe
