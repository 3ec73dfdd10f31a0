# Sources that compile apart from their library's batches. Most define a
# file-local name (a log category, a column list, a helper) that a
# neighbour defines too; exportador_rejeicoes.cpp is compiled without the
# precompiled header, which a batch would give it.
function(tovra_compile_apart dir)
  set(sources ${ARGN})
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/${dir}/)
  set_source_files_properties(${sources} DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

tovra_compile_apart(src/grpc
  old_grpc/nfe/cancelar.cpp
  old_grpc/nfe/consultas.cpp
  old_grpc/nfe/eventos.cpp
  old_grpc/nfe/recuperar_xml.cpp
  old_grpc/nfe/resolucao.cpp
  service/doce/cancelar.cpp
  service/empresa/configuracoes.cpp
  service/xml/importar_xml.cpp)
tovra_compile_apart(src/kanten
  codec/fiscal_item.cpp
  codec/requisicoes_administracao.cpp
  codec/requisicoes_documento.cpp
  codec/respostas.cpp)
tovra_compile_apart(src/kanten/processo
  consulta/filtros.cpp)
tovra_compile_apart(src/repository
  entity/documento_eletronico_distribuicao.cpp
  entity/email.cpp
  entity/empresa.cpp
  entity/impressao.cpp
  entity/inutilizacao.cpp
  entity/pedido_cancelamento.cpp
  entity/rejeicao_nfe.cpp
  exportador_rejeicoes.cpp)
tovra_compile_apart(src/servico
  autorizacao/envio.cpp
  autorizacao/fluxo.cpp
  autorizacao/registro.cpp
  autorizacao/resposta_receita.cpp
  autorizacao/trabalhos.cpp
  backup/execucao.cpp
  cancelamento/pedido_cancelamento.cpp
  cancelamento/prazo.cpp
  cancelamento/registrar_resposta.cpp
  cancelamento/substituicao.cpp
  consulta/resolver.cpp
  evento/cancelar_insucesso_entrega_nfe.cpp
  impressao/enviar_email.cpp
  impressao/imprimir.cpp
  inutilizacao/inutilizacao.cpp
  inutilizacao/xmls.cpp
  xml/recuperar_xml.cpp)
tovra_compile_apart(velk/archive
  writer.cpp)
tovra_compile_apart(velk/xml
  canonico.cpp)
