target_sources(tovra_kanten_processo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/descartar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/documento.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filtros.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inutilizadas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resolver.cpp)
