#pragma once

#include <string>
#include <utility>

#include "velk/core/optional.h"

namespace velk::erp::v10::fiscal {

// Foreign-trade group: where the goods leave the country.
class informacoes_comercio_exterior {
 public:
  const std::string& get_uf_saida() const noexcept { return uf_saida_; }
  void set_uf_saida(std::string value) { uf_saida_ = std::move(value); }
  const std::string& get_local_embarque() const noexcept { return local_embarque_; }
  void set_local_embarque(std::string value) { local_embarque_ = std::move(value); }
  const core::v6::optional<std::string>& get_local_despacho() const noexcept { return local_despacho_; }
  void set_local_despacho(core::v6::optional<std::string> value) { local_despacho_ = std::move(value); }

  friend bool operator==(const informacoes_comercio_exterior& a, const informacoes_comercio_exterior& b);

 private:
  std::string uf_saida_{};
  std::string local_embarque_{};
  core::v6::optional<std::string> local_despacho_{};
};

}  // namespace velk::erp::v10::fiscal
