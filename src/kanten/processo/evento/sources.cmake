target_sources(tovra_kanten_processo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/nfe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ibs_cbs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registro.cpp)
