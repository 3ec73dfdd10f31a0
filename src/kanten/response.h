#ifndef TOVRA_KANTEN_RESPONSE_H_
#define TOVRA_KANTEN_RESPONSE_H_

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/erp/fiscal/tipo_emissao.h"

// The records of the response messages, one per alternative 50 to 104 of the
// message variant. A record without fields here has no writer yet.
namespace tovra::network::kanten::data {

// One item of a failed result stack: its message and named arguments in order.
struct erro {
  std::string mensagem;
  std::vector<std::pair<std::string, std::string>> argumentos;
};


// Situation of a stored document.
enum class situacao_documento : std::int32_t {
  registrado = 0,
  enviado = 1,
  recebido = 2,
  autorizado = 3,
  rejeitado = 4,
  denegado = 5,
  cancelado = 6,
  pendente = 7,
  standby = 8,
};

// A stored document as the queries answer it.
struct documento_eletronico {
  situacao_documento situacao = situacao_documento::registrado;
  QDate data_emissao;
  std::uint32_t numero = 0;
  QDate data_autorizacao;
  QTime hora_autorizacao;
  std::string protocolo_autorizacao;
  QDate data_cancelamento;
  std::string protocolo_cancelamento;
  std::string motivo;
  std::string chave;
  std::int32_t serie = 0;
  friend bool operator==(const documento_eletronico&, const documento_eletronico&) = default;
};

// A stored voided number range.
struct inutilizacao {
  std::uint32_t numero_inicial = 0;
  std::uint32_t numero_final = 0;
  std::uint8_t modelo = 0;
  std::uint16_t serie = 0;
  QDateTime data_emissao;
  friend bool operator==(const inutilizacao&, const inutilizacao&) = default;
};

// A library the server is built with.
struct dependencia {
  std::string nome;
  std::string versao_atual;
  std::string versao_compilacao;
  friend bool operator==(const dependencia&, const dependencia&) = default;
};

}  // namespace tovra::network::kanten::data

namespace tovra::network::kanten::response {
// Message type 8: status byte, then the text.
struct alterar_configuracoes_gerais {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const alterar_configuracoes_gerais&, const alterar_configuracoes_gerais&) = default;
};
// Message type 63: status byte, then the text.
struct alterar_informacoes_empresa {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const alterar_informacoes_empresa&, const alterar_informacoes_empresa&) = default;
};
// Message type 6: status byte, then the text.
struct alterar_modo_emissao {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const alterar_modo_emissao&, const alterar_modo_emissao&) = default;
};
// Message type 95: the tax authority's answer.
struct ator_interessado {
  std::uint16_t codigo_status = 0;
  std::string motivo;
  std::string protocolo;
  friend bool operator==(const ator_interessado&, const ator_interessado&) = default;
};
// Message type 51: status byte, then the text.
struct atualizar_certificado {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, reservado_3, reservado_4, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const atualizar_certificado&, const atualizar_certificado&) = default;
};
// Message type 14: status byte, then the text.
struct autorizacao_nfce {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, reservado_2, reservado_3, reservado_4, reservado_5, reservado_6, reservado_7, reservado_8, reservado_9, reservado_10, reservado_11, reservado_12, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const autorizacao_nfce&, const autorizacao_nfce&) = default;
};
struct autorizacao_nfce_dados {};  // type 21
// Message type 10: status byte, then the text.
struct autorizacao_nfe {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, reservado_2, reservado_3, reservado_4, reservado_5, reservado_6, reservado_7, reservado_8, reservado_9, reservado_10, reservado_11, reservado_12, reservado_13, reservado_14, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const autorizacao_nfe&, const autorizacao_nfe&) = default;
};
struct autorizacao_nfe_dados {};  // type 24
struct backup {};  // type 69
// Message type 16: status byte, then the text.
struct cancelar {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, reservado_2, reservado_3, reservado_4, reservado_5, erro };
  std::int32_t status = erro;
  std::string texto;
  friend bool operator==(const cancelar&, const cancelar&) = default;
};
// Message type 23: the tax authority's answer.
struct cancelar_dados {
  std::int32_t codigo_interno = 0;
  std::string chave;
  std::uint16_t codigo_status = 0;
  std::string motivo;
  std::string protocolo;
  QDate data_autorizacao;
  QTime hora_autorizacao;
  friend bool operator==(const cancelar_dados&, const cancelar_dados&) = default;
};
// Message type 93: the tax authority's answer.
struct cancelar_insucesso_entrega_nfe {
  std::uint16_t codigo_status = 0;
  std::string motivo;
  velk::core::v6::datetime data_hora_cancelamento;
  std::string protocolo;
  friend bool operator==(const cancelar_insucesso_entrega_nfe&, const cancelar_insucesso_entrega_nfe&) = default;
};
// Message type 53: status byte, then the text.
struct carta_correcao {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, reservado_2, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const carta_correcao&, const carta_correcao&) = default;
};
// Message type 54: the tax authority's answer.
struct carta_correcao_dados {
  std::string chave;
  std::uint16_t codigo_status = 0;
  std::string motivo;
  std::string protocolo;
  friend bool operator==(const carta_correcao_dados&, const carta_correcao_dados&) = default;
};
struct conectar_print_service {};  // type 48
struct conectar_print_service_dados {};  // type 49
struct configurar_backup {};  // type 67
// Message type 73: status byte, then the text.
struct configurar_standby {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const configurar_standby&, const configurar_standby&) = default;
};
// Message type 89: status byte, then the text.
struct configurar_standby_documento {
  enum status_resposta : std::int32_t { sucesso, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const configurar_standby_documento&, const configurar_standby_documento&) = default;
};
// Message type 97.
struct consultar_configuracoes_empresa {
  std::int32_t fuso_horario = 0;
  velk::erp::v10::fiscal::tipo_emissao modo_emissao{};
  velk::erp::v10::erfb::nfe::versao versao_documento{};
  velk::erp::v10::erfb::ambiente ambiente{};
  friend bool operator==(const consultar_configuracoes_empresa&, const consultar_configuracoes_empresa&) = default;
};
struct consultar_documento_eletronico {};  // type 28
// Message type 29.
struct consultar_documento_eletronico_dados {
  velk::core::v6::optional<data::documento_eletronico> documento;
};
struct consultar_documento_eletronico_filtros {};  // type 31
// Message type 32.
struct consultar_documento_eletronico_filtros_dados {
  std::vector<data::documento_eletronico> documento_eletronico;
};
struct consultar_numeracao_inutilizada_filtros {};  // type 80
// Message type 81.
struct consultar_numeracao_inutilizada_filtros_dados {
  std::vector<data::inutilizacao> inutilizacao;
};
struct consultar_vencimento_certificado {};  // type 45
// Message type 46.
struct consultar_vencimento_certificado_dados {
  QDate data_vencimento;
};
// Message type 18: status byte, then the text.
struct descartar_documento_eletronico {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, reservado_3, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const descartar_documento_eletronico&, const descartar_documento_eletronico&) = default;
};
struct download_xml {};  // type 38
// Message type 39.
struct download_xml_dados {
  velk::core::v6::byte_array xml;
};
struct enviar_email {};  // type 41
struct enviar_email_v2 {};  // type 75
// Message type 87: the whole failure of a request, sent in place of the
// request's own failure response on connections that take it.
struct lista_erros {
  std::string texto;
  std::vector<data::erro> erros;
};
// Message type 103.
struct evento_ibs_cbs {
  std::uint16_t codigo_status = 0;
  std::string motivo;
  velk::core::v6::optional<std::uint64_t> protocolo;
  friend bool operator==(const evento_ibs_cbs&, const evento_ibs_cbs&) = default;
};
struct importar_xml {};  // type 61
struct imprimir {};  // type 43
struct imprimir_v2 {};  // type 71
struct instalacao {};  // type 34
// Message type 91: the tax authority's answer.
struct insucesso_entrega_nfe {
  std::uint16_t codigo_status = 0;
  std::string motivo;
  velk::core::v6::datetime data_hora_autorizacao;
  std::string protocolo;
  friend bool operator==(const insucesso_entrega_nfe&, const insucesso_entrega_nfe&) = default;
};
// Message type 26: status byte, then the text.
struct inutilizacao {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, reservado_3, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const inutilizacao&, const inutilizacao&) = default;
};
// Message type 12: status byte, then the text.
struct mudar_ambiente {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const mudar_ambiente&, const mudar_ambiente&) = default;
};
// Message type 83: status byte, then the text.
struct obter_versao_layout {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, erro };
  std::int32_t status = erro;
  std::string texto;
  friend bool operator==(const obter_versao_layout&, const obter_versao_layout&) = default;
};
// Message type 84.
struct obter_versao_layout_dados {
  velk::erp::v10::erfb::nfe::versao versao{};
  friend bool operator==(const obter_versao_layout_dados&, const obter_versao_layout_dados&) = default;
};
// Message type 86.
struct obter_versao {
  std::string versao_tovra;
  std::vector<data::dependencia> dependencias;
};
struct pedido_cancelamento {};  // type 77
// Message type 78.
struct pedido_cancelamento_dados {
  velk::core::v6::datetime data_pedido;
  velk::core::v6::optional<velk::core::v6::datetime> data_resposta;
};
struct recuperar_empresas {};  // type 65
struct recuperar_xml_dados {};  // type 57
// Message type 20: status byte, then the text.
struct resolver_documento_eletronico {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, reservado_2, reservado_3, reservado_4, reservado_5, reservado_6, reservado_7, reservado_8, reservado_9, reservado_10, reservado_11, reservado_12, reservado_13, reservado_14, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const resolver_documento_eletronico&, const resolver_documento_eletronico&) = default;
};
struct resolver_documento_eletronico_dados {};  // type 22
// Message type 56: status byte, then the text.
struct recuperar_xml {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const recuperar_xml&, const recuperar_xml&) = default;
};
struct obter_status {};  // type 99
// Message type 101.
struct obter_certificado {
  std::string senha;
  velk::core::v6::byte_array certificado;
};

}  // namespace tovra::network::kanten::response

#endif  // TOVRA_KANTEN_RESPONSE_H_
