#pragma once

#include <cstdint>
#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// ICMS share of the poverty fund (FCP).
class grupo_fcp {
 public:
  const core::v6::decimal& get_valor_bc() const noexcept { return valor_bc_; }
  void set_valor_bc(core::v6::decimal value) { valor_bc_ = std::move(value); }
  const core::v6::decimal& get_percentual() const noexcept { return percentual_; }
  void set_percentual(core::v6::decimal value) { percentual_ = std::move(value); }
  const core::v6::decimal& get_valor() const noexcept { return valor_; }
  void set_valor(core::v6::decimal value) { valor_ = std::move(value); }

  friend bool operator==(const grupo_fcp& a, const grupo_fcp& b);

 private:
  core::v6::decimal valor_bc_{};
  core::v6::decimal percentual_{};
  core::v6::decimal valor_{};
};

// FCP withheld by tax substitution (FCP ST).
class grupo_fcp_st_retido {
 public:
  const core::v6::decimal& get_valor_bc() const noexcept { return valor_bc_; }
  void set_valor_bc(core::v6::decimal value) { valor_bc_ = std::move(value); }
  const core::v6::decimal& get_percentual() const noexcept { return percentual_; }
  void set_percentual(core::v6::decimal value) { percentual_ = std::move(value); }
  const core::v6::decimal& get_valor() const noexcept { return valor_; }
  void set_valor(core::v6::decimal value) { valor_ = std::move(value); }

  friend bool operator==(const grupo_fcp_st_retido& a, const grupo_fcp_st_retido& b);

 private:
  core::v6::decimal valor_bc_{};
  core::v6::decimal percentual_{};
  core::v6::decimal valor_{};
};

// FCP withheld earlier by tax substitution.
class grupo_fcp_st_retido_anteriormente {
 public:
  const core::v6::decimal& get_valor_bc() const noexcept { return valor_bc_; }
  void set_valor_bc(core::v6::decimal value) { valor_bc_ = std::move(value); }
  const core::v6::decimal& get_percentual() const noexcept { return percentual_; }
  void set_percentual(core::v6::decimal value) { percentual_ = std::move(value); }
  const core::v6::decimal& get_valor() const noexcept { return valor_; }
  void set_valor(core::v6::decimal value) { valor_ = std::move(value); }

  friend bool operator==(const grupo_fcp_st_retido_anteriormente& a, const grupo_fcp_st_retido_anteriormente& b);

 private:
  core::v6::decimal valor_bc_{};
  core::v6::decimal percentual_{};
  core::v6::decimal valor_{};
};

// Relief of ICMS (desoneracao): motive, relieved amount and whether it is deducted from the item.
class grupo_icms_desonerado {
 public:
  enum class motivo : std::uint8_t {
    taxi,                                         // 1
    deficiente_fisico,                            // 2
    produtor_agropecuario,                        // 3
    frotista_locadora,                            // 4
    diplomatico_consular,                         // 5
    utilitarios_motocicletas_amazonia_ocidental,  // 6
    suframa,                                      // 7
    venda_orgao_publico,                          // 8
    outros,                                       // 9
    deficiente_condutor,                          // 10
    deficiente_nao_condutor,                      // 11
    orgao_fomento_agropecuario,                   // 12
  };

  enum class indicador_deducao : std::uint8_t {
    nao_deduz,  // 0
    deduz,      // 1
  };

  motivo get_motivo() const noexcept { return motivo_; }
  void set_motivo(motivo value) noexcept { motivo_ = value; }
  const core::v6::decimal& get_valor_icms_desonerado() const noexcept { return valor_icms_desonerado_; }
  void set_valor_icms_desonerado(core::v6::decimal value) { valor_icms_desonerado_ = std::move(value); }
  const core::v6::optional<indicador_deducao>& get_indicador_deducao() const noexcept { return indicador_deducao_; }
  void set_indicador_deducao(core::v6::optional<indicador_deducao> value) { indicador_deducao_ = std::move(value); }

  friend bool operator==(const grupo_icms_desonerado& a, const grupo_icms_desonerado& b);

 private:
  motivo motivo_{};
  core::v6::decimal valor_icms_desonerado_{};
  core::v6::optional<indicador_deducao> indicador_deducao_{};
};

template <>
struct codigos_nfe<grupo_icms_desonerado::motivo> {
  using tipo = grupo_icms_desonerado::motivo;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::taxi, "1"},
      {tipo::deficiente_fisico, "2"},
      {tipo::produtor_agropecuario, "3"},
      {tipo::frotista_locadora, "4"},
      {tipo::diplomatico_consular, "5"},
      {tipo::utilitarios_motocicletas_amazonia_ocidental, "6"},
      {tipo::suframa, "7"},
      {tipo::venda_orgao_publico, "8"},
      {tipo::outros, "9"},
      {tipo::deficiente_condutor, "10"},
      {tipo::deficiente_nao_condutor, "11"},
      {tipo::orgao_fomento_agropecuario, "12"},
  };
};

template <>
struct codigos_nfe<grupo_icms_desonerado::indicador_deducao> {
  using tipo = grupo_icms_desonerado::indicador_deducao;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::nao_deduz, "0"},
      {tipo::deduz, "1"},
  };
};

// Effective ICMS of the operation with the final consumer.
class informacoes_icms_efetivo {
 public:
  const core::v6::decimal& get_percentual_reducao_bc() const noexcept { return percentual_reducao_bc_; }
  void set_percentual_reducao_bc(core::v6::decimal value) { percentual_reducao_bc_ = std::move(value); }
  const core::v6::decimal& get_valor_bc() const noexcept { return valor_bc_; }
  void set_valor_bc(core::v6::decimal value) { valor_bc_ = std::move(value); }
  const core::v6::decimal& get_aliquota() const noexcept { return aliquota_; }
  void set_aliquota(core::v6::decimal value) { aliquota_ = std::move(value); }
  const core::v6::decimal& get_valor() const noexcept { return valor_; }
  void set_valor(core::v6::decimal value) { valor_ = std::move(value); }

  friend bool operator==(const informacoes_icms_efetivo& a, const informacoes_icms_efetivo& b);

 private:
  core::v6::decimal percentual_reducao_bc_{};
  core::v6::decimal valor_bc_{};
  core::v6::decimal aliquota_{};
  core::v6::decimal valor_{};
};

// ICMS withheld earlier by tax substitution.
class grupo_icms_st_retido {
 public:
  const core::v6::decimal& get_valor_bc_icms_retido() const noexcept { return valor_bc_icms_retido_; }
  void set_valor_bc_icms_retido(core::v6::decimal value) { valor_bc_icms_retido_ = std::move(value); }
  const core::v6::decimal& get_aliquota_suportada_consumidor_final() const noexcept {
    return aliquota_suportada_consumidor_final_;
  }
  void set_aliquota_suportada_consumidor_final(core::v6::decimal value) {
    aliquota_suportada_consumidor_final_ = std::move(value);
  }
  const core::v6::decimal& get_valor_icms_st_retido() const noexcept { return valor_icms_st_retido_; }
  void set_valor_icms_st_retido(core::v6::decimal value) { valor_icms_st_retido_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_icms_proprio_substituto() const noexcept {
    return valor_icms_proprio_substituto_;
  }
  void set_valor_icms_proprio_substituto(core::v6::optional<core::v6::decimal> value) {
    valor_icms_proprio_substituto_ = std::move(value);
  }

  friend bool operator==(const grupo_icms_st_retido& a, const grupo_icms_st_retido& b);

 private:
  core::v6::decimal valor_bc_icms_retido_{};
  core::v6::decimal aliquota_suportada_consumidor_final_{};
  core::v6::decimal valor_icms_st_retido_{};
  core::v6::optional<core::v6::decimal> valor_icms_proprio_substituto_{};
};

}  // namespace velk::erp::v10::fiscal
