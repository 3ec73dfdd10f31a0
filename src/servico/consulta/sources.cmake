target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/consultas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/consultar_receita.cpp
  ${CMAKE_CURRENT_LIST_DIR}/descartar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/evento_registrado.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aplicar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resolver.cpp)
