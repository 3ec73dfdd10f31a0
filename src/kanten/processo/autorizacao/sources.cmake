target_sources(tovra_kanten_processo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dados.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml.cpp)
