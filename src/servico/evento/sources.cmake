target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/quadro.cpp
  ${CMAKE_CURRENT_LIST_DIR}/carta_correcao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/insucesso_entrega_nfe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cancelar_insucesso_entrega_nfe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ator_interessado.cpp)
