#include "grpc/service/inutilizacao/starter.h"

#include "grpc/service/inutilizacao/consultar_numeracao_inutilizada_filtros.h"
#include "grpc/service/inutilizacao/inutilizar_numeracao.h"

namespace tovra::app::grpc::service::inutilizacao {

starter::starter(tovra::grpc::service::Inutilizacao::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
  criar<inutilizar_numeracao>(servico, fila);
  criar<consultar_numeracao_inutilizada_filtros>(servico, fila);
}

}  // namespace tovra::app::grpc::service::inutilizacao
