#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// Referenced NF-e, by its access key.
class nfe_referenciada {
 public:
  const std::string& get_chave_nfe() const noexcept { return chave_nfe_; }
  void set_chave_nfe(std::string value) { chave_nfe_ = std::move(value); }

  friend bool operator==(const nfe_referenciada& a, const nfe_referenciada& b);

 private:
  std::string chave_nfe_{};
};

// Referenced paper invoice, model 1 or 1A.
class nf_referenciada {
 public:
  std::uint8_t get_uf_emitente() const noexcept { return uf_emitente_; }
  void set_uf_emitente(std::uint8_t value) noexcept { uf_emitente_ = value; }
  std::uint16_t get_ano_mes_emissao() const noexcept { return ano_mes_emissao_; }
  void set_ano_mes_emissao(std::uint16_t value) noexcept { ano_mes_emissao_ = value; }
  const cnpj& get_cnpj() const noexcept { return cnpj_; }
  void set_cnpj(cnpj value) { cnpj_ = std::move(value); }
  std::uint16_t get_modelo() const noexcept { return modelo_; }
  void set_modelo(std::uint16_t value) noexcept { modelo_ = value; }
  const std::string& get_serie() const noexcept { return serie_; }
  void set_serie(std::string value) { serie_ = std::move(value); }
  std::uint32_t get_numero() const noexcept { return numero_; }
  void set_numero(std::uint32_t value) noexcept { numero_ = value; }

  friend bool operator==(const nf_referenciada& a, const nf_referenciada& b);

 private:
  std::uint8_t uf_emitente_{};
  std::uint16_t ano_mes_emissao_{};
  cnpj cnpj_{};
  std::uint16_t modelo_{};
  std::string serie_{};
  std::uint32_t numero_{};
};

// Referenced rural producer's invoice.
class nfp_referenciada {
 public:
  enum class modelo : std::uint8_t {
    nf_avulsa,    // 01
    nf_produtor,  // 04
  };

  std::uint8_t get_uf_emitente() const noexcept { return uf_emitente_; }
  void set_uf_emitente(std::uint8_t value) noexcept { uf_emitente_ = value; }
  std::uint16_t get_ano_mes_emissao() const noexcept { return ano_mes_emissao_; }
  void set_ano_mes_emissao(std::uint16_t value) noexcept { ano_mes_emissao_ = value; }
  const core::v6::optional<cnpj>& get_cnpj() const noexcept { return cnpj_; }
  void set_cnpj(core::v6::optional<cnpj> value) { cnpj_ = std::move(value); }
  const core::v6::optional<std::string>& get_cpf() const noexcept { return cpf_; }
  void set_cpf(core::v6::optional<std::string> value) { cpf_ = std::move(value); }
  const std::string& get_ie() const noexcept { return ie_; }
  void set_ie(std::string value) { ie_ = std::move(value); }
  modelo get_modelo() const noexcept { return modelo_; }
  void set_modelo(modelo value) noexcept { modelo_ = value; }
  const std::string& get_serie() const noexcept { return serie_; }
  void set_serie(std::string value) { serie_ = std::move(value); }
  std::uint32_t get_numero() const noexcept { return numero_; }
  void set_numero(std::uint32_t value) noexcept { numero_ = value; }

  friend bool operator==(const nfp_referenciada& a, const nfp_referenciada& b);

 private:
  std::uint8_t uf_emitente_{};
  std::uint16_t ano_mes_emissao_{};
  core::v6::optional<cnpj> cnpj_{};
  core::v6::optional<std::string> cpf_{};
  std::string ie_{};
  modelo modelo_{};
  std::string serie_{};
  std::uint32_t numero_{};
};

template <>
struct codigos_nfe<nfp_referenciada::modelo> {
  using tipo = nfp_referenciada::modelo;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::nf_avulsa, "01"},
      {tipo::nf_produtor, "04"},
  };
};

// Referenced fiscal coupon.
class cupom_referenciado {
 public:
  enum class modelo : std::uint8_t {
    maquina_registradora,  // 2B
    pdv,                   // 2C
    ecf,                   // 2D
  };

  modelo get_modelo() const noexcept { return modelo_; }
  void set_modelo(modelo value) noexcept { modelo_ = value; }
  std::uint16_t get_ecf() const noexcept { return ecf_; }
  void set_ecf(std::uint16_t value) noexcept { ecf_ = value; }
  std::uint32_t get_coo() const noexcept { return coo_; }
  void set_coo(std::uint32_t value) noexcept { coo_ = value; }

  friend bool operator==(const cupom_referenciado& a, const cupom_referenciado& b);

 private:
  modelo modelo_{};
  std::uint16_t ecf_{};
  std::uint32_t coo_{};
};

template <>
struct codigos_nfe<cupom_referenciado::modelo> {
  using tipo = cupom_referenciado::modelo;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::maquina_registradora, "2B"},
      {tipo::pdv, "2C"},
      {tipo::ecf, "2D"},
  };
};

}  // namespace velk::erp::v10::fiscal
