#pragma once

#include <QString>

#include "sql/database.h"
#include "velk/core/result.h"

namespace tovra::repository::entity {

// The e-mail that tells a document's recipient of its cancellation: the
// document's own e-mail (of its authorisation, FS-DA or NFC-e kind, never a
// correction letter's), the last one queued, pending again; a print-service
// poll then hands it out as the cancellation. A document that was never
// e-mailed gets none. Every path that stores a cancellation calls it once,
// after the save that wrote the cancellation, so the recipient gets it
// once. `reenfileirado`: a row was set pending by this call.
bool reenfileirar_email_cancelamento(TOVRA::Sql::Database& db, const QString& chave, bool& reenfileirado,
                                     velk::core::v6::result::stack& stack);

}  // namespace tovra::repository::entity
