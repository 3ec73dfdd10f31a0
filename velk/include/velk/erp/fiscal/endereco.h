#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "velk/core/optional.h"

namespace velk::erp::v10::fiscal {

// Address of a party.
class endereco {
 public:
  const core::v6::optional<std::uint32_t>& get_cep() const noexcept { return cep_; }
  void set_cep(core::v6::optional<std::uint32_t> value) { cep_ = std::move(value); }
  const std::string& get_logradouro() const noexcept { return logradouro_; }
  void set_logradouro(std::string value) { logradouro_ = std::move(value); }
  const std::string& get_numero_endereco() const noexcept { return numero_endereco_; }
  void set_numero_endereco(std::string value) { numero_endereco_ = std::move(value); }
  const core::v6::optional<std::string>& get_complemento() const noexcept { return complemento_; }
  void set_complemento(core::v6::optional<std::string> value) { complemento_ = std::move(value); }
  const std::string& get_bairro() const noexcept { return bairro_; }
  void set_bairro(std::string value) { bairro_ = std::move(value); }
  const core::v6::optional<std::string>& get_pais() const noexcept { return pais_; }
  void set_pais(core::v6::optional<std::string> value) { pais_ = std::move(value); }
  std::uint32_t get_ibge_municipio() const noexcept { return ibge_municipio_; }
  void set_ibge_municipio(std::uint32_t value) noexcept { ibge_municipio_ = value; }
  const std::string& get_uf() const noexcept { return uf_; }
  void set_uf(std::string value) { uf_ = std::move(value); }
  const std::string& get_nome_municipio() const noexcept { return nome_municipio_; }
  void set_nome_municipio(std::string value) { nome_municipio_ = std::move(value); }
  const core::v6::optional<std::uint16_t>& get_ibge_pais() const noexcept { return ibge_pais_; }
  void set_ibge_pais(core::v6::optional<std::uint16_t> value) { ibge_pais_ = std::move(value); }

  friend bool operator==(const endereco& a, const endereco& b);

 private:
  core::v6::optional<std::uint32_t> cep_{};
  std::string logradouro_{};
  std::string numero_endereco_{};
  core::v6::optional<std::string> complemento_{};
  std::string bairro_{};
  core::v6::optional<std::string> pais_{};
  std::uint32_t ibge_municipio_{};
  std::string uf_{};
  std::string nome_municipio_{};
  core::v6::optional<std::uint16_t> ibge_pais_{};
};

}  // namespace velk::erp::v10::fiscal
