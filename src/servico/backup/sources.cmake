# The database backup: settings, scheduler, run and operations.
target_sources(tovra_servico PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/agendador.cpp
  ${CMAKE_CURRENT_LIST_DIR}/configuracao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/execucao.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operacoes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/processo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/status.cpp)
