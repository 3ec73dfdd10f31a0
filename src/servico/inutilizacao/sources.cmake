target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/inutilizacao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recuperar_protocolo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consulta.cpp)
