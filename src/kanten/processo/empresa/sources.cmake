# The processes of one company: settings, registration, queries, certificate.
target_sources(tovra_kanten_processo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cadastro.cpp
  ${CMAKE_CURRENT_LIST_DIR}/certificado.cpp
  ${CMAKE_CURRENT_LIST_DIR}/configuracoes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registro.cpp)
