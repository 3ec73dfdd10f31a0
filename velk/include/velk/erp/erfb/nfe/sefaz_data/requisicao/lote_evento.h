#pragma once

#include <cstdint>
#include <vector>

#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/evento.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// A batch of up to 20 signed events (envEvento 1.00).
class lote_evento {
 public:
  static constexpr std::size_t maximo_eventos = 20;

  lote_evento() = default;
  // idLote: at most 15 digits.
  explicit lote_evento(std::uint64_t id_lote) : id_lote_(id_lote) {}

  // Fails (and keeps the batch) when the event is empty or unsigned, or
  // the batch is full.
  bool append(const evento& e, velk::core::v6::result::stack& stack);
  // The same without the reason of a refusal.
  bool append(const evento& e);

  const std::vector<evento>& get_eventos() const { return eventos_; }
  std::uint64_t get_id_lote() const { return id_lote_; }
  void set_id_lote(std::uint64_t id) { id_lote_ = id; }

  // The envEvento element; fails when the batch has no event.
  velk::xml::v6::element get_xml(velk::core::v6::result::stack& stack) const;

 private:
  std::uint64_t id_lote_ = 1;
  std::vector<evento> eventos_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
