target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/configuracao_cancelamento.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cancelar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registrar_resposta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prazo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/substituicao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pedido_cancelamento.cpp)
