#include "grpc/old_grpc/configuracao.h"
#include "grpc/old_grpc/nfe.h"

namespace tovra::app::old_grpc::method {

using tovra::app::grpc::criar;

configuracao::starter::starter(servico* s, ::grpc::ServerCompletionQueue* fila) {
  criar<alterar_configuracoes_gerais>(s, fila);
  criar<alterar_informacoes_empresa>(s, fila);
  criar<alterar_modo_emissao>(s, fila);
  criar<instalacao>(s, fila);
  criar<mudar_ambiente>(s, fila);
  criar<atualizar_certificado>(s, fila);
  criar<configurar_standby>(s, fila);
  criar<consultar_vencimento_certificado>(s, fila);
  criar<configurar_standby_documento>(s, fila);
}

nfe::starter::starter(servico* s, ::grpc::ServerCompletionQueue* fila) {
  criar<autorizacao>(s, fila);
  criar<cancelar_insucesso_entrega_nfe>(s, fila);
  criar<cancelar>(s, fila);
  criar<carta_correcao>(s, fila);
  criar<consultar_documento_eletronico>(s, fila);
  criar<descartar>(s, fila);
  criar<consultar_ultimo_documento_eletronico>(s, fila);
  criar<inutilizacao>(s, fila);
  criar<insucesso_entrega_nfe>(s, fila);
  criar<recuperar_xml>(s, fila);
  criar<resolver>(s, fila);
}

}  // namespace tovra::app::old_grpc::method
