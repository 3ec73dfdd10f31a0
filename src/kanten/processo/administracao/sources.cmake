# Backup, standby and the server's information.
target_sources(tovra_kanten_processo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/administracao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registro.cpp)
