#pragma once

#include <functional>
#include <initializer_list>

#include "repository/entity/documento_eletronico.h"
#include "sql/database.h"
#include "velk/core/byte_array.h"
#include "velk/core/result.h"

namespace tovra::app::servico::detail {

// What one column of the key's doce_xml row must hold for an outcome; a
// null `valor` is NULL.
struct coluna_desfecho {
  const char* nome;
  const velk::core::v6::byte_array* valor;
};

struct opcoes_desfecho {
  // The call's main connection, taken as retomar_conexao takes it; null:
  // the thread's.
  TOVRA::Sql::Database* principal = nullptr;
  // The caller has just written the row with this outcome: the first write
  // goes without a read, only over a `guarda` that holds nothing.
  bool linha_recem_gravada = false;
};

// The XML of one outcome beside the row that names it
// (documento_eletronico::salvar_xmls_vigentes), on the call's main
// connection or the thread's.
bool gravar_xmls_desfecho(TOVRA::Sql::Database& xml, const repository::entity::documento_eletronico& documento,
                          std::initializer_list<coluna_desfecho> colunas, const char* guarda,
                          const std::function<bool(const repository::entity::documento_eletronico&)>& vigente,
                          bool& gravado, velk::core::v6::result::stack& s, const opcoes_desfecho& opcoes = {});

// The request and answer of one exchange with the tax authority as one pair
// of the row, guarded by the answer.
bool gravar_par_xml(TOVRA::Sql::Database& xml, const repository::entity::documento_eletronico& documento,
                    const char* coluna_envio, const char* coluna_resposta, const velk::core::v6::byte_array& envio,
                    const velk::core::v6::byte_array& resposta,
                    const std::function<bool(const repository::entity::documento_eletronico&)>& vigente, bool& gravado,
                    velk::core::v6::result::stack& s);

}  // namespace tovra::app::servico::detail
