#pragma once

#include <string>

#include "velk/core/result.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// Events that this library does not send but finds among the events the
// tax authority holds for a document: the detail is kept as received.
namespace detail {

class evento_recebido {
 public:
  const std::string& get_codigo_evento() const { return codigo_; }
  const std::string& get_descricao() const { return descricao_; }
  velk::xml::v6::element get_xml() const { return xml_; }

  friend bool operator==(const evento_recebido&, const evento_recebido&) = default;

 protected:
  bool ler(const velk::xml::v6::element& det_evento, std::string codigo, velk::core::v6::result::stack& stack);

 private:
  std::string codigo_;
  std::string descricao_;
  velk::xml::v6::element xml_;
};

}  // namespace detail

// EPEC (110140).
class epec_nfe : public detail::evento_recebido {
 public:
  static epec_nfe from_xml(const velk::xml::v6::element& det_evento, velk::core::v6::result::stack& stack);
};

// The receiver's acknowledgements (210200, 210210, 210220, 210240).
class manifestacao_destinatario : public detail::evento_recebido {
 public:
  static manifestacao_destinatario from_xml(const velk::xml::v6::element& det_evento, const std::string& codigo,
                                            velk::core::v6::result::stack& stack);
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
