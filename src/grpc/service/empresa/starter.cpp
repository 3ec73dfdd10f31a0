#include "grpc/service/empresa/starter.h"

#include "grpc/service/empresa/alterar_configuracoes_gerais.h"
#include "grpc/service/empresa/alterar_informacoes_empresa.h"
#include "grpc/service/empresa/alterar_modo_emissao.h"
#include "grpc/service/empresa/atualizar_certificado.h"
#include "grpc/service/empresa/cadastrar.h"
#include "grpc/service/empresa/consultar_vencimento_certificado.h"
#include "grpc/service/empresa/enviar_email.h"
#include "grpc/service/empresa/imprimir.h"
#include "grpc/service/empresa/imprimir_carta_correcao.h"
#include "grpc/service/empresa/mudar_ambiente.h"
#include "grpc/service/empresa/obter_versao_layout.h"

namespace tovra::app::grpc::service::empresa {

starter::starter(tovra::grpc::service::Empresa::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
  criar<cadastrar>(servico, fila);
  criar<alterar_configuracoes_gerais>(servico, fila);
  criar<alterar_informacoes_empresa>(servico, fila);
  criar<alterar_modo_emissao>(servico, fila);
  criar<mudar_ambiente>(servico, fila);
  criar<obter_versao_layout>(servico, fila);
  criar<atualizar_certificado>(servico, fila);
  criar<consultar_vencimento_certificado>(servico, fila);
  criar<enviar_email>(servico, fila);
  criar<imprimir>(servico, fila);
  criar<imprimir_carta_correcao>(servico, fila);
}

}  // namespace tovra::app::grpc::service::empresa
