# E-mail and print requests and the print service.
target_sources(tovra_kanten_processo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pedidos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/print_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registro.cpp)
