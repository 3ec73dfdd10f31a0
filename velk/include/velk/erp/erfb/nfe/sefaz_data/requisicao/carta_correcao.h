#pragma once

#include <string>

#include "velk/core/result.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// The detail of a correction letter (event 110110): the correction text
// and the fixed conditions of use.
class carta_correcao {
 public:
  carta_correcao() = default;

  // The text must have 15 to 1000 characters, without leading or trailing
  // blanks and without control characters.
  static carta_correcao from_data(std::string correcao, velk::core::v6::result::stack& stack);
  static carta_correcao from_xml(const velk::xml::v6::element& det_evento, velk::core::v6::result::stack& stack);

  static constexpr const char* codigo_evento = "110110";
  const std::string& get_correcao() const { return correcao_; }
  velk::xml::v6::element get_xml() const;

  friend bool operator==(const carta_correcao&, const carta_correcao&) = default;

 private:
  std::string correcao_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
