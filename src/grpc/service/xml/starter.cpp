#include "grpc/service/xml/starter.h"

#include "grpc/service/xml/download_xml.h"
#include "grpc/service/xml/importar_xml.h"
#include "grpc/service/xml/recuperar_xml.h"

namespace tovra::app::grpc::service::xml {

starter::starter(tovra::grpc::service::Xml::AsyncService* servico, ::grpc::ServerCompletionQueue* fila) {
  criar<download_xml>(servico, fila);
  criar<recuperar_xml>(servico, fila);
  criar<importar_xml>(servico, fila);
}

}  // namespace tovra::app::grpc::service::xml
