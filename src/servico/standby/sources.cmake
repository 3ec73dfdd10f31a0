target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/servico_receita.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standby_documento.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standby_empresa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/configurar_standby.cpp)
