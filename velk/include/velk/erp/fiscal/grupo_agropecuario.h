#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/optional.h"
#include "velk/core/variant.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// Agronomic prescription of a pesticide.
class defensivos_agricolas {
 public:
  const std::string& get_receituario() const noexcept { return receituario_; }
  void set_receituario(std::string value) { receituario_ = std::move(value); }
  std::uint64_t get_cpf_responsavel_tecnico() const noexcept { return cpf_responsavel_tecnico_; }
  void set_cpf_responsavel_tecnico(std::uint64_t value) noexcept { cpf_responsavel_tecnico_ = value; }

  friend bool operator==(const defensivos_agricolas& a, const defensivos_agricolas& b);

 private:
  std::string receituario_{};
  std::uint64_t cpf_responsavel_tecnico_{};
};

// Transit guide of animals or plants; the guide type keeps the layout code as its value.
class guia_de_transito {
 public:
  enum class tipo_guia : std::uint8_t {
    gta = 1,
    tta = 2,
    dta = 3,
    atv = 4,
    ptv = 5,
    gtv = 6,
    guia_florestal = 7,
  };

  tipo_guia get_tipo_guia() const noexcept { return tipo_guia_; }
  void set_tipo_guia(tipo_guia value) noexcept { tipo_guia_ = value; }
  const std::string& get_uf_emissao() const noexcept { return uf_emissao_; }
  void set_uf_emissao(std::string value) { uf_emissao_ = std::move(value); }
  const core::v6::optional<std::string>& get_serie() const noexcept { return serie_; }
  void set_serie(core::v6::optional<std::string> value) { serie_ = std::move(value); }
  std::uint32_t get_numero() const noexcept { return numero_; }
  void set_numero(std::uint32_t value) noexcept { numero_ = value; }

  friend bool operator==(const guia_de_transito& a, const guia_de_transito& b);

 private:
  tipo_guia tipo_guia_{tipo_guia::gta};
  std::string uf_emissao_{};
  core::v6::optional<std::string> serie_{};
  std::uint32_t numero_{};
};

template <>
struct codigos_nfe<guia_de_transito::tipo_guia> {
  using tipo = guia_de_transito::tipo_guia;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::gta, "1"},
      {tipo::tta, "2"},
      {tipo::dta, "3"},
      {tipo::atv, "4"},
      {tipo::ptv, "5"},
      {tipo::gtv, "6"},
      {tipo::guia_florestal, "7"},
  };
};

using informacoes_agropecuarias = core::v6::variant<std::vector<defensivos_agricolas>, guia_de_transito>;

// Agricultural group: pesticide prescriptions (0) or a transit guide (1).
class grupo_agropecuario {
 public:
  const informacoes_agropecuarias& get_informacoes() const noexcept { return informacoes_; }
  void set_informacoes(informacoes_agropecuarias value) { informacoes_ = std::move(value); }

  friend bool operator==(const grupo_agropecuario& a, const grupo_agropecuario& b);

 private:
  informacoes_agropecuarias informacoes_{};
};

}  // namespace velk::erp::v10::fiscal
