# The tax authority's web-service clients: SOAP 1.2 over libcurl.
target_sources(velk_erp_erfb PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/result_category.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transporte_curl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/soap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/antes_da_troca.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clientes.cpp)
target_link_libraries(velk_erp_erfb PUBLIC CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
