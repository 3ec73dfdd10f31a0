#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/fiscal/codigo_nfe.h"
#include "velk/erp/fiscal/endereco.h"

namespace velk::erp::v10::fiscal {

// Issuer of a document.
class emitente {
 public:
  enum class regime_fiscal : std::uint8_t {
    simples_nacional,                    // 1
    simples_nacional_excesso_sublimite,  // 2
    regime_normal,                       // 3
    simples_nacional_mei,                // 4
  };

  const core::v6::optional<cnpj>& get_cnpj() const noexcept { return cnpj_; }
  void set_cnpj(core::v6::optional<cnpj> value) { cnpj_ = std::move(value); }
  const std::string& get_razao_social() const noexcept { return razao_social_; }
  void set_razao_social(std::string value) { razao_social_ = std::move(value); }
  const core::v6::optional<std::string>& get_nome_fantasia() const noexcept { return nome_fantasia_; }
  void set_nome_fantasia(core::v6::optional<std::string> value) { nome_fantasia_ = std::move(value); }
  const endereco& get_endereco() const noexcept { return endereco_; }
  void set_endereco(endereco value) { endereco_ = std::move(value); }
  const core::v6::optional<std::string>& get_telefone() const noexcept { return telefone_; }
  void set_telefone(core::v6::optional<std::string> value) { telefone_ = std::move(value); }
  const std::string& get_ie() const noexcept { return ie_; }
  void set_ie(std::string value) { ie_ = std::move(value); }
  const core::v6::optional<std::string>& get_iest() const noexcept { return iest_; }
  void set_iest(core::v6::optional<std::string> value) { iest_ = std::move(value); }
  regime_fiscal get_regime_fiscal() const noexcept { return regime_fiscal_; }
  void set_regime_fiscal(regime_fiscal value) noexcept { regime_fiscal_ = value; }
  const core::v6::optional<std::string>& get_inscricao_municipal() const noexcept { return inscricao_municipal_; }
  void set_inscricao_municipal(core::v6::optional<std::string> value) { inscricao_municipal_ = std::move(value); }
  const core::v6::optional<std::uint32_t>& get_cnae() const noexcept { return cnae_; }
  void set_cnae(core::v6::optional<std::uint32_t> value) { cnae_ = std::move(value); }

  friend bool operator==(const emitente& a, const emitente& b);

 private:
  core::v6::optional<cnpj> cnpj_{};
  std::string razao_social_{};
  core::v6::optional<std::string> nome_fantasia_{};
  endereco endereco_{};
  core::v6::optional<std::string> telefone_{};
  std::string ie_{};
  core::v6::optional<std::string> iest_{};
  regime_fiscal regime_fiscal_{};
  core::v6::optional<std::string> inscricao_municipal_{};
  core::v6::optional<std::uint32_t> cnae_{};
};

template <>
struct codigos_nfe<emitente::regime_fiscal> {
  using tipo = emitente::regime_fiscal;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::simples_nacional, "1"},
      {tipo::simples_nacional_excesso_sublimite, "2"},
      {tipo::regime_normal, "3"},
      {tipo::simples_nacional_mei, "4"},
  };
};

}  // namespace velk::erp::v10::fiscal
