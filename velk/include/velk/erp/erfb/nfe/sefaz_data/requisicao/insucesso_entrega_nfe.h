#pragma once

#include <cstdint>
#include <string>

#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/erp/erfb/nfe/sefaz_data/detail/igual.h"
#include "velk/core/result.h"
#include "velk/xml/element.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao {

// The detail of a delivery failure (event 110192).
class insucesso_entrega_nfe {
 public:
  // tpMotivo 1 to 4 of the layout.
  enum class motivo : std::int32_t {
    recebedor_nao_encontrado = 0,
    recusa_recebedor = 1,
    endereco_inexistente = 2,
    outros = 3,
  };

  insucesso_entrega_nfe() = default;

  // The justification is required for motivo::outros (25 to 250
  // characters); the hash is the base64 SHA-1 of the attempt (28
  // characters); latitude and longitude go together.
  static insucesso_entrega_nfe from_data(std::uint16_t codigo_orgao_autor,
                                         const velk::core::v6::datetime& data_hora_tentativa,
                                         const velk::core::v6::optional<std::uint16_t>& numero_tentativa,
                                         motivo tipo_motivo, const velk::core::v6::optional<std::string>& justificativa,
                                         const velk::core::v6::optional<velk::core::v6::decimal>& latitude,
                                         const velk::core::v6::optional<velk::core::v6::decimal>& longitude,
                                         std::string hash_tentativa,
                                         const velk::core::v6::optional<velk::core::v6::datetime>& data_hora_hash,
                                         velk::core::v6::result::stack& stack);
  static insucesso_entrega_nfe from_xml(const velk::xml::v6::element& det_evento, velk::core::v6::result::stack& stack);

  static constexpr const char* codigo_evento = "110192";
  std::uint16_t get_codigo_orgao_autor() const { return codigo_orgao_autor_; }
  const velk::core::v6::datetime& get_data_hora_tentativa() const { return data_hora_tentativa_; }
  const velk::core::v6::optional<std::uint16_t>& get_numero_tentativa() const { return numero_tentativa_; }
  motivo get_motivo() const { return motivo_; }
  const velk::core::v6::optional<std::string>& get_justificativa() const { return justificativa_; }
  const velk::core::v6::optional<velk::core::v6::decimal>& get_latitude() const { return latitude_; }
  const velk::core::v6::optional<velk::core::v6::decimal>& get_longitude() const { return longitude_; }
  const std::string& get_hash_tentativa() const { return hash_; }
  const velk::core::v6::optional<velk::core::v6::datetime>& get_data_hora_hash() const { return data_hora_hash_; }
  velk::xml::v6::element get_xml() const;

  friend bool operator==(const insucesso_entrega_nfe& a, const insucesso_entrega_nfe& b) {
    return a.codigo_orgao_autor_ == b.codigo_orgao_autor_ && a.data_hora_tentativa_ == b.data_hora_tentativa_ &&
           sefaz_data::detail::igual(a.numero_tentativa_, b.numero_tentativa_) && a.motivo_ == b.motivo_ &&
           sefaz_data::detail::igual(a.justificativa_, b.justificativa_) &&
           sefaz_data::detail::igual(a.latitude_, b.latitude_) &&
           sefaz_data::detail::igual(a.longitude_, b.longitude_) && a.hash_ == b.hash_ &&
           sefaz_data::detail::igual(a.data_hora_hash_, b.data_hora_hash_);
  }

 private:
  std::uint16_t codigo_orgao_autor_ = 0;
  velk::core::v6::datetime data_hora_tentativa_;
  velk::core::v6::optional<std::uint16_t> numero_tentativa_;
  motivo motivo_ = motivo::recebedor_nao_encontrado;
  velk::core::v6::optional<std::string> justificativa_;
  velk::core::v6::optional<velk::core::v6::decimal> latitude_;
  velk::core::v6::optional<velk::core::v6::decimal> longitude_;
  std::string hash_;
  velk::core::v6::optional<velk::core::v6::datetime> data_hora_hash_;
};

// The detail of the cancellation of a delivery failure (event 110193): the
// protocol of the event being cancelled.
class cancelamento_insucesso_entrega_nfe {
 public:
  cancelamento_insucesso_entrega_nfe() = default;

  static cancelamento_insucesso_entrega_nfe from_data(std::uint16_t codigo_orgao_autor, std::uint64_t protocolo,
                                                      velk::core::v6::result::stack& stack);
  static cancelamento_insucesso_entrega_nfe from_xml(const velk::xml::v6::element& det_evento,
                                                     velk::core::v6::result::stack& stack);

  static constexpr const char* codigo_evento = "110193";
  std::uint16_t get_codigo_orgao_autor() const { return codigo_orgao_autor_; }
  std::uint64_t get_protocolo() const { return protocolo_; }
  velk::xml::v6::element get_xml() const;

  friend bool operator==(const cancelamento_insucesso_entrega_nfe&,
                         const cancelamento_insucesso_entrega_nfe&) = default;

 private:
  std::uint16_t codigo_orgao_autor_ = 0;
  std::uint64_t protocolo_ = 0;
};

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data::requisicao
