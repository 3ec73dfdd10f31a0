#ifndef TOVRA_KANTEN_REQUEST_H_
#define TOVRA_KANTEN_REQUEST_H_

#include <cstdint>

#include "velk/erp/cnpj.h"

// The records of the request messages, one per alternative 0 to 49 of the
// message variant. The fields of each body are filled in by its reader; a
// record without fields here has no reader yet.
namespace tovra::network::kanten::request {
// Message type 7: the company's document layout version and time zone.
struct alterar_configuracoes_gerais {
  velk::erp::v10::cnpj cnpj;
  std::int32_t versao_documento = 0;  // 0 or 1
  std::int16_t fuso = 0;
};
struct alterar_informacoes_empresa {};  // type 62
struct alterar_modo_emissao {};  // type 5
struct ator_interessado {};  // type 94
struct atualizar_certificado {};  // type 50
struct atualizar_previsao_entrega {};  // type 109
struct autorizacao_nfce {};  // type 13
struct autorizacao_xml_nfce {};  // type 36
struct autorizacao_nfe {};  // type 9
struct autorizacao_xml_nfe {};  // type 58
struct backup {};  // type 68
struct cancelar {};  // type 15
struct cancelar_insucesso_entrega_nfe {};  // type 92
struct cancelar_evento {};  // type 104
struct carta_correcao {};  // type 52
struct conectar_print_service {};  // type 47
struct configurar_backup {};  // type 66
struct configurar_standby {};  // type 72
struct configurar_standby_documento {};  // type 88
struct consultar_configuracoes_empresa {};  // type 96
struct consultar_documento_eletronico {};  // type 27
struct consulta_documento_por_filtros {};  // type 35
struct consultar_documento_eletronico_filtros {};  // type 30
struct consultar_numeracao_inutilizada_filtros {};  // type 79
struct consultar_ultimo_documento_eletronico {};  // type 59
struct consultar_vencimento_certificado {};  // type 44
struct consumo_pessoal {};  // type 108
struct descartar_documento_eletronico {};  // type 17
struct download_xml {};  // type 37
struct enviar_email {};  // type 40
struct enviar_email_v2 {};  // type 74
struct fornecimento_nao_realizado {};  // type 105
struct importacao_alc_zfm {};  // type 107
struct importar_xml {};  // type 60
struct imprimir {};  // type 42
struct imprimir_v2 {};  // type 70
struct instalacao {};  // type 33
struct insucesso_entrega_nfe {};  // type 90
struct inutilizacao {};  // type 25
struct liberar_credito_presumido {};  // type 106
struct mudar_ambiente {};  // type 11
struct obter_certificado {};  // type 100
struct obter_status {};  // type 98
struct obter_versao_layout {};  // type 82
struct obter_versao {};  // type 85
struct pedido_cancelamento {};  // type 76
struct perda_durante_transporte {};  // type 102
struct recuperar_empresas {};  // type 64
struct recuperar_xml {};  // type 55
struct resolver_documento_eletronico {};  // type 19

}  // namespace tovra::network::kanten::request

#endif  // TOVRA_KANTEN_REQUEST_H_
