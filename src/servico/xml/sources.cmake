# Retrieval, download and import of stored XML.
target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/distribuicao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recuperar_xml.cpp)
