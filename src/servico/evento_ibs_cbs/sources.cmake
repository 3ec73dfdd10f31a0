target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/quadro.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cancelar_evento.cpp)
