#include "kanten/processo/empresa/empresa.h"

namespace tovra::app::kanten::processo {

void registrar_empresa() {
  registrar<alterar_configuracoes_gerais>();
  registrar<alterar_informacoes_empresa>();
  registrar<alterar_modo_emissao>();
  registrar<atualizar_certificado>();
  registrar<mudar_ambiente>();
  registrar<instalacao>();
  registrar<consultar_configuracoes_empresa>();
  registrar<recuperar_empresas>();
  registrar<consultar_vencimento_certificado>();
  registrar<obter_certificado>();
}

}  // namespace tovra::app::kanten::processo
