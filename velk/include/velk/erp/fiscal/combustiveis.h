#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// Composition of liquefied petroleum gas.
class informacoes_combustivel_glp {
 public:
  const core::v6::decimal& get_percentual_derivado_do_petroleo() const noexcept {
    return percentual_derivado_do_petroleo_;
  }
  void set_percentual_derivado_do_petroleo(core::v6::decimal value) {
    percentual_derivado_do_petroleo_ = std::move(value);
  }
  const core::v6::decimal& get_percentual_gas_natural_nacional() const noexcept {
    return percentual_gas_natural_nacional_;
  }
  void set_percentual_gas_natural_nacional(core::v6::decimal value) {
    percentual_gas_natural_nacional_ = std::move(value);
  }
  const core::v6::decimal& get_percentual_gas_natural_importado() const noexcept {
    return percentual_gas_natural_importado_;
  }
  void set_percentual_gas_natural_importado(core::v6::decimal value) {
    percentual_gas_natural_importado_ = std::move(value);
  }
  const core::v6::decimal& get_valor_partida() const noexcept { return valor_partida_; }
  void set_valor_partida(core::v6::decimal value) { valor_partida_ = std::move(value); }

  friend bool operator==(const informacoes_combustivel_glp& a, const informacoes_combustivel_glp& b);

 private:
  core::v6::decimal percentual_derivado_do_petroleo_{};
  core::v6::decimal percentual_gas_natural_nacional_{};
  core::v6::decimal percentual_gas_natural_importado_{};
  core::v6::decimal valor_partida_{};
};

// Fuel contribution (CIDE).
class informacoes_cide_combustiveis {
 public:
  const core::v6::decimal& get_base_de_calculo() const noexcept { return base_de_calculo_; }
  void set_base_de_calculo(core::v6::decimal value) { base_de_calculo_ = std::move(value); }
  const core::v6::decimal& get_valor_aliquota() const noexcept { return valor_aliquota_; }
  void set_valor_aliquota(core::v6::decimal value) { valor_aliquota_ = std::move(value); }
  const core::v6::decimal& get_valor_cide() const noexcept { return valor_cide_; }
  void set_valor_cide(core::v6::decimal value) { valor_cide_ = std::move(value); }

  friend bool operator==(const informacoes_cide_combustiveis& a, const informacoes_cide_combustiveis& b);

 private:
  core::v6::decimal base_de_calculo_{};
  core::v6::decimal valor_aliquota_{};
  core::v6::decimal valor_cide_{};
};

// Pump meter readings of a fuel sale.
class encerrante_bomba_combustiveis {
 public:
  std::uint16_t get_identificacao_bico() const noexcept { return identificacao_bico_; }
  void set_identificacao_bico(std::uint16_t value) noexcept { identificacao_bico_ = value; }
  const core::v6::optional<std::uint16_t>& get_identificacao_bomba() const noexcept { return identificacao_bomba_; }
  void set_identificacao_bomba(core::v6::optional<std::uint16_t> value) { identificacao_bomba_ = std::move(value); }
  std::uint16_t get_identificacao_tanque() const noexcept { return identificacao_tanque_; }
  void set_identificacao_tanque(std::uint16_t value) noexcept { identificacao_tanque_ = value; }
  const core::v6::decimal& get_valor_inicial() const noexcept { return valor_inicial_; }
  void set_valor_inicial(core::v6::decimal value) { valor_inicial_ = std::move(value); }
  const core::v6::decimal& get_valor_final() const noexcept { return valor_final_; }
  void set_valor_final(core::v6::decimal value) { valor_final_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_percentual_biodiesel() const noexcept {
    return percentual_biodiesel_;
  }
  void set_percentual_biodiesel(core::v6::optional<core::v6::decimal> value) {
    percentual_biodiesel_ = std::move(value);
  }

  friend bool operator==(const encerrante_bomba_combustiveis& a, const encerrante_bomba_combustiveis& b);

 private:
  std::uint16_t identificacao_bico_{};
  core::v6::optional<std::uint16_t> identificacao_bomba_{};
  std::uint16_t identificacao_tanque_{};
  core::v6::decimal valor_inicial_{};
  core::v6::decimal valor_final_{};
  core::v6::optional<core::v6::decimal> percentual_biodiesel_{};
};

// Origin of a fuel.
class indicador_origem_combustivel {
 public:
  enum class indicador_importacao : std::uint8_t {
    nacional,   // 0
    importado,  // 1
  };

  indicador_importacao get_indicador_importacao() const noexcept { return indicador_importacao_; }
  void set_indicador_importacao(indicador_importacao value) noexcept { indicador_importacao_ = value; }
  std::uint16_t get_codigo_uf() const noexcept { return codigo_uf_; }
  void set_codigo_uf(std::uint16_t value) noexcept { codigo_uf_ = value; }
  const core::v6::decimal& get_percentual_originario() const noexcept { return percentual_originario_; }
  void set_percentual_originario(core::v6::decimal value) { percentual_originario_ = std::move(value); }

  friend bool operator==(const indicador_origem_combustivel& a, const indicador_origem_combustivel& b);

 private:
  indicador_importacao indicador_importacao_{};
  std::uint16_t codigo_uf_{};
  core::v6::decimal percentual_originario_{};
};

template <>
struct codigos_nfe<indicador_origem_combustivel::indicador_importacao> {
  using tipo = indicador_origem_combustivel::indicador_importacao;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::nacional, "0"},
      {tipo::importado, "1"},
  };
};

// Fuel group of an item.
class combustiveis {
 public:
  std::uint32_t get_codigo_produto_anp() const noexcept { return codigo_produto_anp_; }
  void set_codigo_produto_anp(std::uint32_t value) noexcept { codigo_produto_anp_ = value; }
  const std::string& get_descricao_produto_anp() const noexcept { return descricao_produto_anp_; }
  void set_descricao_produto_anp(std::string value) { descricao_produto_anp_ = std::move(value); }
  const core::v6::optional<std::string>& get_codigo_autorizacao_codif() const noexcept {
    return codigo_autorizacao_codif_;
  }
  void set_codigo_autorizacao_codif(core::v6::optional<std::string> value) {
    codigo_autorizacao_codif_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_quantidade_faturada_temperatura_ambiente() const noexcept {
    return quantidade_faturada_temperatura_ambiente_;
  }
  void set_quantidade_faturada_temperatura_ambiente(core::v6::optional<core::v6::decimal> value) {
    quantidade_faturada_temperatura_ambiente_ = std::move(value);
  }
  const std::string& get_uf_consumo() const noexcept { return uf_consumo_; }
  void set_uf_consumo(std::string value) { uf_consumo_ = std::move(value); }
  const core::v6::optional<informacoes_combustivel_glp>& get_informacoes_glp() const noexcept {
    return informacoes_glp_;
  }
  void set_informacoes_glp(core::v6::optional<informacoes_combustivel_glp> value) {
    informacoes_glp_ = std::move(value);
  }
  const core::v6::optional<informacoes_cide_combustiveis>& get_informacoes_cide_combustiveis() const noexcept {
    return informacoes_cide_combustiveis_;
  }
  void set_informacoes_cide_combustiveis(core::v6::optional<informacoes_cide_combustiveis> value) {
    informacoes_cide_combustiveis_ = std::move(value);
  }
  const core::v6::optional<encerrante_bomba_combustiveis>& get_encerrante_bomba_combustiveis() const noexcept {
    return encerrante_bomba_combustiveis_;
  }
  void set_encerrante_bomba_combustiveis(core::v6::optional<encerrante_bomba_combustiveis> value) {
    encerrante_bomba_combustiveis_ = std::move(value);
  }
  const std::vector<indicador_origem_combustivel>& get_indicador_origem_combustivel() const noexcept {
    return indicador_origem_combustivel_;
  }
  void set_indicador_origem_combustivel(std::vector<indicador_origem_combustivel> value) {
    indicador_origem_combustivel_ = std::move(value);
  }

  friend bool operator==(const combustiveis& a, const combustiveis& b);

 private:
  std::uint32_t codigo_produto_anp_{};
  std::string descricao_produto_anp_{};
  core::v6::optional<std::string> codigo_autorizacao_codif_{};
  core::v6::optional<core::v6::decimal> quantidade_faturada_temperatura_ambiente_{};
  std::string uf_consumo_{};
  core::v6::optional<informacoes_combustivel_glp> informacoes_glp_{};
  core::v6::optional<informacoes_cide_combustiveis> informacoes_cide_combustiveis_{};
  core::v6::optional<encerrante_bomba_combustiveis> encerrante_bomba_combustiveis_{};
  std::vector<indicador_origem_combustivel> indicador_origem_combustivel_{};
};

}  // namespace velk::erp::v10::fiscal
