#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/core/variant.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/cpf.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// The carrier's document: a person (0) or a company (1).
using documento_transportador = core::v6::variant<cpf, cnpj>;

// Carrier of the goods.
class transportador {
 public:
  const core::v6::optional<documento_transportador>& get_documento() const noexcept { return documento_; }
  void set_documento(core::v6::optional<documento_transportador> value) { documento_ = std::move(value); }
  const core::v6::optional<std::string>& get_razao_social() const noexcept { return razao_social_; }
  void set_razao_social(core::v6::optional<std::string> value) { razao_social_ = std::move(value); }
  const core::v6::optional<std::string>& get_ie() const noexcept { return ie_; }
  void set_ie(core::v6::optional<std::string> value) { ie_ = std::move(value); }
  const core::v6::optional<std::string>& get_endereco() const noexcept { return endereco_; }
  void set_endereco(core::v6::optional<std::string> value) { endereco_ = std::move(value); }
  const core::v6::optional<std::string>& get_municipio() const noexcept { return municipio_; }
  void set_municipio(core::v6::optional<std::string> value) { municipio_ = std::move(value); }
  const core::v6::optional<std::string>& get_uf() const noexcept { return uf_; }
  void set_uf(core::v6::optional<std::string> value) { uf_ = std::move(value); }

  friend bool operator==(const transportador& a, const transportador& b);

 private:
  core::v6::optional<documento_transportador> documento_{};
  core::v6::optional<std::string> razao_social_{};
  core::v6::optional<std::string> ie_{};
  core::v6::optional<std::string> endereco_{};
  core::v6::optional<std::string> municipio_{};
  core::v6::optional<std::string> uf_{};
};

// Vehicle of the transport.
class veiculo_transporte {
 public:
  const std::string& get_placa() const noexcept { return placa_; }
  void set_placa(std::string value) { placa_ = std::move(value); }
  const std::string& get_uf() const noexcept { return uf_; }
  void set_uf(std::string value) { uf_ = std::move(value); }
  const core::v6::optional<std::string>& get_rntc() const noexcept { return rntc_; }
  void set_rntc(core::v6::optional<std::string> value) { rntc_ = std::move(value); }

  friend bool operator==(const veiculo_transporte& a, const veiculo_transporte& b);

 private:
  std::string placa_{};
  std::string uf_{};
  core::v6::optional<std::string> rntc_{};
};

// Transported volumes.
class volume {
 public:
  std::uint32_t get_quantidade() const noexcept { return quantidade_; }
  void set_quantidade(std::uint32_t value) noexcept { quantidade_ = value; }
  const core::v6::optional<std::string>& get_especie() const noexcept { return especie_; }
  void set_especie(core::v6::optional<std::string> value) { especie_ = std::move(value); }
  const core::v6::optional<std::string>& get_marca() const noexcept { return marca_; }
  void set_marca(core::v6::optional<std::string> value) { marca_ = std::move(value); }
  const core::v6::optional<std::string>& get_numeracao() const noexcept { return numeracao_; }
  void set_numeracao(core::v6::optional<std::string> value) { numeracao_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_peso_liquido() const noexcept { return peso_liquido_; }
  void set_peso_liquido(core::v6::optional<core::v6::decimal> value) { peso_liquido_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_peso_bruto() const noexcept { return peso_bruto_; }
  void set_peso_bruto(core::v6::optional<core::v6::decimal> value) { peso_bruto_ = std::move(value); }

  friend bool operator==(const volume& a, const volume& b);

 private:
  std::uint32_t quantidade_{};
  core::v6::optional<std::string> especie_{};
  core::v6::optional<std::string> marca_{};
  core::v6::optional<std::string> numeracao_{};
  core::v6::optional<core::v6::decimal> peso_liquido_{};
  core::v6::optional<core::v6::decimal> peso_bruto_{};
};

// Transport group of a document.
class informacoes_transporte {
 public:
  enum class modalidade_frete : std::uint8_t {
    contratacao_remetente,     // 0
    contratacao_destinatario,  // 1
    terceiros,                 // 2
    proprio_remetente,         // 3
    proprio_destinatario,      // 4
    sem_frete,                 // 9
  };

  modalidade_frete get_modalidade_frete() const noexcept { return modalidade_frete_; }
  void set_modalidade_frete(modalidade_frete value) noexcept { modalidade_frete_ = value; }
  const core::v6::optional<transportador>& get_transportador() const noexcept { return transportador_; }
  void set_transportador(core::v6::optional<transportador> value) { transportador_ = std::move(value); }
  const core::v6::optional<veiculo_transporte>& get_veiculo() const noexcept { return veiculo_; }
  void set_veiculo(core::v6::optional<veiculo_transporte> value) { veiculo_ = std::move(value); }
  const std::vector<volume>& get_volumes() const noexcept { return volumes_; }
  void set_volumes(std::vector<volume> value) { volumes_ = std::move(value); }

  friend bool operator==(const informacoes_transporte& a, const informacoes_transporte& b);

 private:
  modalidade_frete modalidade_frete_{};
  core::v6::optional<transportador> transportador_{};
  core::v6::optional<veiculo_transporte> veiculo_{};
  std::vector<volume> volumes_{};
};

template <>
struct codigos_nfe<informacoes_transporte::modalidade_frete> {
  using tipo = informacoes_transporte::modalidade_frete;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::contratacao_remetente, "0"}, {tipo::contratacao_destinatario, "1"}, {tipo::terceiros, "2"},
      {tipo::proprio_remetente, "3"},     {tipo::proprio_destinatario, "4"},     {tipo::sem_frete, "9"},
  };
};

}  // namespace velk::erp::v10::fiscal
