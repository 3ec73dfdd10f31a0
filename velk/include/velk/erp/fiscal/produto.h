#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/fiscal/codigo_nfe.h"
#include "velk/erp/fiscal/combustiveis.h"
#include "velk/erp/fiscal/declaracao_importacao.h"
#include "velk/erp/fiscal/ibs_cbs.h"
#include "velk/erp/fiscal/icms_uf_destino.h"
#include "velk/erp/fiscal/imposto_importacao.h"
#include "velk/erp/fiscal/ipi.h"
#include "velk/erp/fiscal/itens_especificos.h"
#include "velk/erp/fiscal/pis_cofins.h"
#include "velk/erp/fiscal/tributacao.h"

namespace velk::erp::v10::fiscal {

// Item of a fiscal document (det/prod with its taxes).
class produto {
 public:
  enum class indicador_item_compoe_valor_total : std::uint8_t {
    nao_compoe,  // 0
    compoe,      // 1
  };

  const std::string& get_codigo_produto() const noexcept { return codigo_produto_; }
  void set_codigo_produto(std::string value) { codigo_produto_ = std::move(value); }
  const std::string& get_codigo_de_barras() const noexcept { return codigo_de_barras_; }
  void set_codigo_de_barras(std::string value) { codigo_de_barras_ = std::move(value); }
  const std::string& get_descricao() const noexcept { return descricao_; }
  void set_descricao(std::string value) { descricao_ = std::move(value); }
  std::uint32_t get_ncm() const noexcept { return ncm_; }
  void set_ncm(std::uint32_t value) noexcept { ncm_ = value; }
  std::uint16_t get_cfop() const noexcept { return cfop_; }
  void set_cfop(std::uint16_t value) noexcept { cfop_ = value; }
  const core::v6::optional<std::uint32_t>& get_cest() const noexcept { return cest_; }
  void set_cest(core::v6::optional<std::uint32_t> value) { cest_ = std::move(value); }
  const std::string& get_unidade_comercial() const noexcept { return unidade_comercial_; }
  void set_unidade_comercial(std::string value) { unidade_comercial_ = std::move(value); }
  const core::v6::decimal& get_quantidade_comercial() const noexcept { return quantidade_comercial_; }
  void set_quantidade_comercial(core::v6::decimal value) { quantidade_comercial_ = std::move(value); }
  const core::v6::decimal& get_valor_unitario_comercial() const noexcept { return valor_unitario_comercial_; }
  void set_valor_unitario_comercial(core::v6::decimal value) { valor_unitario_comercial_ = std::move(value); }
  const core::v6::decimal& get_valor_total_bruto() const noexcept { return valor_total_bruto_; }
  void set_valor_total_bruto(core::v6::decimal value) { valor_total_bruto_ = std::move(value); }
  const std::string& get_codigo_de_barras_tributavel() const noexcept { return codigo_de_barras_tributavel_; }
  void set_codigo_de_barras_tributavel(std::string value) { codigo_de_barras_tributavel_ = std::move(value); }
  const std::string& get_unidade_tributavel() const noexcept { return unidade_tributavel_; }
  void set_unidade_tributavel(std::string value) { unidade_tributavel_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_quantidade_tributavel() const noexcept {
    return quantidade_tributavel_;
  }
  void set_quantidade_tributavel(core::v6::optional<core::v6::decimal> value) {
    quantidade_tributavel_ = std::move(value);
  }
  const core::v6::decimal& get_valor_unitario_tributavel() const noexcept { return valor_unitario_tributavel_; }
  void set_valor_unitario_tributavel(core::v6::decimal value) { valor_unitario_tributavel_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_frete() const noexcept { return valor_frete_; }
  void set_valor_frete(core::v6::optional<core::v6::decimal> value) { valor_frete_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_desconto() const noexcept { return valor_desconto_; }
  void set_valor_desconto(core::v6::optional<core::v6::decimal> value) { valor_desconto_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_despesas_acessorias() const noexcept {
    return valor_despesas_acessorias_;
  }
  void set_valor_despesas_acessorias(core::v6::optional<core::v6::decimal> value) {
    valor_despesas_acessorias_ = std::move(value);
  }
  indicador_item_compoe_valor_total get_indicador_item_compoe_valor_total() const noexcept {
    return indicador_item_compoe_valor_total_;
  }
  void set_indicador_item_compoe_valor_total(indicador_item_compoe_valor_total value) noexcept {
    indicador_item_compoe_valor_total_ = value;
  }
  const core::v6::optional<std::string>& get_pedido_ordem_de_compra() const noexcept { return pedido_ordem_de_compra_; }
  void set_pedido_ordem_de_compra(core::v6::optional<std::string> value) { pedido_ordem_de_compra_ = std::move(value); }
  const core::v6::optional<std::uint32_t>& get_codigo_do_produto_ordem_de_compra() const noexcept {
    return codigo_do_produto_ordem_de_compra_;
  }
  void set_codigo_do_produto_ordem_de_compra(core::v6::optional<std::uint32_t> value) {
    codigo_do_produto_ordem_de_compra_ = std::move(value);
  }
  const core::v6::optional<core::v6::decimal>& get_valor_total_tributos() const noexcept {
    return valor_total_tributos_;
  }
  void set_valor_total_tributos(core::v6::optional<core::v6::decimal> value) {
    valor_total_tributos_ = std::move(value);
  }
  const core::v6::optional<std::string>& get_informacoes_adicionais() const noexcept { return informacoes_adicionais_; }
  void set_informacoes_adicionais(core::v6::optional<std::string> value) { informacoes_adicionais_ = std::move(value); }
  const std::vector<declaracao_importacao>& get_declaracao_importacao() const noexcept {
    return declaracao_importacao_;
  }
  void set_declaracao_importacao(std::vector<declaracao_importacao> value) {
    declaracao_importacao_ = std::move(value);
  }
  const core::v6::optional<tributacao>& get_tributacao() const noexcept { return tributacao_; }
  void set_tributacao(core::v6::optional<tributacao> value) { tributacao_ = std::move(value); }
  const core::v6::optional<tributacao_ipi>& get_tributacao_ipi() const noexcept { return tributacao_ipi_; }
  void set_tributacao_ipi(core::v6::optional<tributacao_ipi> value) { tributacao_ipi_ = std::move(value); }
  const core::v6::optional<tributacao_imposto_importacao>& get_tributacao_importacao() const noexcept {
    return tributacao_importacao_;
  }
  void set_tributacao_importacao(core::v6::optional<tributacao_imposto_importacao> value) {
    tributacao_importacao_ = std::move(value);
  }
  const core::v6::optional<tributacao_pis_cofins>& get_tributacao_pis_cofins() const noexcept {
    return tributacao_pis_cofins_;
  }
  void set_tributacao_pis_cofins(core::v6::optional<tributacao_pis_cofins> value) {
    tributacao_pis_cofins_ = std::move(value);
  }
  const core::v6::optional<tributacao_icms_uf_destino>& get_tributacao_icms_uf_destino() const noexcept {
    return tributacao_icms_uf_destino_;
  }
  void set_tributacao_icms_uf_destino(core::v6::optional<tributacao_icms_uf_destino> value) {
    tributacao_icms_uf_destino_ = std::move(value);
  }
  const core::v6::optional<combustiveis>& get_combustiveis() const noexcept { return combustiveis_; }
  void set_combustiveis(core::v6::optional<combustiveis> value) { combustiveis_ = std::move(value); }
  const std::vector<grupo_exportacao>& get_grupo_exportacao() const noexcept { return grupo_exportacao_; }
  void set_grupo_exportacao(std::vector<grupo_exportacao> value) { grupo_exportacao_ = std::move(value); }
  const core::v6::optional<std::string>& get_indicador_escala_relevante() const noexcept {
    return indicador_escala_relevante_;
  }
  void set_indicador_escala_relevante(core::v6::optional<std::string> value) {
    indicador_escala_relevante_ = std::move(value);
  }
  const core::v6::optional<cnpj>& get_cnpj_fabricante() const noexcept { return cnpj_fabricante_; }
  void set_cnpj_fabricante(core::v6::optional<cnpj> value) { cnpj_fabricante_ = std::move(value); }
  const core::v6::optional<std::string>& get_codigo_beneficio_fiscal_uf() const noexcept {
    return codigo_beneficio_fiscal_uf_;
  }
  void set_codigo_beneficio_fiscal_uf(core::v6::optional<std::string> value) {
    codigo_beneficio_fiscal_uf_ = std::move(value);
  }
  const core::v6::optional<std::uint16_t>& get_extipi() const noexcept { return extipi_; }
  void set_extipi(core::v6::optional<std::uint16_t> value) { extipi_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_seguro() const noexcept { return valor_seguro_; }
  void set_valor_seguro(core::v6::optional<core::v6::decimal> value) { valor_seguro_ = std::move(value); }
  const std::vector<informacoes_rastreabilidade>& get_lista_informacoes_rastreabilidade() const noexcept {
    return lista_informacoes_rastreabilidade_;
  }
  void set_lista_informacoes_rastreabilidade(std::vector<informacoes_rastreabilidade> value) {
    lista_informacoes_rastreabilidade_ = std::move(value);
  }
  const core::v6::optional<tributos_devolvidos>& get_tributos_devolvidos() const noexcept {
    return tributos_devolvidos_;
  }
  void set_tributos_devolvidos(core::v6::optional<tributos_devolvidos> value) {
    tributos_devolvidos_ = std::move(value);
  }
  const core::v6::optional<std::vector<medicamento>>& get_medicamentos() const noexcept { return medicamentos_; }
  void set_medicamentos(core::v6::optional<std::vector<medicamento>> value) { medicamentos_ = std::move(value); }
  const core::v6::optional<std::vector<arma>>& get_armas() const noexcept { return armas_; }
  void set_armas(core::v6::optional<std::vector<arma>> value) { armas_ = std::move(value); }
  const std::vector<grupo_credito_presumido>& get_grupo_credito_presumido() const noexcept {
    return grupo_credito_presumido_;
  }
  void set_grupo_credito_presumido(std::vector<grupo_credito_presumido> value) {
    grupo_credito_presumido_ = std::move(value);
  }
  const core::v6::optional<ibs_cbs>& get_ibs_cbs() const noexcept { return ibs_cbs_; }
  void set_ibs_cbs(core::v6::optional<ibs_cbs> value) { ibs_cbs_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_total_item() const noexcept { return total_item_; }
  void set_total_item(core::v6::optional<core::v6::decimal> value) { total_item_ = std::move(value); }

  friend bool operator==(const produto& a, const produto& b);

 private:
  std::string codigo_produto_{};
  std::string codigo_de_barras_{};
  std::string descricao_{};
  std::uint32_t ncm_{};
  std::uint16_t cfop_{};
  core::v6::optional<std::uint32_t> cest_{};
  std::string unidade_comercial_{};
  core::v6::decimal quantidade_comercial_{};
  core::v6::decimal valor_unitario_comercial_{};
  core::v6::decimal valor_total_bruto_{};
  std::string codigo_de_barras_tributavel_{};
  std::string unidade_tributavel_{};
  core::v6::optional<core::v6::decimal> quantidade_tributavel_{};
  core::v6::decimal valor_unitario_tributavel_{};
  core::v6::optional<core::v6::decimal> valor_frete_{};
  core::v6::optional<core::v6::decimal> valor_desconto_{};
  core::v6::optional<core::v6::decimal> valor_despesas_acessorias_{};
  indicador_item_compoe_valor_total indicador_item_compoe_valor_total_{};
  core::v6::optional<std::string> pedido_ordem_de_compra_{};
  core::v6::optional<std::uint32_t> codigo_do_produto_ordem_de_compra_{};
  core::v6::optional<core::v6::decimal> valor_total_tributos_{};
  core::v6::optional<std::string> informacoes_adicionais_{};
  std::vector<declaracao_importacao> declaracao_importacao_{};
  core::v6::optional<tributacao> tributacao_{};
  core::v6::optional<tributacao_ipi> tributacao_ipi_{};
  core::v6::optional<tributacao_imposto_importacao> tributacao_importacao_{};
  core::v6::optional<tributacao_pis_cofins> tributacao_pis_cofins_{};
  core::v6::optional<tributacao_icms_uf_destino> tributacao_icms_uf_destino_{};
  core::v6::optional<combustiveis> combustiveis_{};
  std::vector<grupo_exportacao> grupo_exportacao_{};
  core::v6::optional<std::string> indicador_escala_relevante_{};
  core::v6::optional<cnpj> cnpj_fabricante_{};
  core::v6::optional<std::string> codigo_beneficio_fiscal_uf_{};
  core::v6::optional<std::uint16_t> extipi_{};
  core::v6::optional<core::v6::decimal> valor_seguro_{};
  std::vector<informacoes_rastreabilidade> lista_informacoes_rastreabilidade_{};
  core::v6::optional<tributos_devolvidos> tributos_devolvidos_{};
  core::v6::optional<std::vector<medicamento>> medicamentos_{};
  core::v6::optional<std::vector<arma>> armas_{};
  std::vector<grupo_credito_presumido> grupo_credito_presumido_{};
  core::v6::optional<ibs_cbs> ibs_cbs_{};
  core::v6::optional<core::v6::decimal> total_item_{};
};

template <>
struct codigos_nfe<produto::indicador_item_compoe_valor_total> {
  using tipo = produto::indicador_item_compoe_valor_total;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::nao_compoe, "0"},
      {tipo::compoe, "1"},
  };
};

}  // namespace velk::erp::v10::fiscal
