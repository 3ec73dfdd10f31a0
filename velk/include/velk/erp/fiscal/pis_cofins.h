#pragma once

#include <cstdint>
#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/variant.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// PIS computed from a rate (CST 01 and 02).
class grupo_tributacao_pis_aliquota {
 public:
  enum class cst_pis : std::uint8_t {
    cst_01,  // 01
    cst_02,  // 02
  };

  cst_pis get_cst_pis() const noexcept { return cst_pis_; }
  void set_cst_pis(cst_pis value) noexcept { cst_pis_ = value; }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_pis() const noexcept { return valor_bc_pis_; }
  void set_valor_bc_pis(core::v6::optional<core::v6::decimal> value) { valor_bc_pis_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_percentual_aliquota_pis() const noexcept {
    return percentual_aliquota_pis_;
  }
  void set_percentual_aliquota_pis(core::v6::optional<core::v6::decimal> value) {
    percentual_aliquota_pis_ = std::move(value);
  }
  const core::v6::decimal& get_valor_pis() const noexcept { return valor_pis_; }
  void set_valor_pis(core::v6::decimal value) { valor_pis_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_pis_aliquota& a, const grupo_tributacao_pis_aliquota& b);

 private:
  cst_pis cst_pis_{};
  core::v6::optional<core::v6::decimal> valor_bc_pis_{};
  core::v6::optional<core::v6::decimal> percentual_aliquota_pis_{};
  core::v6::decimal valor_pis_{};
};

template <>
struct codigos_nfe<grupo_tributacao_pis_aliquota::cst_pis> {
  using tipo = grupo_tributacao_pis_aliquota::cst_pis;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::cst_01, "01"},
      {tipo::cst_02, "02"},
  };
};

// PIS not taxed (CST 04 to 09).
class grupo_tributacao_pis_nt {
 public:
  enum class cst_pis : std::uint8_t {
    cst_04,  // 04
    cst_05,  // 05
    cst_06,  // 06
    cst_07,  // 07
    cst_08,  // 08
    cst_09,  // 09
  };

  cst_pis get_cst_pis() const noexcept { return cst_pis_; }
  void set_cst_pis(cst_pis value) noexcept { cst_pis_ = value; }

  friend bool operator==(const grupo_tributacao_pis_nt& a, const grupo_tributacao_pis_nt& b);

 private:
  cst_pis cst_pis_{};
};

template <>
struct codigos_nfe<grupo_tributacao_pis_nt::cst_pis> {
  using tipo = grupo_tributacao_pis_nt::cst_pis;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::cst_04, "04"}, {tipo::cst_05, "05"}, {tipo::cst_06, "06"},
      {tipo::cst_07, "07"}, {tipo::cst_08, "08"}, {tipo::cst_09, "09"},
  };
};

// PIS of the other operations (CST 49 to 99).
class grupo_tributacao_pis_outros {
 public:
  enum class cst_pis : std::uint8_t {
    cst_49,  // 49
    cst_50,  // 50
    cst_51,  // 51
    cst_52,  // 52
    cst_53,  // 53
    cst_54,  // 54
    cst_55,  // 55
    cst_56,  // 56
    cst_60,  // 60
    cst_61,  // 61
    cst_62,  // 62
    cst_63,  // 63
    cst_64,  // 64
    cst_65,  // 65
    cst_66,  // 66
    cst_67,  // 67
    cst_70,  // 70
    cst_71,  // 71
    cst_72,  // 72
    cst_73,  // 73
    cst_74,  // 74
    cst_75,  // 75
    cst_98,  // 98
    cst_99,  // 99
  };

  cst_pis get_cst_pis() const noexcept { return cst_pis_; }
  void set_cst_pis(cst_pis value) noexcept { cst_pis_ = value; }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_pis() const noexcept { return valor_bc_pis_; }
  void set_valor_bc_pis(core::v6::optional<core::v6::decimal> value) { valor_bc_pis_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_percentual_aliquota_pis() const noexcept {
    return percentual_aliquota_pis_;
  }
  void set_percentual_aliquota_pis(core::v6::optional<core::v6::decimal> value) {
    percentual_aliquota_pis_ = std::move(value);
  }
  const core::v6::decimal& get_valor_pis() const noexcept { return valor_pis_; }
  void set_valor_pis(core::v6::decimal value) { valor_pis_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_pis_outros& a, const grupo_tributacao_pis_outros& b);

 private:
  cst_pis cst_pis_{};
  core::v6::optional<core::v6::decimal> valor_bc_pis_{};
  core::v6::optional<core::v6::decimal> percentual_aliquota_pis_{};
  core::v6::decimal valor_pis_{};
};

template <>
struct codigos_nfe<grupo_tributacao_pis_outros::cst_pis> {
  using tipo = grupo_tributacao_pis_outros::cst_pis;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::cst_49, "49"}, {tipo::cst_50, "50"}, {tipo::cst_51, "51"}, {tipo::cst_52, "52"}, {tipo::cst_53, "53"},
      {tipo::cst_54, "54"}, {tipo::cst_55, "55"}, {tipo::cst_56, "56"}, {tipo::cst_60, "60"}, {tipo::cst_61, "61"},
      {tipo::cst_62, "62"}, {tipo::cst_63, "63"}, {tipo::cst_64, "64"}, {tipo::cst_65, "65"}, {tipo::cst_66, "66"},
      {tipo::cst_67, "67"}, {tipo::cst_70, "70"}, {tipo::cst_71, "71"}, {tipo::cst_72, "72"}, {tipo::cst_73, "73"},
      {tipo::cst_74, "74"}, {tipo::cst_75, "75"}, {tipo::cst_98, "98"}, {tipo::cst_99, "99"},
  };
};

// COFINS computed from a rate (CST 01 and 02).
class grupo_tributacao_cofins_aliquota {
 public:
  enum class cst_cofins : std::uint8_t {
    cst_01,  // 01
    cst_02,  // 02
  };

  cst_cofins get_cst_cofins() const noexcept { return cst_cofins_; }
  void set_cst_cofins(cst_cofins value) noexcept { cst_cofins_ = value; }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_cofins() const noexcept { return valor_bc_cofins_; }
  void set_valor_bc_cofins(core::v6::optional<core::v6::decimal> value) { valor_bc_cofins_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_percentual_aliquota_cofins() const noexcept {
    return percentual_aliquota_cofins_;
  }
  void set_percentual_aliquota_cofins(core::v6::optional<core::v6::decimal> value) {
    percentual_aliquota_cofins_ = std::move(value);
  }
  const core::v6::decimal& get_valor_cofins() const noexcept { return valor_cofins_; }
  void set_valor_cofins(core::v6::decimal value) { valor_cofins_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_cofins_aliquota& a, const grupo_tributacao_cofins_aliquota& b);

 private:
  cst_cofins cst_cofins_{};
  core::v6::optional<core::v6::decimal> valor_bc_cofins_{};
  core::v6::optional<core::v6::decimal> percentual_aliquota_cofins_{};
  core::v6::decimal valor_cofins_{};
};

template <>
struct codigos_nfe<grupo_tributacao_cofins_aliquota::cst_cofins> {
  using tipo = grupo_tributacao_cofins_aliquota::cst_cofins;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::cst_01, "01"},
      {tipo::cst_02, "02"},
  };
};

// COFINS not taxed (CST 04 to 09).
class grupo_tributacao_cofins_nt {
 public:
  enum class cst_cofins : std::uint8_t {
    cst_04,  // 04
    cst_05,  // 05
    cst_06,  // 06
    cst_07,  // 07
    cst_08,  // 08
    cst_09,  // 09
  };

  cst_cofins get_cst_cofins() const noexcept { return cst_cofins_; }
  void set_cst_cofins(cst_cofins value) noexcept { cst_cofins_ = value; }

  friend bool operator==(const grupo_tributacao_cofins_nt& a, const grupo_tributacao_cofins_nt& b);

 private:
  cst_cofins cst_cofins_{};
};

template <>
struct codigos_nfe<grupo_tributacao_cofins_nt::cst_cofins> {
  using tipo = grupo_tributacao_cofins_nt::cst_cofins;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::cst_04, "04"}, {tipo::cst_05, "05"}, {tipo::cst_06, "06"},
      {tipo::cst_07, "07"}, {tipo::cst_08, "08"}, {tipo::cst_09, "09"},
  };
};

// COFINS of the other operations (CST 49 to 99).
class grupo_tributacao_cofins_outros {
 public:
  enum class cst_cofins : std::uint8_t {
    cst_49,  // 49
    cst_50,  // 50
    cst_51,  // 51
    cst_52,  // 52
    cst_53,  // 53
    cst_54,  // 54
    cst_55,  // 55
    cst_56,  // 56
    cst_60,  // 60
    cst_61,  // 61
    cst_62,  // 62
    cst_63,  // 63
    cst_64,  // 64
    cst_65,  // 65
    cst_66,  // 66
    cst_67,  // 67
    cst_70,  // 70
    cst_71,  // 71
    cst_72,  // 72
    cst_73,  // 73
    cst_74,  // 74
    cst_75,  // 75
    cst_98,  // 98
    cst_99,  // 99
  };

  cst_cofins get_cst_cofins() const noexcept { return cst_cofins_; }
  void set_cst_cofins(cst_cofins value) noexcept { cst_cofins_ = value; }
  const core::v6::optional<core::v6::decimal>& get_valor_bc_cofins() const noexcept { return valor_bc_cofins_; }
  void set_valor_bc_cofins(core::v6::optional<core::v6::decimal> value) { valor_bc_cofins_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_percentual_aliquota_cofins() const noexcept {
    return percentual_aliquota_cofins_;
  }
  void set_percentual_aliquota_cofins(core::v6::optional<core::v6::decimal> value) {
    percentual_aliquota_cofins_ = std::move(value);
  }
  const core::v6::decimal& get_valor_cofins() const noexcept { return valor_cofins_; }
  void set_valor_cofins(core::v6::decimal value) { valor_cofins_ = std::move(value); }

  friend bool operator==(const grupo_tributacao_cofins_outros& a, const grupo_tributacao_cofins_outros& b);

 private:
  cst_cofins cst_cofins_{};
  core::v6::optional<core::v6::decimal> valor_bc_cofins_{};
  core::v6::optional<core::v6::decimal> percentual_aliquota_cofins_{};
  core::v6::decimal valor_cofins_{};
};

template <>
struct codigos_nfe<grupo_tributacao_cofins_outros::cst_cofins> {
  using tipo = grupo_tributacao_cofins_outros::cst_cofins;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::cst_49, "49"}, {tipo::cst_50, "50"}, {tipo::cst_51, "51"}, {tipo::cst_52, "52"}, {tipo::cst_53, "53"},
      {tipo::cst_54, "54"}, {tipo::cst_55, "55"}, {tipo::cst_56, "56"}, {tipo::cst_60, "60"}, {tipo::cst_61, "61"},
      {tipo::cst_62, "62"}, {tipo::cst_63, "63"}, {tipo::cst_64, "64"}, {tipo::cst_65, "65"}, {tipo::cst_66, "66"},
      {tipo::cst_67, "67"}, {tipo::cst_70, "70"}, {tipo::cst_71, "71"}, {tipo::cst_72, "72"}, {tipo::cst_73, "73"},
      {tipo::cst_74, "74"}, {tipo::cst_75, "75"}, {tipo::cst_98, "98"}, {tipo::cst_99, "99"},
  };
};

using grupo_tributacao_pis =
    core::v6::variant<grupo_tributacao_pis_aliquota, grupo_tributacao_pis_nt, grupo_tributacao_pis_outros>;
using grupo_tributacao_cofins =
    core::v6::variant<grupo_tributacao_cofins_aliquota, grupo_tributacao_cofins_nt, grupo_tributacao_cofins_outros>;

// PIS and COFINS of an item, each in one of three forms (the order of the alternatives is fixed).
class tributacao_pis_cofins {
 public:
  const grupo_tributacao_pis& get_grupo_tributacao_pis() const noexcept { return grupo_tributacao_pis_; }
  void set_grupo_tributacao_pis(grupo_tributacao_pis value) { grupo_tributacao_pis_ = std::move(value); }
  const grupo_tributacao_cofins& get_grupo_tributacao_cofins() const noexcept { return grupo_tributacao_cofins_; }
  void set_grupo_tributacao_cofins(grupo_tributacao_cofins value) { grupo_tributacao_cofins_ = std::move(value); }

  friend bool operator==(const tributacao_pis_cofins& a, const tributacao_pis_cofins& b);

 private:
  grupo_tributacao_pis grupo_tributacao_pis_{};
  grupo_tributacao_cofins grupo_tributacao_cofins_{};
};

}  // namespace velk::erp::v10::fiscal
