#pragma once

#include <cstdint>
#include <utility>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/variant.h"

namespace velk::erp::v10::fiscal {

// Rate reduction.
class grupo_informacoes_reducao {
 public:
  const core::v6::decimal& get_percentual_reducao_aliquota() const noexcept { return percentual_reducao_aliquota_; }
  void set_percentual_reducao_aliquota(core::v6::decimal value) { percentual_reducao_aliquota_ = std::move(value); }
  const core::v6::decimal& get_aliquota_efetiva() const noexcept { return aliquota_efetiva_; }
  void set_aliquota_efetiva(core::v6::decimal value) { aliquota_efetiva_ = std::move(value); }

  friend bool operator==(const grupo_informacoes_reducao& a, const grupo_informacoes_reducao& b);

 private:
  core::v6::decimal percentual_reducao_aliquota_{};
  core::v6::decimal aliquota_efetiva_{};
};

// State IBS.
class grupo_ibs_uf {
 public:
  const core::v6::decimal& get_aliquota_ibs() const noexcept { return aliquota_ibs_; }
  void set_aliquota_ibs(core::v6::decimal value) { aliquota_ibs_ = std::move(value); }
  const core::v6::optional<grupo_informacoes_reducao>& get_informacoes_reducao() const noexcept {
    return informacoes_reducao_;
  }
  void set_informacoes_reducao(core::v6::optional<grupo_informacoes_reducao> value) {
    informacoes_reducao_ = std::move(value);
  }
  const core::v6::decimal& get_valor_ibs() const noexcept { return valor_ibs_; }
  void set_valor_ibs(core::v6::decimal value) { valor_ibs_ = std::move(value); }

  friend bool operator==(const grupo_ibs_uf& a, const grupo_ibs_uf& b);

 private:
  core::v6::decimal aliquota_ibs_{};
  core::v6::optional<grupo_informacoes_reducao> informacoes_reducao_{};
  core::v6::decimal valor_ibs_{};
};

// Municipal IBS.
class grupo_ibs_municipio {
 public:
  const core::v6::decimal& get_aliquota_ibs() const noexcept { return aliquota_ibs_; }
  void set_aliquota_ibs(core::v6::decimal value) { aliquota_ibs_ = std::move(value); }
  const core::v6::optional<grupo_informacoes_reducao>& get_informacoes_reducao() const noexcept {
    return informacoes_reducao_;
  }
  void set_informacoes_reducao(core::v6::optional<grupo_informacoes_reducao> value) {
    informacoes_reducao_ = std::move(value);
  }
  const core::v6::decimal& get_valor_ibs() const noexcept { return valor_ibs_; }
  void set_valor_ibs(core::v6::decimal value) { valor_ibs_ = std::move(value); }

  friend bool operator==(const grupo_ibs_municipio& a, const grupo_ibs_municipio& b);

 private:
  core::v6::decimal aliquota_ibs_{};
  core::v6::optional<grupo_informacoes_reducao> informacoes_reducao_{};
  core::v6::decimal valor_ibs_{};
};

// CBS.
class grupo_informacoes_cbs {
 public:
  const core::v6::decimal& get_aliquota_cbs() const noexcept { return aliquota_cbs_; }
  void set_aliquota_cbs(core::v6::decimal value) { aliquota_cbs_ = std::move(value); }
  const core::v6::optional<grupo_informacoes_reducao>& get_informacoes_reducao() const noexcept {
    return informacoes_reducao_;
  }
  void set_informacoes_reducao(core::v6::optional<grupo_informacoes_reducao> value) {
    informacoes_reducao_ = std::move(value);
  }
  const core::v6::decimal& get_valor_cbs() const noexcept { return valor_cbs_; }
  void set_valor_cbs(core::v6::decimal value) { valor_cbs_ = std::move(value); }

  friend bool operator==(const grupo_informacoes_cbs& a, const grupo_informacoes_cbs& b);

 private:
  core::v6::decimal aliquota_cbs_{};
  core::v6::optional<grupo_informacoes_reducao> informacoes_reducao_{};
  core::v6::decimal valor_cbs_{};
};

// General IBS/CBS calculation of an item.
class grupo_ibs_cbs {
 public:
  const core::v6::decimal& get_valor_base_calculo() const noexcept { return valor_base_calculo_; }
  void set_valor_base_calculo(core::v6::decimal value) { valor_base_calculo_ = std::move(value); }
  const grupo_ibs_uf& get_ibs_uf() const noexcept { return ibs_uf_; }
  void set_ibs_uf(grupo_ibs_uf value) { ibs_uf_ = std::move(value); }
  const grupo_ibs_municipio& get_ibs_municipio() const noexcept { return ibs_municipio_; }
  void set_ibs_municipio(grupo_ibs_municipio value) { ibs_municipio_ = std::move(value); }
  const core::v6::decimal& get_valor_ibs() const noexcept { return valor_ibs_; }
  void set_valor_ibs(core::v6::decimal value) { valor_ibs_ = std::move(value); }
  const grupo_informacoes_cbs& get_informacoes_cbs() const noexcept { return informacoes_cbs_; }
  void set_informacoes_cbs(grupo_informacoes_cbs value) { informacoes_cbs_ = std::move(value); }

  friend bool operator==(const grupo_ibs_cbs& a, const grupo_ibs_cbs& b);

 private:
  core::v6::decimal valor_base_calculo_{};
  grupo_ibs_uf ibs_uf_{};
  grupo_ibs_municipio ibs_municipio_{};
  core::v6::decimal valor_ibs_{};
  grupo_informacoes_cbs informacoes_cbs_{};
};

// Single-phase IBS/CBS withheld.
class grupo_monofasica_retencao {
 public:
  const core::v6::decimal& get_quantidade_tributada() const noexcept { return quantidade_tributada_; }
  void set_quantidade_tributada(core::v6::decimal value) { quantidade_tributada_ = std::move(value); }
  const core::v6::decimal& get_aliquota_ibs() const noexcept { return aliquota_ibs_; }
  void set_aliquota_ibs(core::v6::decimal value) { aliquota_ibs_ = std::move(value); }
  const core::v6::decimal& get_valor_ibs_monofasico() const noexcept { return valor_ibs_monofasico_; }
  void set_valor_ibs_monofasico(core::v6::decimal value) { valor_ibs_monofasico_ = std::move(value); }
  const core::v6::decimal& get_aliquota_cbs() const noexcept { return aliquota_cbs_; }
  void set_aliquota_cbs(core::v6::decimal value) { aliquota_cbs_ = std::move(value); }
  const core::v6::decimal& get_valor_cbs_monofasico() const noexcept { return valor_cbs_monofasico_; }
  void set_valor_cbs_monofasico(core::v6::decimal value) { valor_cbs_monofasico_ = std::move(value); }

  friend bool operator==(const grupo_monofasica_retencao& a, const grupo_monofasica_retencao& b);

 private:
  core::v6::decimal quantidade_tributada_{};
  core::v6::decimal aliquota_ibs_{};
  core::v6::decimal valor_ibs_monofasico_{};
  core::v6::decimal aliquota_cbs_{};
  core::v6::decimal valor_cbs_monofasico_{};
};

// Single-phase IBS/CBS withheld earlier.
class grupo_monofasica_retida {
 public:
  const core::v6::decimal& get_quantidade_tributada() const noexcept { return quantidade_tributada_; }
  void set_quantidade_tributada(core::v6::decimal value) { quantidade_tributada_ = std::move(value); }
  const core::v6::decimal& get_aliquota_ibs() const noexcept { return aliquota_ibs_; }
  void set_aliquota_ibs(core::v6::decimal value) { aliquota_ibs_ = std::move(value); }
  const core::v6::decimal& get_valor_ibs_monofasico() const noexcept { return valor_ibs_monofasico_; }
  void set_valor_ibs_monofasico(core::v6::decimal value) { valor_ibs_monofasico_ = std::move(value); }
  const core::v6::decimal& get_aliquota_cbs() const noexcept { return aliquota_cbs_; }
  void set_aliquota_cbs(core::v6::decimal value) { aliquota_cbs_ = std::move(value); }
  const core::v6::decimal& get_valor_cbs_monofasico() const noexcept { return valor_cbs_monofasico_; }
  void set_valor_cbs_monofasico(core::v6::decimal value) { valor_cbs_monofasico_ = std::move(value); }

  friend bool operator==(const grupo_monofasica_retida& a, const grupo_monofasica_retida& b);

 private:
  core::v6::decimal quantidade_tributada_{};
  core::v6::decimal aliquota_ibs_{};
  core::v6::decimal valor_ibs_monofasico_{};
  core::v6::decimal aliquota_cbs_{};
  core::v6::decimal valor_cbs_monofasico_{};
};

// Deferral of single-phase IBS/CBS.
class grupo_diferimento_monofasica {
 public:
  const core::v6::decimal& get_percentual_ibs_diferido() const noexcept { return percentual_ibs_diferido_; }
  void set_percentual_ibs_diferido(core::v6::decimal value) { percentual_ibs_diferido_ = std::move(value); }
  const core::v6::decimal& get_valor_ibs_diferido() const noexcept { return valor_ibs_diferido_; }
  void set_valor_ibs_diferido(core::v6::decimal value) { valor_ibs_diferido_ = std::move(value); }
  const core::v6::decimal& get_percentual_cbs_diferido() const noexcept { return percentual_cbs_diferido_; }
  void set_percentual_cbs_diferido(core::v6::decimal value) { percentual_cbs_diferido_ = std::move(value); }
  const core::v6::decimal& get_valor_cbs_diferido() const noexcept { return valor_cbs_diferido_; }
  void set_valor_cbs_diferido(core::v6::decimal value) { valor_cbs_diferido_ = std::move(value); }

  friend bool operator==(const grupo_diferimento_monofasica& a, const grupo_diferimento_monofasica& b);

 private:
  core::v6::decimal percentual_ibs_diferido_{};
  core::v6::decimal valor_ibs_diferido_{};
  core::v6::decimal percentual_cbs_diferido_{};
  core::v6::decimal valor_cbs_diferido_{};
};

// Single-phase IBS/CBS calculation of fuels.
class grupo_ibs_cbs_monofasico {
 public:
  const core::v6::optional<grupo_monofasica_retencao>& get_grupo_monofasica_retencao() const noexcept {
    return grupo_monofasica_retencao_;
  }
  void set_grupo_monofasica_retencao(core::v6::optional<grupo_monofasica_retencao> value) {
    grupo_monofasica_retencao_ = std::move(value);
  }
  const core::v6::optional<grupo_monofasica_retida>& get_grupo_monofasica_retida() const noexcept {
    return grupo_monofasica_retida_;
  }
  void set_grupo_monofasica_retida(core::v6::optional<grupo_monofasica_retida> value) {
    grupo_monofasica_retida_ = std::move(value);
  }
  const core::v6::optional<grupo_diferimento_monofasica>& get_grupo_diferimento_monofasica() const noexcept {
    return grupo_diferimento_monofasica_;
  }
  void set_grupo_diferimento_monofasica(core::v6::optional<grupo_diferimento_monofasica> value) {
    grupo_diferimento_monofasica_ = std::move(value);
  }
  const core::v6::decimal& get_valor_total_ibs_monofasico() const noexcept { return valor_total_ibs_monofasico_; }
  void set_valor_total_ibs_monofasico(core::v6::decimal value) { valor_total_ibs_monofasico_ = std::move(value); }
  const core::v6::decimal& get_valor_total_cbs_monofasico() const noexcept { return valor_total_cbs_monofasico_; }
  void set_valor_total_cbs_monofasico(core::v6::decimal value) { valor_total_cbs_monofasico_ = std::move(value); }

  friend bool operator==(const grupo_ibs_cbs_monofasico& a, const grupo_ibs_cbs_monofasico& b);

 private:
  core::v6::optional<grupo_monofasica_retencao> grupo_monofasica_retencao_{};
  core::v6::optional<grupo_monofasica_retida> grupo_monofasica_retida_{};
  core::v6::optional<grupo_diferimento_monofasica> grupo_diferimento_monofasica_{};
  core::v6::decimal valor_total_ibs_monofasico_{};
  core::v6::decimal valor_total_cbs_monofasico_{};
};

// The IBS/CBS calculation: general (0) or single-phase (1).
class sequencia_ibs_cbs {
 public:
  const core::v6::variant<grupo_ibs_cbs, grupo_ibs_cbs_monofasico>& get_grupo_ibs_cbs() const noexcept {
    return grupo_ibs_cbs_;
  }
  void set_grupo_ibs_cbs(core::v6::variant<grupo_ibs_cbs, grupo_ibs_cbs_monofasico> value) {
    grupo_ibs_cbs_ = std::move(value);
  }

  friend bool operator==(const sequencia_ibs_cbs& a, const sequencia_ibs_cbs& b);

 private:
  core::v6::variant<grupo_ibs_cbs, grupo_ibs_cbs_monofasico> grupo_ibs_cbs_{};
};

// IBS/CBS group of an item (consumption-tax reform).
class ibs_cbs {
 public:
  std::uint32_t get_codigo_situacao_tributaria() const noexcept { return codigo_situacao_tributaria_; }
  void set_codigo_situacao_tributaria(std::uint32_t value) noexcept { codigo_situacao_tributaria_ = value; }
  std::uint32_t get_codigo_classificacao_tributaria() const noexcept { return codigo_classificacao_tributaria_; }
  void set_codigo_classificacao_tributaria(std::uint32_t value) noexcept { codigo_classificacao_tributaria_ = value; }
  const core::v6::optional<sequencia_ibs_cbs>& get_sequencia_ibs_cbs() const noexcept { return sequencia_ibs_cbs_; }
  void set_sequencia_ibs_cbs(core::v6::optional<sequencia_ibs_cbs> value) { sequencia_ibs_cbs_ = std::move(value); }

  friend bool operator==(const ibs_cbs& a, const ibs_cbs& b);

 private:
  std::uint32_t codigo_situacao_tributaria_{};
  std::uint32_t codigo_classificacao_tributaria_{};
  core::v6::optional<sequencia_ibs_cbs> sequencia_ibs_cbs_{};
};

}  // namespace velk::erp::v10::fiscal
