#include "repository/entity/email_cancelamento.h"

#include "sql/retry.h"
#include "sql/value.h"

namespace tovra::repository::entity {

bool reenfileirar_email_cancelamento(TOVRA::Sql::Database& db, const QString& chave, bool& reenfileirado,
                                     velk::core::v6::result::stack& s) {
  reenfileirado = false;
  // Stored kinds 1 authorisation, 3 FS-DA, 4 NFC-e; 2 is the letter's.
  return ::tovra::sql::repetir_em_conflito(
      db, "email",
      [&](velk::core::v6::result::stack& p) {
        auto st = db.prepare(QStringLiteral("UPDATE email SET enviado = 0 WHERE chave = :chave AND tipo_documento IN "
                                            "(1, 3, 4) ORDER BY id DESC LIMIT 1"),
                             p);
        if (p.failed() || !st.bindValue(QStringLiteral(":chave"), TOVRA::Sql::Value(chave), p)) return;
        auto result = st.execute(p);
        if (!p.failed()) reenfileirado = result.numRowsAffected() > 0;
      },
      s);
}

}  // namespace tovra::repository::entity
