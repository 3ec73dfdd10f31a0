# Download, import and retrieval of stored XML.
target_sources(tovra_kanten_processo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/envio_arquivo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registro.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml.cpp)
target_link_libraries(tovra_kanten_processo PRIVATE velk_archive)
