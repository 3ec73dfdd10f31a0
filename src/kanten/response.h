#ifndef TOVRA_KANTEN_RESPONSE_H_
#define TOVRA_KANTEN_RESPONSE_H_

#include <string>
#include <utility>
#include <vector>

// The records of the response messages, one per alternative 50 to 104 of the
// message variant. A record without fields here has no writer yet.
namespace tovra::network::kanten::data {

// One item of a failed result stack: its message and named arguments in order.
struct erro {
  std::string mensagem;
  std::vector<std::pair<std::string, std::string>> argumentos;
};

}  // namespace tovra::network::kanten::data

namespace tovra::network::kanten::response {
struct alterar_configuracoes_gerais {};  // type 8
struct alterar_informacoes_empresa {};  // type 63
struct alterar_modo_emissao {};  // type 6
struct ator_interessado {};  // type 95
struct atualizar_certificado {};  // type 51
struct autorizacao_nfce {};  // type 14
struct autorizacao_nfce_dados {};  // type 21
struct autorizacao_nfe {};  // type 10
struct autorizacao_nfe_dados {};  // type 24
struct backup {};  // type 69
struct cancelar {};  // type 16
struct cancelar_dados {};  // type 23
struct cancelar_insucesso_entrega_nfe {};  // type 93
struct carta_correcao {};  // type 53
struct carta_correcao_dados {};  // type 54
struct conectar_print_service {};  // type 48
struct conectar_print_service_dados {};  // type 49
struct configurar_backup {};  // type 67
struct configurar_standby {};  // type 73
struct configurar_standby_documento {};  // type 89
struct consultar_configuracoes_empresa {};  // type 97
struct consultar_documento_eletronico {};  // type 28
struct consultar_documento_eletronico_dados {};  // type 29
struct consultar_documento_eletronico_filtros {};  // type 31
struct consultar_documento_eletronico_filtros_dados {};  // type 32
struct consultar_numeracao_inutilizada_filtros {};  // type 80
struct consultar_numeracao_inutilizada_filtros_dados {};  // type 81
struct consultar_vencimento_certificado {};  // type 45
struct consultar_vencimento_certificado_dados {};  // type 46
struct descartar_documento_eletronico {};  // type 18
struct download_xml {};  // type 38
struct download_xml_dados {};  // type 39
struct enviar_email {};  // type 41
struct enviar_email_v2 {};  // type 75
// Message type 87: the whole failure of a request, sent in place of the
// request's own failure response on connections that take it.
struct lista_erros {
  std::string texto;
  std::vector<data::erro> erros;
};
struct evento_ibs_cbs {};  // type 103
struct importar_xml {};  // type 61
struct imprimir {};  // type 43
struct imprimir_v2 {};  // type 71
struct instalacao {};  // type 34
struct insucesso_entrega_nfe {};  // type 91
struct inutilizacao {};  // type 26
struct mudar_ambiente {};  // type 12
struct obter_versao_layout {};  // type 83
struct obter_versao_layout_dados {};  // type 84
struct obter_versao {};  // type 86
struct pedido_cancelamento {};  // type 77
struct pedido_cancelamento_dados {};  // type 78
struct recuperar_empresas {};  // type 65
struct recuperar_xml_dados {};  // type 57
struct resolver_documento_eletronico {};  // type 20
struct resolver_documento_eletronico_dados {};  // type 22
struct recuperar_xml {};  // type 56
struct obter_status {};  // type 99
struct obter_certificado {};  // type 101

}  // namespace tovra::network::kanten::response

#endif  // TOVRA_KANTEN_RESPONSE_H_
