#include "grpc/service/doce/starter.h"

#include "grpc/nao_implementado.h"
#include "grpc/service/doce/autorizar_xml.h"
#include "grpc/service/doce/cancelar.h"
#include "grpc/service/doce/cancelar_insucesso_entrega_nfe.h"
#include "grpc/service/doce/carta_correcao.h"
#include "grpc/service/doce/consultar_documento_eletronico.h"
#include "grpc/service/doce/consultar_documento_eletronico_filtros.h"
#include "grpc/service/doce/consultar_ultimo_documento_eletronico.h"
#include "grpc/service/doce/descartar_documento_eletronico.h"
#include "grpc/service/doce/resolver_documento_eletronico.h"
#include "grpc/service/doce/insucesso_entrega_nfe.h"

namespace tovra::app::grpc::service::doce {

starter::starter(tovra::grpc::service::DOCe::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
    criar<autorizar_xml>(servico, fila);
    criar<cancelar>(servico, fila);
    criar<cancelar_insucesso_entrega_nfe>(servico, fila);
    criar<carta_correcao>(servico, fila);
    criar<consultar_documento_eletronico_filtros>(servico, fila);
    criar<consultar_documento_eletronico>(servico, fila);
    criar<consultar_ultimo_documento_eletronico>(servico, fila);
    criar<descartar_documento_eletronico>(servico, fila);
    criar<insucesso_entrega_nfe>(servico, fila);
    criar<resolver_documento_eletronico>(servico, fila);
    // The methods whose operations are not part of this build answer
    // UNIMPLEMENTED.
    iniciar_nao_implementados(*servico, tovra::grpc::service::DOCe::service_full_name(), 
                              {"AutorizarXml", "Cancelar", "CancelarInsucessoEntregaNfe", "CartaCorrecao",
                               "ConsultarDocumentoEletronicoFiltros", "ConsultarDocumentoEletronico",
                               "ConsultarUltimoDocumentoEletronico", "DescartarDocumentoEletronico",
                               "InsucessoEntregaNfe", "ResolverDocumentoEletronico"},
                              fila);
}

}  // namespace tovra::app::grpc::service::doce
