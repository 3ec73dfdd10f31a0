#pragma once

#include <functional>

#include "repository/entity/documento_eletronico.h"
#include "sql/database.h"
#include "velk/core/byte_array.h"
#include "velk/core/result.h"

namespace tovra::app::servico::detail {

// The request and answer of one exchange with the tax authority, stored as
// one pair of the key's doce_xml row, and only while the document row, read
// again through the main database, is one `vigente` accepts (it holds this
// exchange's outcome). The stored answer is read first, then the row, then
// the pair is written only over the answer read: a writer that came in
// between is seen and the steps run again, so the pair left is always one
// that some exchange stored whole, and it is the one the row names.
// `gravado`: the stored pair is this one.
bool gravar_par_xml(TOVRA::Sql::Database& xml, const repository::entity::documento_eletronico& documento,
                    const char* coluna_envio, const char* coluna_resposta, const velk::core::v6::byte_array& envio,
                    const velk::core::v6::byte_array& resposta,
                    const std::function<bool(const repository::entity::documento_eletronico&)>& vigente, bool& gravado,
                    velk::core::v6::result::stack& s);

}  // namespace tovra::app::servico::detail
