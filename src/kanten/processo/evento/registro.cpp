#include "kanten/processo/evento/evento.h"

namespace tovra::app::kanten::processo {

void registrar_evento() {
  registrar<ator_interessado>();
  registrar<carta_correcao>();
  registrar<insucesso_entrega_nfe>();
  registrar<cancelar_insucesso_entrega_nfe>();
  registrar<cancelar_evento>();
  registrar<fornecimento_nao_realizado>();
  registrar<liberar_credito_presumido>();
  registrar<perda_durante_transporte>();
}

}  // namespace tovra::app::kanten::processo
