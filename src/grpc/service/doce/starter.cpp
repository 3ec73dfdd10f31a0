#include "grpc/service/doce/starter.h"

#include "grpc/service/doce/atualizar_previsao_entrega.h"
#include "grpc/service/doce/autorizar_xml.h"
#include "grpc/service/doce/cancelar.h"
#include "grpc/service/doce/cancelar_evento.h"
#include "grpc/service/doce/cancelar_insucesso_entrega_nfe.h"
#include "grpc/service/doce/carta_correcao.h"
#include "grpc/service/doce/consultar_documento_eletronico.h"
#include "grpc/service/doce/consultar_documento_eletronico_filtros.h"
#include "grpc/service/doce/consultar_ultimo_documento_eletronico.h"
#include "grpc/service/doce/consumo_pessoal.h"
#include "grpc/service/doce/descartar_documento_eletronico.h"
#include "grpc/service/doce/fornecimento_nao_realizado.h"
#include "grpc/service/doce/importacao_alc_zfm.h"
#include "grpc/service/doce/liberar_credito_presumido.h"
#include "grpc/service/doce/perda_durante_transporte.h"
#include "grpc/service/doce/resolver_documento_eletronico.h"
#include "grpc/service/doce/insucesso_entrega_nfe.h"

namespace tovra::app::grpc::service::doce {

starter::starter(tovra::grpc::service::DOCe::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
  criar<autorizar_xml>(servico, fila);
  criar<atualizar_previsao_entrega>(servico, fila);
  criar<cancelar>(servico, fila);
  criar<cancelar_evento>(servico, fila);
  criar<cancelar_insucesso_entrega_nfe>(servico, fila);
  criar<carta_correcao>(servico, fila);
  criar<consultar_documento_eletronico_filtros>(servico, fila);
  criar<consultar_documento_eletronico>(servico, fila);
  criar<consultar_ultimo_documento_eletronico>(servico, fila);
  criar<consumo_pessoal>(servico, fila);
  criar<descartar_documento_eletronico>(servico, fila);
  criar<fornecimento_nao_realizado>(servico, fila);
  criar<importacao_alc_zfm>(servico, fila);
  criar<insucesso_entrega_nfe>(servico, fila);
  criar<perda_durante_transporte>(servico, fila);
  criar<liberar_credito_presumido>(servico, fila);
  criar<resolver_documento_eletronico>(servico, fila);
}

}  // namespace tovra::app::grpc::service::doce
