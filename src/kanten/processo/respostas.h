#pragma once

#include <string>
#include <utility>

#include "kanten/processo/frame.h"

// The respond step and the send of each response alternative under its own
// name: responder_<record>(handle, record, stack, text) and
// enviar_<record>(handle, record). All behave alike (frame.h); the error
// list has its own sends.
namespace tovra::app::kanten::processo::detail {

#define TOVRA_KANTEN_RESPOSTA(nome)                                                                                  \
  inline void enviar_##nome(handle conexao, nk::response::nome registro) {                                           \
    enviar_resposta(std::move(conexao), std::move(registro));                                                        \
  }                                                                                                                  \
  inline void responder_##nome(handle conexao, nk::response::nome registro, const pilha& stack, std::string texto) { \
    responder_resultado(std::move(conexao), std::move(registro), stack, std::move(texto));                           \
  }

TOVRA_KANTEN_RESPOSTA(alterar_configuracoes_gerais)
TOVRA_KANTEN_RESPOSTA(alterar_informacoes_empresa)
TOVRA_KANTEN_RESPOSTA(alterar_modo_emissao)
TOVRA_KANTEN_RESPOSTA(ator_interessado)
TOVRA_KANTEN_RESPOSTA(atualizar_certificado)
TOVRA_KANTEN_RESPOSTA(autorizacao_nfce)
TOVRA_KANTEN_RESPOSTA(autorizacao_nfce_dados)
TOVRA_KANTEN_RESPOSTA(autorizacao_nfe)
TOVRA_KANTEN_RESPOSTA(autorizacao_nfe_dados)
TOVRA_KANTEN_RESPOSTA(backup)
TOVRA_KANTEN_RESPOSTA(cancelar)
TOVRA_KANTEN_RESPOSTA(cancelar_dados)
TOVRA_KANTEN_RESPOSTA(cancelar_insucesso_entrega_nfe)
TOVRA_KANTEN_RESPOSTA(carta_correcao)
TOVRA_KANTEN_RESPOSTA(carta_correcao_dados)
TOVRA_KANTEN_RESPOSTA(conectar_print_service)
TOVRA_KANTEN_RESPOSTA(conectar_print_service_dados)
TOVRA_KANTEN_RESPOSTA(configurar_backup)
TOVRA_KANTEN_RESPOSTA(configurar_standby)
TOVRA_KANTEN_RESPOSTA(configurar_standby_documento)
TOVRA_KANTEN_RESPOSTA(consultar_configuracoes_empresa)
TOVRA_KANTEN_RESPOSTA(consultar_documento_eletronico)
TOVRA_KANTEN_RESPOSTA(consultar_documento_eletronico_dados)
TOVRA_KANTEN_RESPOSTA(consultar_documento_eletronico_filtros)
TOVRA_KANTEN_RESPOSTA(consultar_documento_eletronico_filtros_dados)
TOVRA_KANTEN_RESPOSTA(consultar_numeracao_inutilizada_filtros)
TOVRA_KANTEN_RESPOSTA(consultar_numeracao_inutilizada_filtros_dados)
TOVRA_KANTEN_RESPOSTA(consultar_vencimento_certificado)
TOVRA_KANTEN_RESPOSTA(consultar_vencimento_certificado_dados)
TOVRA_KANTEN_RESPOSTA(descartar_documento_eletronico)
TOVRA_KANTEN_RESPOSTA(download_xml)
TOVRA_KANTEN_RESPOSTA(download_xml_dados)
TOVRA_KANTEN_RESPOSTA(enviar_email)
TOVRA_KANTEN_RESPOSTA(enviar_email_v2)
TOVRA_KANTEN_RESPOSTA(evento_ibs_cbs)
TOVRA_KANTEN_RESPOSTA(importar_xml)
TOVRA_KANTEN_RESPOSTA(imprimir)
TOVRA_KANTEN_RESPOSTA(imprimir_v2)
TOVRA_KANTEN_RESPOSTA(instalacao)
TOVRA_KANTEN_RESPOSTA(insucesso_entrega_nfe)
TOVRA_KANTEN_RESPOSTA(inutilizacao)
TOVRA_KANTEN_RESPOSTA(mudar_ambiente)
TOVRA_KANTEN_RESPOSTA(obter_versao_layout)
TOVRA_KANTEN_RESPOSTA(obter_versao_layout_dados)
TOVRA_KANTEN_RESPOSTA(obter_versao)
TOVRA_KANTEN_RESPOSTA(pedido_cancelamento)
TOVRA_KANTEN_RESPOSTA(pedido_cancelamento_dados)
TOVRA_KANTEN_RESPOSTA(recuperar_empresas)
TOVRA_KANTEN_RESPOSTA(recuperar_xml_dados)
TOVRA_KANTEN_RESPOSTA(resolver_documento_eletronico)
TOVRA_KANTEN_RESPOSTA(resolver_documento_eletronico_dados)
TOVRA_KANTEN_RESPOSTA(recuperar_xml)
TOVRA_KANTEN_RESPOSTA(obter_status)
TOVRA_KANTEN_RESPOSTA(obter_certificado)

#undef TOVRA_KANTEN_RESPOSTA

}  // namespace tovra::app::kanten::processo::detail
