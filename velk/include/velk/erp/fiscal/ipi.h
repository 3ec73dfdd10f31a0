#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// IPI tax situation code.
enum class cst_ipi : std::uint8_t {
  cst_00,  // 00
  cst_01,  // 01
  cst_02,  // 02
  cst_03,  // 03
  cst_04,  // 04
  cst_05,  // 05
  cst_49,  // 49
  cst_50,  // 50
  cst_51,  // 51
  cst_52,  // 52
  cst_53,  // 53
  cst_54,  // 54
  cst_55,  // 55
  cst_99,  // 99
};

template <>
struct codigos_nfe<cst_ipi> {
  using tipo = cst_ipi;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::cst_00, "00"}, {tipo::cst_01, "01"}, {tipo::cst_02, "02"}, {tipo::cst_03, "03"}, {tipo::cst_04, "04"},
      {tipo::cst_05, "05"}, {tipo::cst_49, "49"}, {tipo::cst_50, "50"}, {tipo::cst_51, "51"}, {tipo::cst_52, "52"},
      {tipo::cst_53, "53"}, {tipo::cst_54, "54"}, {tipo::cst_55, "55"}, {tipo::cst_99, "99"},
  };
};

// IPI computed from a rate.
class tributacao_ipi_calculo_aliquota {
 public:
  const core::v6::optional<core::v6::decimal>& get_valor_bc_ipi() const noexcept { return valor_bc_ipi_; }
  void set_valor_bc_ipi(core::v6::optional<core::v6::decimal> value) { valor_bc_ipi_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_aliquota_ipi() const noexcept { return aliquota_ipi_; }
  void set_aliquota_ipi(core::v6::optional<core::v6::decimal> value) { aliquota_ipi_ = std::move(value); }

  friend bool operator==(const tributacao_ipi_calculo_aliquota& a, const tributacao_ipi_calculo_aliquota& b);

 private:
  core::v6::optional<core::v6::decimal> valor_bc_ipi_{};
  core::v6::optional<core::v6::decimal> aliquota_ipi_{};
};

// IPI computed per taxable unit.
class tributacao_ipi_calculo_valor {
 public:
  const core::v6::optional<core::v6::decimal>& get_valor_unidade_tributavel() const noexcept {
    return valor_unidade_tributavel_;
  }
  void set_valor_unidade_tributavel(core::v6::optional<core::v6::decimal> value) {
    valor_unidade_tributavel_ = std::move(value);
  }

  friend bool operator==(const tributacao_ipi_calculo_valor& a, const tributacao_ipi_calculo_valor& b);

 private:
  core::v6::optional<core::v6::decimal> valor_unidade_tributavel_{};
};

// Federal excise tax (IPI) of an item.
class tributacao_ipi {
 public:
  const core::v6::optional<std::string>& get_classe_enquadramento_ipi_cigarros_bebidas() const noexcept {
    return classe_enquadramento_ipi_cigarros_bebidas_;
  }
  void set_classe_enquadramento_ipi_cigarros_bebidas(core::v6::optional<std::string> value) {
    classe_enquadramento_ipi_cigarros_bebidas_ = std::move(value);
  }
  const core::v6::optional<cnpj>& get_cnpj_produtor() const noexcept { return cnpj_produtor_; }
  void set_cnpj_produtor(core::v6::optional<cnpj> value) { cnpj_produtor_ = std::move(value); }
  const core::v6::optional<std::string>& get_codigo_selo_controle_ipi() const noexcept {
    return codigo_selo_controle_ipi_;
  }
  void set_codigo_selo_controle_ipi(core::v6::optional<std::string> value) {
    codigo_selo_controle_ipi_ = std::move(value);
  }
  std::uint32_t get_quantidade_selo_controle() const noexcept { return quantidade_selo_controle_; }
  void set_quantidade_selo_controle(std::uint32_t value) noexcept { quantidade_selo_controle_ = value; }
  const std::string& get_classe_enquadramento_ipi() const noexcept { return classe_enquadramento_ipi_; }
  void set_classe_enquadramento_ipi(std::string value) { classe_enquadramento_ipi_ = std::move(value); }
  cst_ipi get_cst_ipi() const noexcept { return cst_ipi_; }
  void set_cst_ipi(cst_ipi value) noexcept { cst_ipi_ = value; }
  const core::v6::optional<tributacao_ipi_calculo_aliquota>& get_tributacao_ipi_calculo_aliquota() const noexcept {
    return tributacao_ipi_calculo_aliquota_;
  }
  void set_tributacao_ipi_calculo_aliquota(core::v6::optional<tributacao_ipi_calculo_aliquota> value) {
    tributacao_ipi_calculo_aliquota_ = std::move(value);
  }
  const core::v6::optional<tributacao_ipi_calculo_valor>& get_tributacao_ipi_calculo_valor() const noexcept {
    return tributacao_ipi_calculo_valor_;
  }
  void set_tributacao_ipi_calculo_valor(core::v6::optional<tributacao_ipi_calculo_valor> value) {
    tributacao_ipi_calculo_valor_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_ipi() const noexcept { return valor_ipi_; }
  void set_valor_ipi(core::v6::optional<core::v6::decimal> value) { valor_ipi_ = std::move(value); }
  std::uint16_t get_codigo_enquadramento_ipi() const noexcept { return codigo_enquadramento_ipi_; }
  void set_codigo_enquadramento_ipi(const std::uint16_t& value) noexcept { codigo_enquadramento_ipi_ = value; }

  friend bool operator==(const tributacao_ipi& a, const tributacao_ipi& b);

 private:
  core::v6::optional<std::string> classe_enquadramento_ipi_cigarros_bebidas_{};
  core::v6::optional<cnpj> cnpj_produtor_{};
  core::v6::optional<std::string> codigo_selo_controle_ipi_{};
  std::uint32_t quantidade_selo_controle_{};
  std::string classe_enquadramento_ipi_{};
  cst_ipi cst_ipi_{};
  core::v6::optional<tributacao_ipi_calculo_aliquota> tributacao_ipi_calculo_aliquota_{};
  core::v6::optional<tributacao_ipi_calculo_valor> tributacao_ipi_calculo_valor_{};
  core::v6::optional<core::v6::decimal> valor_ipi_{};
  std::uint16_t codigo_enquadramento_ipi_{};
};

}  // namespace velk::erp::v10::fiscal
