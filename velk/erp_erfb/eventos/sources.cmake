# Events, number voiding and protocol queries of the tax authority's layout.
target_sources(velk_erp_erfb PRIVATE
  eventos/comum.cpp
  eventos/result_category.cpp
  eventos/cancelamento.cpp
  eventos/carta_correcao.cpp
  eventos/insucesso_entrega_nfe.cpp
  eventos/ator_interessado.cpp
  eventos/eventos_terceiros.cpp
  eventos/eventos_ibs_cbs.cpp
  eventos/evento.cpp
  eventos/lote_evento.cpp
  eventos/resposta_evento.cpp
  eventos/resposta_lote_evento.cpp
  eventos/distribuicao_evento.cpp
  eventos/inutilizacao.cpp
  eventos/consulta.cpp)
