# Company administration, certificates, and the server's status and version.
target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/certificado.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/configuracoes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consultas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instalacao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/obter_certificado_result_category.cpp)
# The version query names the run-time versions of these libraries.
target_link_libraries(tovra_servico PRIVATE velk_json velk_io velk_network)
