#pragma once

#include <cstdint>

#include "velk/core/monostate.h"
#include "velk/core/optional.h"
#include "velk/erp/erfb/nfe/sefaz_data/detail/igual.h"
#include "velk/core/result.h"
#include "velk/core/variant.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/cpf.h"
#include "velk/erp/estado.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// The detail of the interested-party event (110150): a carrier allowed to
// download the NF-e.
class ator_interessado {
 public:
  // tpAutor 1 to 3 of the layout.
  enum class tipo_autor : std::int32_t { emitente = 0, destinatario = 1, transportador = 2 };
  // tpAutorizacao 0 and 1: whether the party may allow others in turn.
  enum class tipo_autorizacao : std::int32_t { nao_permite = 0, permite = 1 };
  using identificacao = velk::core::v6::variant<velk::core::v6::monostate, cnpj, cpf>;

  ator_interessado() = default;

  // The party must be a valid CNPJ or CPF.
  static ator_interessado from_data(estado uf_autor, tipo_autor autor, const identificacao& ator,
                                    const velk::core::v6::optional<tipo_autorizacao>& autorizacao,
                                    velk::core::v6::result::stack& stack);
  static ator_interessado from_xml(const velk::xml::v6::element& det_evento, velk::core::v6::result::stack& stack);

  static constexpr const char* codigo_evento = "110150";
  estado get_estado_autor() const { return uf_autor_; }
  tipo_autor get_tipo_autor() const { return autor_; }
  const identificacao& get_ator() const { return ator_; }
  const velk::core::v6::optional<tipo_autorizacao>& get_tipo_autorizacao() const { return autorizacao_; }
  velk::xml::v6::element get_xml() const;

  friend bool operator==(const ator_interessado& a, const ator_interessado& b) {
    return a.uf_autor_ == b.uf_autor_ && a.autor_ == b.autor_ && a.ator_ == b.ator_ &&
           sefaz_data::detail::igual(a.autorizacao_, b.autorizacao_);
  }

 private:
  estado uf_autor_ = estado::sp;
  tipo_autor autor_ = tipo_autor::emitente;
  identificacao ator_;
  velk::core::v6::optional<tipo_autorizacao> autorizacao_;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
