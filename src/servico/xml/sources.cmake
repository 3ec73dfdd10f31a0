# Retrieval, download and import of stored XML.
target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/comum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/distribuicao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_diretorio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_xml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/importar_xml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recuperar_xml.cpp)
target_link_libraries(tovra_servico PUBLIC velk_archive)
