#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <string>
#include <vector>

#include "app/util/cpf_texto.h"
#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/variant.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/fiscal/nota_fiscal.h"

// Sub-records shared by request records.
namespace tovra::network::kanten::data {

// The e-mail an NF-e authorisation asks for.
struct email_autorizacao {
  std::vector<std::string> cc;
  std::vector<std::string> cco;
  bool anexar_danfe = false;
  friend bool operator==(const email_autorizacao&, const email_autorizacao&) = default;
};

// The interested party of an NF-e: a company or a person.
using id_ator_interessado = velk::core::v6::variant<velk::erp::v10::cnpj, tovra::util::cpf_texto>;

// A quantity with its unit.
struct decimal_com_texto {
  velk::core::v6::decimal quantidade;
  std::string unidade;
};

struct dfe_referenciado {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint16_t numero_item = 0;
};

// An item of a personal-consumption event.
struct grupo_consumo {
  std::uint16_t numero_item = 0;
  velk::core::v6::decimal ibs;
  velk::core::v6::decimal cbs;
  data::decimal_com_texto grupo_controle_estoque;
  data::dfe_referenciado dfe_referenciado;
};

// An item of a supply-not-made event.
struct grupo_item_nao_fornecido {
  std::uint16_t numero_item = 0;
  velk::core::v6::decimal ibs;
  velk::core::v6::decimal cbs;
  data::decimal_com_texto grupo_controle_estoque;
};

// An item of an ALC/ZFM import event.
struct grupo_consumo_alc_zfm {
  std::uint16_t numero_item = 0;
  velk::core::v6::decimal ibs;
  velk::core::v6::decimal cbs;
  data::decimal_com_texto grupo_controle_estoque;
};

// The stock-control group of a lost item.
struct controle_estoque_perecimento {
  velk::core::v6::decimal quantidade;
  std::string unidade;
  velk::core::v6::decimal ibs;
  velk::core::v6::decimal cbs;
};

// An item lost, perished or stolen in transport.
struct grupo_perecimento {
  std::uint16_t numero_item = 0;
  velk::core::v6::decimal ibs;
  velk::core::v6::decimal cbs;
  data::controle_estoque_perecimento grupo_controle_estoque;
};

// A document to import with its XML.
struct xml_importado {
  velk::erp::v10::cnpj cnpj;
  QString chave;
  std::uint8_t modelo = 0;
  std::uint16_t serie = 0;
  std::uint32_t numero = 0;
  QDate data_emissao;
  QTime hora_emissao;
  std::uint8_t tipo_emissao = 0;
  std::uint32_t codigo_numerico = 0;
  bool denegada = false;
  std::vector<std::uint8_t> xml_autorizacao;
  std::vector<std::uint8_t> xml_cancelamento;
};

// A voided number range to import.
struct inutilizacao_importada {
  velk::erp::v10::cnpj cnpj;
  std::vector<std::uint8_t> xml;
};

}  // namespace tovra::network::kanten::data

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
// Message type 62.
struct alterar_informacoes_empresa {
  velk::erp::v10::cnpj cnpj;
  QString email;
  QString razao_social;
  velk::core::v6::optional<QString> uf;  // from protocol index 15
};
// Message type 5.
struct alterar_modo_emissao {
  velk::erp::v10::cnpj cnpj;
  std::uint8_t modo_emissao = 0;  // 0 normal, 1 SCAN, 2 DPEC, 3 FS-DA, 4 FS-IA, 5 SVC-AN, 6 SVC-RS
};
// Message type 94.
struct ator_interessado {
  std::string chave;
  std::uint8_t numero_sequencial = 0;
  velk::erp::v10::cnpj cnpj_autor;
  data::id_ator_interessado id_ator_interessado;
  velk::core::v6::optional<std::uint8_t> tipo_autorizacao;  // 0 or 1
};
// Message type 50.
struct atualizar_certificado {
  velk::erp::v10::cnpj cnpj;
  QString texto_nao_usado;
  QString senha;
  std::vector<std::uint8_t> certificado;
};
// Message type 109.
struct atualizar_previsao_entrega {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  velk::core::v6::date data_entrega;
};
// Message type 13.
struct autorizacao_nfce {
  velk::erp::v10::cnpj cnpj;
  std::string token_id;
  std::string token_csc;
  velk::erp::v10::fiscal::nota_fiscal nota_fiscal;
  std::uint8_t versao_qrcode = 1;  // 0, 1, 2: QR code version 1, 2, 3
};
// Message type 36.
struct autorizacao_xml_nfce {
  velk::erp::v10::cnpj cnpj;
  std::vector<std::uint8_t> xml;
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t modelo = 0;
  std::uint16_t serie = 0;
  std::uint32_t numero = 0;
  std::uint32_t codigo_numerico = 0;
  std::string qrcode;
  QDate data_emissao;
  QTime hora_emissao;
  std::uint8_t versao_qrcode = 1;
};
// Message type 9.
struct autorizacao_nfe {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::fiscal::nota_fiscal nota_fiscal;
  velk::core::v6::optional<std::string> nome_impressora;
  velk::core::v6::optional<data::email_autorizacao> email;
};
// Message type 58.
struct autorizacao_xml_nfe {
  velk::erp::v10::cnpj cnpj;
  std::vector<std::uint8_t> xml;
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t modelo = 0;
  velk::core::v6::optional<std::uint16_t> serie;
  velk::core::v6::optional<std::uint32_t> numero;
  velk::core::v6::optional<std::uint32_t> codigo_numerico;
  velk::core::v6::optional<QDate> data_emissao;
  velk::core::v6::optional<QTime> hora_emissao;
};
struct backup {};  // type 68
// Message type 15.
struct cancelar {
  velk::erp::v10::cnpj cnpj;
  QString chave;
  QString justificativa;
  velk::core::v6::optional<QString> chave_substituta;  // from protocol index 16
};
// Message type 92.
struct cancelar_insucesso_entrega_nfe {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  velk::core::v6::datetime data_hora_emissao;
};
// Message type 104.
struct cancelar_evento {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  // 0 atualizar previsão de entrega, 1 consumo pessoal, 2 fornecimento não
  // realizado, 3 importação ALC/ZFM, 4 liberar crédito presumido, 5 perda
  // durante transporte.
  std::uint8_t codigo_evento = 0;
};
// Message type 52.
struct carta_correcao {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
  QDate data_evento;
  QTime hora_evento;
  std::int16_t fuso_evento = 0;
  std::uint8_t numero_sequencial = 0;
  QString correcao;
  QString email_destinatario;
  bool imprimir = false;
  velk::core::v6::optional<QString> nome_impressora;
};
// Message type 47.
struct conectar_print_service {
  std::vector<velk::erp::v10::cnpj> lista_cnpj;
  std::vector<QString> lista_impressora;
  bool printer_requisitar_impressao = true;  // on the wire from protocol index 7
  bool printer_requisitar_email = true;
  std::string unique_id;  // from protocol index 28
};
// Message type 66.
struct configurar_backup {
  std::vector<velk::core::v6::time> hora_backup;
  std::string diretorio;
};
// Message type 72.
struct configurar_standby {
  velk::erp::v10::cnpj cnpj;
  std::uint32_t minutos_standby = 0;
};
// Message type 88.
struct configurar_standby_documento {
  std::string chave;
  bool habilitar = false;
};
// Message type 96.
struct consultar_configuracoes_empresa {
  velk::erp::v10::cnpj cnpj;
};
// Message type 27.
struct consultar_documento_eletronico {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
};
// Message type 35.
struct consulta_documento_por_filtros {
  velk::erp::v10::cnpj cnpj;
  std::uint8_t modelo = 0;  // 0 NF-e, 1 NFC-e
  std::uint32_t numero_inicial = 0;
  std::uint32_t numero_final = 0;
  std::uint16_t situacoes = 0;
  velk::core::v6::optional<std::uint32_t> serie;
};
// Message type 30.
struct consultar_documento_eletronico_filtros {
  velk::erp::v10::cnpj cnpj;
  std::uint8_t modelo = 0;  // 0 NF-e, 1 NFC-e
  QDate data_emissao_inicial;
  QDate data_emissao_final;
  std::uint16_t situacoes = 0;
  velk::core::v6::optional<std::uint32_t> serie;  // from protocol index 21
};
// Message type 79.
struct consultar_numeracao_inutilizada_filtros {
  velk::erp::v10::cnpj cnpj;
  velk::core::v6::optional<QDateTime> data_inicio;
  velk::core::v6::optional<QDateTime> data_final;
  velk::core::v6::optional<std::uint8_t> modelo;  // 0 model 55, 1 model 65
  velk::core::v6::optional<std::uint32_t> serie;
  velk::core::v6::optional<std::uint32_t> numeracao_inicio;
  velk::core::v6::optional<std::uint32_t> numeracao_final;
};
// Message type 59.
struct consultar_ultimo_documento_eletronico {
  velk::erp::v10::cnpj cnpj;
  std::uint8_t modelo = 0;
  std::uint32_t serie = 0;
};
// Message type 44.
struct consultar_vencimento_certificado {
  velk::erp::v10::cnpj cnpj;
};
// Message type 108.
struct consumo_pessoal {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  std::vector<data::grupo_consumo> grupo_consumo;
};
// Message type 17.
struct descartar_documento_eletronico {
  QString texto_nao_usado;
  QString chave;
};
// Message type 37.
struct download_xml {
  velk::erp::v10::cnpj cnpj;
  std::uint8_t modelo = 0;
  velk::core::v6::optional<std::uint8_t> tipo_data;  // 0 emission ... 4 change
  velk::core::v6::optional<QDateTime> data_inicial;
  velk::core::v6::optional<QDateTime> data_final;
  std::uint16_t situacoes = 0;
  std::uint8_t tipo_compactacao = 1;  // 1 GNU tar, 3 ZIP
  velk::core::v6::optional<std::uint32_t> numero_inicial;
  velk::core::v6::optional<std::uint32_t> numero_final;
  velk::core::v6::optional<std::uint32_t> serie_inicial;
  velk::core::v6::optional<std::uint32_t> serie_final;
};
// Message type 40.
struct enviar_email {
  velk::erp::v10::cnpj cnpj;
  QString chave;
  QString destinatario;
  QString cc;
  QString cco;
  std::uint8_t anexar_danfe = 0;  // 0 attach the DANFE, 1 do not
};
// Message type 74.
struct enviar_email_v2 {
  velk::erp::v10::cnpj cnpj;
  QString chave;
  QString destinatario;
  QString cc;
  QString cco;
  std::uint8_t anexar_danfe = 0;
};
// Message type 105.
struct fornecimento_nao_realizado {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  std::vector<data::grupo_item_nao_fornecido> grupo_item;
};
// Message type 107.
struct importacao_alc_zfm {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  std::vector<data::grupo_consumo_alc_zfm> grupo_consumo;
};
// Message type 60.
struct importar_xml {
  std::vector<data::xml_importado> documento_eletronico_importado;
  std::vector<data::inutilizacao_importada> inutilizacao_importado;  // from protocol index 12
};
// Message type 42.
struct imprimir {
  velk::erp::v10::cnpj cnpj;
  QString chave;
  velk::core::v6::optional<QString> nome_impressora;
  velk::core::v6::optional<std::uint8_t> numero_copias;  // from protocol index 5
};
// Message type 70.
struct imprimir_v2 {
  velk::erp::v10::cnpj cnpj;
  QString chave;
  velk::core::v6::optional<QString> nome_impressora;
};
// Message type 33.
struct instalacao {
  velk::erp::v10::cnpj cnpj;
  QString razao_social;
  QString uf;
  std::int16_t fuso = 0;
  QString nome_certificado;
  QString senha_certificado;
  std::vector<std::uint8_t> certificado;
  std::uint32_t codigo_grupo = 0;
  QString nome_grupo;
  QString token;
  velk::core::v6::optional<QString> email;  // from protocol index 1
};
// Message type 90.
struct insucesso_entrega_nfe {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  velk::core::v6::datetime data_hora_emissao;
  velk::core::v6::datetime data_hora_tentativa_entrega;
  velk::core::v6::optional<std::uint16_t> numero_tentativa_entrega;
  // 0 receiver not found, 1 refused, 2 address does not exist, 3 other.
  std::uint8_t motivo = 0;
  velk::core::v6::optional<std::string> justificativa_motivo;
  velk::core::v6::optional<velk::core::v6::decimal> latitude_gps;
  velk::core::v6::optional<velk::core::v6::decimal> longitude_gps;
  std::string hash_tentativa_entrega;
  velk::core::v6::optional<velk::core::v6::datetime> data_hora_hash_tentativa_entrega;
};
// Message type 25.
struct inutilizacao {
  velk::erp::v10::cnpj cnpj;
  std::uint32_t modelo = 0;  // 55 or 65
  std::uint32_t serie = 0;
  std::uint32_t ano = 0;
  std::uint32_t numero_inicial = 0;
  std::uint32_t numero_final = 0;
  QString justificativa;
};
// Message type 106.
struct liberar_credito_presumido {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
};
// Message type 11.
struct mudar_ambiente {
  velk::erp::v10::cnpj cnpj;
  std::uint8_t ambiente = 0;  // 0 homologação, 1 produção
};
// Message type 100.
struct obter_certificado {
  velk::erp::v10::cnpj cnpj;
};
struct obter_status {};  // type 98
// Message type 82.
struct obter_versao_layout {
  velk::erp::v10::cnpj cnpj;
};
struct obter_versao {};  // type 85
// Message type 76.
struct pedido_cancelamento {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
  std::string justificativa;
  velk::core::v6::optional<velk::erp::v10::erfb::chave_acesso> chave_substituta;  // from protocol index 17
};
// Message type 102.
struct perda_durante_transporte {
  velk::erp::v10::erfb::chave_acesso chave;
  std::uint8_t numero_sequencial = 0;
  std::vector<data::grupo_perecimento> grupo_perecimento;
};
// Message type 64.
struct recuperar_empresas {
  std::vector<QString> cnpjs;
};
// Message type 55.
struct recuperar_xml {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
};
// Message type 19.
struct resolver_documento_eletronico {
  velk::erp::v10::cnpj cnpj;
  velk::erp::v10::erfb::chave_acesso chave;
};

}  // namespace tovra::network::kanten::request
