#pragma once

#include <cstdint>
#include <string>

#include "velk/core/optional.h"
#include "velk/erp/erfb/nfe/sefaz_data/detail/igual.h"
#include "velk/core/result.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// 0 ordinary cancellation (event 110111), 1 cancellation by substitution
// of an NFC-e (event 110112).
enum class tipo_cancelamento : std::int32_t { normal = 0, substituicao = 1 };

// The detail of a cancellation event: the authorisation protocol and the
// justification; by substitution also the author's state, the application
// version and the key of the substitute document.
class cancelamento {
 public:
  cancelamento() = default;

  // Justification of 15 to 255 characters, protocol of 15 or 17 digits.
  static cancelamento from_data(std::string justificativa, std::uint64_t protocolo,
                                velk::core::v6::result::stack& stack);
  static cancelamento from_data(std::string justificativa, std::uint64_t protocolo, std::uint16_t codigo_orgao_autor,
                                std::string versao_aplicativo, const chave_acesso& chave_substituta,
                                velk::core::v6::result::stack& stack);
  // Reads a detEvento of either kind; the kind says which one is expected
  // (an empty element gives an empty detail and a failed stack).
  static cancelamento from_xml(const velk::xml::v6::element& det_evento, tipo_cancelamento tipo,
                               velk::core::v6::result::stack& stack);

  static const char* get_codigo_evento(tipo_cancelamento tipo) {
    return tipo == tipo_cancelamento::normal ? "110111" : "110112";
  }
  const char* get_codigo_evento() const { return get_codigo_evento(tipo_); }

  tipo_cancelamento get_tipo_cancelamento() const { return tipo_; }
  const std::string& get_justificativa() const { return justificativa_; }
  std::uint64_t get_protocolo() const { return protocolo_; }
  std::uint16_t get_codigo_orgao_autor() const { return codigo_orgao_autor_; }
  const std::string& get_versao_aplicativo() const { return versao_aplicativo_; }
  const velk::core::v6::optional<chave_acesso>& get_chave_acesso_substituta() const { return chave_substituta_; }

  // The detEvento element.
  velk::xml::v6::element get_xml() const;

  friend bool operator==(const cancelamento& a, const cancelamento& b) {
    return a.tipo_ == b.tipo_ && a.justificativa_ == b.justificativa_ && a.protocolo_ == b.protocolo_ &&
           a.codigo_orgao_autor_ == b.codigo_orgao_autor_ && a.versao_aplicativo_ == b.versao_aplicativo_ &&
           sefaz_data::detail::igual(a.chave_substituta_, b.chave_substituta_);
  }

 private:
  tipo_cancelamento tipo_ = tipo_cancelamento::normal;
  std::string justificativa_;
  std::uint64_t protocolo_ = 0;
  std::uint16_t codigo_orgao_autor_ = 0;
  std::string versao_aplicativo_;
  velk::core::v6::optional<chave_acesso> chave_substituta_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
