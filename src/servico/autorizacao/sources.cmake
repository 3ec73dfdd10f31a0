# Authorisation of NF-e and NFC-e.
target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/certificado_qrcode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/envio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fluxo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lugar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operacoes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registro.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resposta_receita.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trabalhos.cpp)
