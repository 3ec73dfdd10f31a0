#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/variant.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// Export group of an item (detExport).
class grupo_exportacao {
 public:
  const core::v6::optional<std::string>& get_numero_ato_concessorio_drawback() const noexcept {
    return numero_ato_concessorio_drawback_;
  }
  void set_numero_ato_concessorio_drawback(core::v6::optional<std::string> value) {
    numero_ato_concessorio_drawback_ = std::move(value);
  }
  const core::v6::optional<std::uint64_t>& get_numero_registro_exportacao() const noexcept {
    return numero_registro_exportacao_;
  }
  void set_numero_registro_exportacao(core::v6::optional<std::uint64_t> value) {
    numero_registro_exportacao_ = std::move(value);
  }
  const core::v6::optional<std::string>& get_chave_acesso_nfe_recebida() const noexcept {
    return chave_acesso_nfe_recebida_;
  }
  void set_chave_acesso_nfe_recebida(core::v6::optional<std::string> value) {
    chave_acesso_nfe_recebida_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_quantidade_exportada() const noexcept {
    return quantidade_exportada_;
  }
  void set_quantidade_exportada(core::v6::optional<core::v6::decimal> value) {
    quantidade_exportada_ = std::move(value);
  }

  friend bool operator==(const grupo_exportacao& a, const grupo_exportacao& b);

 private:
  core::v6::optional<std::string> numero_ato_concessorio_drawback_{};
  core::v6::optional<std::uint64_t> numero_registro_exportacao_{};
  core::v6::optional<std::string> chave_acesso_nfe_recebida_{};
  core::v6::optional<core::v6::decimal> quantidade_exportada_{};
};

// Traceability of a batch (rastro).
class informacoes_rastreabilidade {
 public:
  const std::string& get_numero_lote() const noexcept { return numero_lote_; }
  void set_numero_lote(std::string value) { numero_lote_ = std::move(value); }
  const core::v6::decimal& get_quantidade_de_produto_no_lote() const noexcept { return quantidade_de_produto_no_lote_; }
  void set_quantidade_de_produto_no_lote(core::v6::decimal value) { quantidade_de_produto_no_lote_ = std::move(value); }
  const core::v6::date& get_data_fabricacao() const noexcept { return data_fabricacao_; }
  void set_data_fabricacao(core::v6::date value) { data_fabricacao_ = std::move(value); }
  const core::v6::date& get_data_validade() const noexcept { return data_validade_; }
  void set_data_validade(core::v6::date value) { data_validade_ = std::move(value); }
  const core::v6::optional<std::string>& get_codigo_agregacao() const noexcept { return codigo_agregacao_; }
  void set_codigo_agregacao(core::v6::optional<std::string> value) { codigo_agregacao_ = std::move(value); }

  friend bool operator==(const informacoes_rastreabilidade& a, const informacoes_rastreabilidade& b);

 private:
  std::string numero_lote_{};
  core::v6::decimal quantidade_de_produto_no_lote_{};
  core::v6::date data_fabricacao_{};
  core::v6::date data_validade_{};
  core::v6::optional<std::string> codigo_agregacao_{};
};

// Presumed ICMS credit of an item.
class grupo_credito_presumido {
 public:
  const std::string& get_codigo_beneficio_fiscal() const noexcept { return codigo_beneficio_fiscal_; }
  void set_codigo_beneficio_fiscal(std::string value) { codigo_beneficio_fiscal_ = std::move(value); }
  const core::v6::decimal& get_percentual_credito_presumido() const noexcept { return percentual_credito_presumido_; }
  void set_percentual_credito_presumido(core::v6::decimal value) { percentual_credito_presumido_ = std::move(value); }
  const core::v6::decimal& get_valor_credito_presumido() const noexcept { return valor_credito_presumido_; }
  void set_valor_credito_presumido(core::v6::decimal value) { valor_credito_presumido_ = std::move(value); }

  friend bool operator==(const grupo_credito_presumido& a, const grupo_credito_presumido& b);

 private:
  std::string codigo_beneficio_fiscal_{};
  core::v6::decimal percentual_credito_presumido_{};
  core::v6::decimal valor_credito_presumido_{};
};

// Reason why a medicine is exempt from ANVISA registration.
class medicamento_isento {
 public:
  const std::string& get_motivo() const noexcept { return motivo_; }
  void set_motivo(std::string value) { motivo_ = std::move(value); }

  friend bool operator==(const medicamento_isento& a, const medicamento_isento& b);

 private:
  std::string motivo_{};
};

using codigo_anvisa = core::v6::variant<std::string, medicamento_isento>;

// Medicine: the ANVISA code (0) or the reason for its exemption (1), and the maximum consumer price.
class medicamento {
 public:
  const codigo_anvisa& get_codigo_anvisa() const noexcept { return codigo_anvisa_; }
  void set_codigo_anvisa(codigo_anvisa value) { codigo_anvisa_ = std::move(value); }
  const core::v6::decimal& get_preco_maximo_consumidor() const noexcept { return preco_maximo_consumidor_; }
  void set_preco_maximo_consumidor(core::v6::decimal value) { preco_maximo_consumidor_ = std::move(value); }

  friend bool operator==(const medicamento& a, const medicamento& b);

 private:
  codigo_anvisa codigo_anvisa_{};
  core::v6::decimal preco_maximo_consumidor_{};
};

// Weapon.
class arma {
 public:
  enum class tipo : std::uint8_t {
    uso_permitido,  // 0
    uso_restrito,   // 1
  };

  tipo get_tipo() const noexcept { return tipo_; }
  void set_tipo(tipo value) noexcept { tipo_ = value; }
  const std::string& get_numero_serie_arma() const noexcept { return numero_serie_arma_; }
  void set_numero_serie_arma(std::string value) { numero_serie_arma_ = std::move(value); }
  const std::string& get_numero_serie_cano() const noexcept { return numero_serie_cano_; }
  void set_numero_serie_cano(std::string value) { numero_serie_cano_ = std::move(value); }
  const std::string& get_descricao() const noexcept { return descricao_; }
  void set_descricao(std::string value) { descricao_ = std::move(value); }

  friend bool operator==(const arma& a, const arma& b);

 private:
  tipo tipo_{};
  std::string numero_serie_arma_{};
  std::string numero_serie_cano_{};
  std::string descricao_{};
};

template <>
struct codigos_nfe<arma::tipo> {
  using tipo = arma::tipo;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::uso_permitido, "0"},
      {tipo::uso_restrito, "1"},
  };
};

}  // namespace velk::erp::v10::fiscal
