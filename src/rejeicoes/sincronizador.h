#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "rejeicoes/ws/data/rejeicao.h"
#include "repository/entity/rejeicao_nfe.h"
#include "velk/core/result.h"
#include "velk/log/logger.h"

namespace tovra::rejeicoes_app::sincronizador {

// One pass: the never-sent rows, then the rows changed since they were sent,
// at most 100 of each, newest change first. A selection that filled its 100
// goes on after its last row at the next pass; one that did not starts
// again at the newest. True when both selections worked and both batches had
// at most 30 % failed rows.
bool sincronizar();

// The next pass starts both selections at the newest rows, as after a start
// of the program (for a table emptied under it).
void recomecar_selecoes();

// One batch of rows; true when at most 30 % of them failed.
bool sincronizar_lote(std::vector<repository::entity::rejeicao_nfe> linhas);

// The record to send for a row; empty, with the stack failed, when the key
// cannot be split.
ws::data::rejeicao converter_rejeicao(const repository::entity::rejeicao_nfe& linha,
                                      velk::core::v6::result::stack& stack);

// A row's identifiers as log fields.
struct identificadores {
  QString webservice_id;
  std::uint64_t id;
};
velk::log::v6::logger& operator<<(velk::log::v6::logger& linha, const identificadores& ids);

}  // namespace tovra::rejeicoes_app::sincronizador
