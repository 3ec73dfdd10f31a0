#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/ambiente.h"
#include "velk/erp/erfb/chave_acesso.h"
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

// A company as the company list answers it.
struct informacoes_empresa {
  velk::erp::v10::cnpj cnpj;
  QString razao_social;
  QString email;
  velk::core::v6::optional<QString> uf;  // on the wire from protocol index 15
  friend bool operator==(const informacoes_empresa&, const informacoes_empresa&) = default;
};

// The state of one database of the server.
struct status {
  std::string database;
  std::string mysql_version;
  std::uint32_t max_connections = 0;
  std::uint32_t active_connections = 0;
  std::uint32_t database_version = 0;
  std::uint32_t max_connections_latency = 0;
  std::uint32_t active_connections_latency = 0;
  std::uint32_t mysql_version_latency = 0;
  std::uint32_t database_version_latency = 0;
  friend bool operator==(const status&, const status&) = default;
};

// An item that failed to import: its key and the failure's message.
struct erro_importacao {
  std::string chave;
  std::string mensagem;
  friend bool operator==(const erro_importacao&, const erro_importacao&) = default;
};

// An e-mail job of the print-service batch.
struct email_print_service {
  QString chave;
  std::uint16_t prioridade = 0;
  std::uint8_t anexo_danfe = 0;  // 1 attach, 2 do not; on the wire in lists 2 and 8
  QString destinatario;
  velk::core::v6::optional<QString> cc;
  velk::core::v6::optional<QString> cco;
  friend bool operator==(const email_print_service&, const email_print_service&) = default;
};

// A print job of the print-service batch.
struct impressao_print_service {
  QString chave;
  std::uint16_t prioridade = 0;
  velk::core::v6::optional<QString> nome_impressora;
  std::uint16_t copias = 0;  // on the wire from protocol index 3
  friend bool operator==(const impressao_print_service&, const impressao_print_service&) = default;
};

// The stored data of a document that a job of the batch refers to.
struct documento_print_service {
  velk::erp::v10::cnpj cnpj;
  QString chave;
  QString protocolo_autorizacao;
  velk::core::v6::optional<QDate> data_autorizacao;
  velk::core::v6::optional<QTime> hora_autorizacao;
  std::vector<std::uint8_t> xml_autorizacao;
  std::vector<std::uint8_t> xml_cancelamento;
  std::uint32_t numero = 0;
  QDate data_emissao;
  QTime hora_emissao;
  std::vector<std::uint8_t> xml_carta_correcao;
  velk::core::v6::optional<QDate> carta_correcao_data_autorizacao;
  velk::core::v6::optional<QTime> carta_correcao_hora_autorizacao;
  velk::core::v6::optional<QString> protocolo_carta_correcao;
  friend bool operator==(const documento_print_service&, const documento_print_service&) = default;
};

// When a company's registration data last changed.
struct empresa_data_alteracao {
  velk::erp::v10::cnpj cnpj;
  QDate data_alteracao;
  QTime hora_alteracao;
  friend bool operator==(const empresa_data_alteracao&, const empresa_data_alteracao&) = default;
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
  enum status_resposta : std::int32_t {
    reservado_0,
    reservado_1,
    reservado_2,
    reservado_3,
    reservado_4,
    reservado_5,
    reservado_6,
    reservado_7,
    reservado_8,
    reservado_9,
    reservado_10,
    reservado_11,
    reservado_12,
    erro
  };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const autorizacao_nfce&, const autorizacao_nfce&) = default;
};
// Message type 21.
struct autorizacao_nfce_dados {
  std::uint32_t codigo_interno = 0;
  velk::erp::v10::erfb::chave_acesso chave_acesso;
  std::uint16_t codigo_status = 0;
  std::string motivo;
  std::string protocolo;
  QDate data_autorizacao;
  QTime hora_autorizacao;
  data::situacao_documento situacao = data::situacao_documento::registrado;
  std::string qrcode;
  velk::core::v6::optional<std::uint32_t> codigo_mensagem;
  velk::core::v6::optional<std::string> mensagem;
  friend bool operator==(const autorizacao_nfce_dados&, const autorizacao_nfce_dados&) = default;
};
// Message type 10: status byte, then the text.
struct autorizacao_nfe {
  enum status_resposta : std::int32_t {
    reservado_0,
    reservado_1,
    reservado_2,
    reservado_3,
    reservado_4,
    reservado_5,
    reservado_6,
    reservado_7,
    reservado_8,
    reservado_9,
    reservado_10,
    reservado_11,
    reservado_12,
    reservado_13,
    reservado_14,
    erro
  };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const autorizacao_nfe&, const autorizacao_nfe&) = default;
};
// Message type 24.
struct autorizacao_nfe_dados {
  std::uint32_t codigo_interno = 0;
  velk::erp::v10::erfb::chave_acesso chave_acesso;
  std::uint16_t codigo_status = 0;
  std::string motivo;
  std::string protocolo;
  QDate data_autorizacao;
  QTime hora_autorizacao;
  data::situacao_documento situacao = data::situacao_documento::registrado;
  velk::core::v6::optional<std::uint32_t> codigo_mensagem;
  velk::core::v6::optional<std::string> mensagem;
  friend bool operator==(const autorizacao_nfe_dados&, const autorizacao_nfe_dados&) = default;
};
// Message type 69: status byte, then the text.
struct backup {
  enum status_resposta : std::int32_t { sucesso, reservado_1, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const backup&, const backup&) = default;
};
// Message type 16: status byte, then the text.
struct cancelar {
  enum status_resposta : std::int32_t {
    reservado_0,
    reservado_1,
    reservado_2,
    reservado_3,
    reservado_4,
    reservado_5,
    erro
  };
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
// Message type 48: status byte, then the text.
struct conectar_print_service {
  enum status_resposta : std::int32_t { reservado_0, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const conectar_print_service&, const conectar_print_service&) = default;
};
// Message type 49: the print-service batch.
struct conectar_print_service_dados {
  std::vector<data::email_print_service> email_cancelamento_documento_eletronico_printer;
  std::vector<data::email_print_service> email_autorizacao_documento_eletronico_printer;
  std::vector<data::impressao_print_service> impressao_autorizacao_documento_eletronico_printer;
  std::vector<data::documento_print_service> documento_eletronico_printer;
  std::vector<data::email_print_service> email_carta_correcao_printer;
  std::vector<data::impressao_print_service> impressao_carta_correcao_printer;
  std::vector<data::empresa_data_alteracao> empresa_data_alteracao;                        // from protocol index 1
  std::vector<data::email_print_service> email_fsda_documento_eletronico_printer;          // from 2
  std::vector<data::impressao_print_service> impressao_fsda_documento_eletronico_printer;  // from 2
  std::vector<data::email_print_service> email_nfce_printer;                               // from 5
  std::vector<std::string> chaves_emails_erro;                                             // from 27
  std::vector<std::string> chaves_impressoes_erro;                                         // from 27
};
// Message type 67: status byte, then the text.
struct configurar_backup {
  enum status_resposta : std::int32_t { sucesso, reservado_1, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const configurar_backup&, const configurar_backup&) = default;
};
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
// Message type 28: status byte, then the text.
struct consultar_documento_eletronico {
  enum status_resposta : std::int32_t { reservado_0, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const consultar_documento_eletronico&, const consultar_documento_eletronico&) = default;
};
// Message type 29.
struct consultar_documento_eletronico_dados {
  velk::core::v6::optional<data::documento_eletronico> documento;
};
// Message type 31: status byte, then the text.
struct consultar_documento_eletronico_filtros {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const consultar_documento_eletronico_filtros&,
                         const consultar_documento_eletronico_filtros&) = default;
};
// Message type 32.
struct consultar_documento_eletronico_filtros_dados {
  std::vector<data::documento_eletronico> documento_eletronico;
};
// Message type 80: status byte, then the text.
struct consultar_numeracao_inutilizada_filtros {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const consultar_numeracao_inutilizada_filtros&,
                         const consultar_numeracao_inutilizada_filtros&) = default;
};
// Message type 81.
struct consultar_numeracao_inutilizada_filtros_dados {
  std::vector<data::inutilizacao> inutilizacao;
};
// Message type 45: status byte, then the text.
struct consultar_vencimento_certificado {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const consultar_vencimento_certificado&, const consultar_vencimento_certificado&) = default;
};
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
// Message type 38: status byte, then the text.
struct download_xml {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, reservado_2, reservado_3, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const download_xml&, const download_xml&) = default;
};
// Message type 39.
struct download_xml_dados {
  velk::core::v6::byte_array xml;
};
// Message type 41: status byte, then the text.
struct enviar_email {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const enviar_email&, const enviar_email&) = default;
};
// Message type 75: status byte, then the text.
struct enviar_email_v2 {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const enviar_email_v2&, const enviar_email_v2&) = default;
};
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
// Message type 61.
struct importar_xml {
  std::vector<data::erro_importacao> erros_importacao_documento;
  std::vector<data::erro_importacao> erros_importacao_inutilizacao;
};
// Message type 43: status byte, then the text.
struct imprimir {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const imprimir&, const imprimir&) = default;
};
// Message type 71: status byte, then the text.
struct imprimir_v2 {
  enum status_resposta : std::int32_t { sucesso, reservado_1, reservado_2, erro };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const imprimir_v2&, const imprimir_v2&) = default;
};
// Message type 34: status byte, then the text.
struct instalacao {
  enum status_resposta : std::int32_t {
    sucesso,
    reservado_1,
    reservado_2,
    reservado_3,
    reservado_4,
    reservado_5,
    reservado_6,
    reservado_7,
    erro
  };
  QString mensagem;
  std::int32_t status = erro;
  friend bool operator==(const instalacao&, const instalacao&) = default;
};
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
// Message type 77: status byte, then the text.
struct pedido_cancelamento {
  enum status_resposta : std::int32_t { erro };
  std::int32_t status = erro;
  QString mensagem;
  friend bool operator==(const pedido_cancelamento&, const pedido_cancelamento&) = default;
};
// Message type 78.
struct pedido_cancelamento_dados {
  velk::core::v6::datetime data_pedido;
  velk::core::v6::optional<velk::core::v6::datetime> data_resposta;
};
// Message type 65.
struct recuperar_empresas {
  std::vector<data::informacoes_empresa> empresas;
};
// Message type 57.
struct recuperar_xml_dados {
  velk::erp::v10::erfb::chave_acesso chave;
  data::situacao_documento situacao = data::situacao_documento::registrado;
  std::vector<std::uint8_t> xml;
};
// Message type 20: status byte, then the text.
struct resolver_documento_eletronico {
  enum status_resposta : std::int32_t {
    reservado_0,
    reservado_1,
    reservado_2,
    reservado_3,
    reservado_4,
    reservado_5,
    reservado_6,
    reservado_7,
    reservado_8,
    reservado_9,
    reservado_10,
    reservado_11,
    reservado_12,
    reservado_13,
    reservado_14,
    erro
  };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const resolver_documento_eletronico&, const resolver_documento_eletronico&) = default;
};
// Message type 22.
struct resolver_documento_eletronico_dados {
  std::uint32_t codigo_interno = 0;
  velk::erp::v10::erfb::chave_acesso chave_acesso;
  std::uint16_t codigo_status = 0;
  std::string motivo;
  std::string protocolo;
  QDate data_autorizacao;
  QTime hora_autorizacao;
  data::situacao_documento situacao = data::situacao_documento::registrado;
  velk::core::v6::optional<std::uint32_t> codigo_mensagem;
  velk::core::v6::optional<std::string> mensagem;
  friend bool operator==(const resolver_documento_eletronico_dados&,
                         const resolver_documento_eletronico_dados&) = default;
};
// Message type 56: status byte, then the text.
struct recuperar_xml {
  enum status_resposta : std::int32_t { reservado_0, reservado_1, erro };
  std::string texto;
  std::int32_t status = erro;
  friend bool operator==(const recuperar_xml&, const recuperar_xml&) = default;
};
// Message type 99.
struct obter_status {
  std::int32_t status = 0;  // 0 success, 1 failure; not on the wire
  std::string mensagem;
  std::vector<data::status> lista_status;
};
// Message type 101.
struct obter_certificado {
  std::string senha;
  velk::core::v6::byte_array certificado;
};

}  // namespace tovra::network::kanten::response
