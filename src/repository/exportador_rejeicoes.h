#pragma once

#include <QString>

#include <string>

#include "repository/entity/empresa.h"
#include "sql/database.h"
#include "velk/core/date.h"
#include "velk/erp/erfb/nfe/versao.h"

// The server's writer of table rejeicao_nfe, which the rejection exporter
// mirrors. Both functions only log their outcome ("tovra.exportadorrejeicoes");
// nothing reaches the caller. `da_chamada`, when given, is the main-database
// connection the calling operation fetched already
// (tovra::app::database::retomar_conexao).
namespace tovra::app::exportador_rejeicoes {

// Adds the key's authorisation rejection or refreshes the row it has.
void registrar(const repository::entity::empresa& empresa, const QString& chave, int codigo_status,
               const QString& motivo, const velk::core::v6::datetime& data,
               velk::erp::v10::erfb::nfe::versao versao_layout, TOVRA::Sql::Database* da_chamada = nullptr);

// Clears status, reason and date of the key's rejection so that the
// exporter withdraws it.
void marcar_exclusao(const QString& chave, TOVRA::Sql::Database* da_chamada = nullptr);

// The issuer's CNPJ, model, series and number of a 44-character key.
QString webservice_id(const QString& chave);
std::string info_app();

}  // namespace tovra::app::exportador_rejeicoes
