#include "grpc/service/doce/starter.h"

#include "grpc/nao_implementado.h"
#include "grpc/service/doce/autorizar_xml.h"
#include "grpc/service/doce/cancelar.h"
#include "grpc/service/doce/cancelar_insucesso_entrega_nfe.h"
#include "grpc/service/doce/carta_correcao.h"
#include "grpc/service/doce/insucesso_entrega_nfe.h"

namespace tovra::app::grpc::service::doce {

starter::starter(tovra::grpc::service::DOCe::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
    criar<autorizar_xml>(servico, fila);
    criar<cancelar>(servico, fila);
    criar<cancelar_insucesso_entrega_nfe>(servico, fila);
    criar<carta_correcao>(servico, fila);
    criar<insucesso_entrega_nfe>(servico, fila);
    // The methods whose operations are not part of this build answer
    // UNIMPLEMENTED.
    iniciar_nao_implementados(*servico, tovra::grpc::service::DOCe::service_full_name(), {"AutorizarXml", "Cancelar", "CancelarInsucessoEntregaNfe", "CartaCorrecao", "InsucessoEntregaNfe"},
                              fila);
}

}  // namespace tovra::app::grpc::service::doce
