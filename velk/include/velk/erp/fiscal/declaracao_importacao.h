#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/date.h"
#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/variant.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/cpf.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// Addition of an import declaration.
class adicao {
 public:
  std::uint16_t get_numero_adicao() const noexcept { return numero_adicao_; }
  void set_numero_adicao(std::uint16_t value) noexcept { numero_adicao_ = value; }
  std::uint16_t get_numero_sequencial_da_adicao() const noexcept { return numero_sequencial_da_adicao_; }
  void set_numero_sequencial_da_adicao(std::uint16_t value) noexcept { numero_sequencial_da_adicao_ = value; }
  const std::string& get_codigo_fabricante_estrangeiro() const noexcept { return codigo_fabricante_estrangeiro_; }
  void set_codigo_fabricante_estrangeiro(std::string value) { codigo_fabricante_estrangeiro_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_desconto() const noexcept { return valor_desconto_; }
  void set_valor_desconto(core::v6::optional<core::v6::decimal> value) { valor_desconto_ = std::move(value); }
  const core::v6::optional<std::string>& get_ato_concessorio_drawback() const noexcept {
    return ato_concessorio_drawback_;
  }
  void set_ato_concessorio_drawback(core::v6::optional<std::string> value) {
    ato_concessorio_drawback_ = std::move(value);
  }

  friend bool operator==(const adicao& a, const adicao& b);

 private:
  std::uint16_t numero_adicao_{};
  std::uint16_t numero_sequencial_da_adicao_{};
  std::string codigo_fabricante_estrangeiro_{};
  core::v6::optional<core::v6::decimal> valor_desconto_{};
  core::v6::optional<std::string> ato_concessorio_drawback_{};
};

// The importer: a company (0) or a person (1).
using documento_importador = core::v6::variant<cnpj, cpf>;

// Import declaration of an item (DI).
class declaracao_importacao {
 public:
  enum class via_transporte : std::uint8_t {
    maritima,                  // 1
    fluvial,                   // 2
    lacustre,                  // 3
    aerea,                     // 4
    postal,                    // 5
    ferroviaria,               // 6
    rodoviaria,                // 7
    conduto_rede_transmissao,  // 8
    meios_proprios,            // 9
    entrada_saida_ficta,       // 10
    courier,                   // 11
    em_maos,                   // 12
    por_reboque,               // 13
  };

  enum class forma_intermedio_importacao : std::uint8_t {
    conta_propria,  // 1
    conta_e_ordem,  // 2
    encomenda,      // 3
  };

  const std::string& get_numero_documento_importacao() const noexcept { return numero_documento_importacao_; }
  void set_numero_documento_importacao(std::string value) { numero_documento_importacao_ = std::move(value); }
  const core::v6::date& get_data_registro() const noexcept { return data_registro_; }
  void set_data_registro(core::v6::date value) { data_registro_ = std::move(value); }
  const std::string& get_local_desembaraco() const noexcept { return local_desembaraco_; }
  void set_local_desembaraco(std::string value) { local_desembaraco_ = std::move(value); }
  const std::string& get_uf_desembaraco() const noexcept { return uf_desembaraco_; }
  void set_uf_desembaraco(std::string value) { uf_desembaraco_ = std::move(value); }
  const core::v6::date& get_data_desembaraco() const noexcept { return data_desembaraco_; }
  void set_data_desembaraco(core::v6::date value) { data_desembaraco_ = std::move(value); }
  via_transporte get_via_transporte() const noexcept { return via_transporte_; }
  void set_via_transporte(via_transporte value) noexcept { via_transporte_ = value; }
  const core::v6::optional<core::v6::decimal>& get_valor_afrmm() const noexcept { return valor_afrmm_; }
  void set_valor_afrmm(core::v6::optional<core::v6::decimal> value) { valor_afrmm_ = std::move(value); }
  forma_intermedio_importacao get_forma_intermedio_importacao() const noexcept { return forma_intermedio_importacao_; }
  void set_forma_intermedio_importacao(forma_intermedio_importacao value) noexcept {
    forma_intermedio_importacao_ = value;
  }
  const core::v6::optional<documento_importador>& get_documento_importador() const noexcept {
    return documento_importador_;
  }
  void set_documento_importador(core::v6::optional<documento_importador> value) {
    documento_importador_ = std::move(value);
  }
  const core::v6::optional<std::string>& get_uf_importador() const noexcept { return uf_importador_; }
  void set_uf_importador(core::v6::optional<std::string> value) { uf_importador_ = std::move(value); }
  const std::string& get_codigo_exportador() const noexcept { return codigo_exportador_; }
  void set_codigo_exportador(std::string value) { codigo_exportador_ = std::move(value); }
  const std::vector<adicao>& get_adicoes() const noexcept { return adicoes_; }
  void set_adicoes(std::vector<adicao> value) { adicoes_ = std::move(value); }

  friend bool operator==(const declaracao_importacao& a, const declaracao_importacao& b);

 private:
  std::string numero_documento_importacao_{};
  core::v6::date data_registro_{};
  std::string local_desembaraco_{};
  std::string uf_desembaraco_{};
  core::v6::date data_desembaraco_{};
  via_transporte via_transporte_{};
  core::v6::optional<core::v6::decimal> valor_afrmm_{};
  forma_intermedio_importacao forma_intermedio_importacao_{};
  core::v6::optional<documento_importador> documento_importador_{};
  core::v6::optional<std::string> uf_importador_{};
  std::string codigo_exportador_{};
  std::vector<adicao> adicoes_{};
};

template <>
struct codigos_nfe<declaracao_importacao::via_transporte> {
  using tipo = declaracao_importacao::via_transporte;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::maritima, "1"},       {tipo::fluvial, "2"},
      {tipo::lacustre, "3"},       {tipo::aerea, "4"},
      {tipo::postal, "5"},         {tipo::ferroviaria, "6"},
      {tipo::rodoviaria, "7"},     {tipo::conduto_rede_transmissao, "8"},
      {tipo::meios_proprios, "9"}, {tipo::entrada_saida_ficta, "10"},
      {tipo::courier, "11"},       {tipo::em_maos, "12"},
      {tipo::por_reboque, "13"},
  };
};

template <>
struct codigos_nfe<declaracao_importacao::forma_intermedio_importacao> {
  using tipo = declaracao_importacao::forma_intermedio_importacao;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::conta_propria, "1"},
      {tipo::conta_e_ordem, "2"},
      {tipo::encomenda, "3"},
  };
};

}  // namespace velk::erp::v10::fiscal
