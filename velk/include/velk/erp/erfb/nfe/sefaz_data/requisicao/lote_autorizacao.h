#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/core/result.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/documento_fiscal.h"
#include "velk/erp/erfb/nfe/versao.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// A batch of signed documents for the authorisation service (enviNFe).
class lote_autorizacao {
 public:
  static constexpr std::size_t maximo_documentos = 50;

  lote_autorizacao() = default;

  void set_id(std::uint64_t id) { id_ = id; }
  std::uint64_t get_id() const { return id_; }
  void set_versao(nfe::versao v) { versao_ = v; }
  nfe::versao get_versao() const { return versao_; }
  void set_indicador_sincrono(bool sincrono) { sincrono_ = sincrono; }
  bool get_indicador_sincrono() const { return sincrono_; }

  // Refuses an empty or unsigned document, and a 51st one.
  bool append_documento_fiscal(const documento_fiscal& documento, velk::core::v6::result::stack& stack);
  // The same, taking the document's tree instead of copying it.
  bool append_documento_fiscal(documento_fiscal&& documento, velk::core::v6::result::stack& stack);
  const std::vector<documento_fiscal>& get_documentos() const { return documentos_; }
  // The first document, without a copy of its tree; an empty one (and the
  // failure on the stack) when the batch has none.
  const documento_fiscal& get_primeiro_documento(velk::core::v6::result::stack& stack) const;

  // The enviNFe element.
  velk::xml::v6::element get_xml(velk::core::v6::result::stack& stack) const;
  // The text of get_xml(), written from the documents in place, without a
  // copy of their trees.
  std::string get_contents(velk::core::v6::result::stack& stack) const;

 private:
  bool aceitar(const documento_fiscal& documento, velk::core::v6::result::stack& stack) const;
  // enviNFe with the batch's own fields, before any document.
  velk::xml::v6::element cabecalho(velk::core::v6::result::stack& stack) const;

  std::uint64_t id_ = 0;
  nfe::versao versao_ = nfe::versao::v4_00;
  bool sincrono_ = false;
  std::vector<documento_fiscal> documentos_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
