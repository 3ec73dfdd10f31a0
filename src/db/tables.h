#pragma once

#include "configuration/database_type.h"

#include <string>
#include <utility>
#include <vector>

namespace tovra::db {

// (table name, CREATE TABLE statement) of the schema at the current version,
// in creation order: every foreign key names a table created before it. The
// XML database's `meta_informacoes` comes first: a database of version 1
// lacks it, so an XML database that has it without a row is one whose
// creation was cut off.
std::vector<std::pair<std::string, std::string>> get_table_list(configuration::database_type tipo);

// A CREATE TABLE statement of the table lists that leaves an existing table
// as it is.
std::string se_nao_existir(const std::string& sql);

namespace tabelas {

// The CREATE TABLE statements, shared with the upgrade steps that create the
// same tables. The "_v" variants are older shapes that later steps change.
extern const char* const grupo;
extern const char* const empresa;
extern const char* const configuracao;
extern const char* const inutilizacao;
extern const char* const documento_eletronico;
extern const char* const certificado;
extern const char* const impressao;
extern const char* const email;
extern const char* const meta_informacoes;
extern const char* const pedido_cancelamento;
extern const char* const pedido_cancelamento_v7;
extern const char* const standby;
extern const char* const standby_v8;
extern const char* const standby_documento_eletronico;
extern const char* const rejeicao_nfe;
extern const char* const rejeicao_nfe_v9;
// The definition of rejeicao_nfe's generated column `situacao_envio`.
extern const char* const situacao_envio_rejeicao_nfe;
extern const char* const doce_insucesso_entrega_nfe;
extern const char* const doce_insucesso_entrega_nfe_v13;
extern const char* const perda_durante_transporte;
extern const char* const fornecimento_nao_realizado;
extern const char* const liberar_credito_presumido;
extern const char* const importacao_alc_zfm;
extern const char* const consumo_pessoal;
extern const char* const atualizar_previsao_entrega;
extern const char* const sequencial_cancelamento_evento;

extern const char* const doce_xml;
extern const char* const doce_inutilizacao_xml;
extern const char* const doce_insucesso_entrega_nfe_xml;
extern const char* const doce_ator_interessado_xml;
extern const char* const doce_ator_interessado_xml_v2;
extern const char* const doce_perda_durante_transporte_xml;
extern const char* const doce_fornecimento_nao_realizado_xml;
extern const char* const doce_liberar_credito_presumido_xml;
extern const char* const doce_importacao_alc_zfm_xml;
extern const char* const doce_consumo_pessoal_xml;
extern const char* const doce_atualizar_previsao_entrega_xml;
extern const char* const meta_informacoes_xml;

}  // namespace tabelas
}  // namespace tovra::db
