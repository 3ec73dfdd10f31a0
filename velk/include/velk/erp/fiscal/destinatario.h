#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/fiscal/codigo_nfe.h"
#include "velk/erp/fiscal/endereco.h"

namespace velk::erp::v10::fiscal {

// Recipient of a document.
class destinatario {
 public:
  enum class indicador_de_ie : std::uint8_t {
    contribuinte_icms,    // 1
    contribuinte_isento,  // 2
    nao_contribuinte,     // 9
  };

  const core::v6::optional<cnpj>& get_cnpj() const noexcept { return cnpj_; }
  void set_cnpj(core::v6::optional<cnpj> value) { cnpj_ = std::move(value); }
  const core::v6::optional<std::string>& get_cpf() const noexcept { return cpf_; }
  void set_cpf(core::v6::optional<std::string> value) { cpf_ = std::move(value); }
  const core::v6::optional<std::string>& get_razao_social() const noexcept { return razao_social_; }
  void set_razao_social(core::v6::optional<std::string> value) { razao_social_ = std::move(value); }
  const core::v6::optional<endereco>& get_endereco() const noexcept { return endereco_; }
  void set_endereco(core::v6::optional<endereco> value) { endereco_ = std::move(value); }
  const core::v6::optional<std::string>& get_telefone() const noexcept { return telefone_; }
  void set_telefone(core::v6::optional<std::string> value) { telefone_ = std::move(value); }
  const core::v6::optional<std::string>& get_email() const noexcept { return email_; }
  void set_email(core::v6::optional<std::string> value) { email_ = std::move(value); }
  const core::v6::optional<std::string>& get_ie() const noexcept { return ie_; }
  void set_ie(core::v6::optional<std::string> value) { ie_ = std::move(value); }
  indicador_de_ie get_indicador_de_ie() const noexcept { return indicador_de_ie_; }
  void set_indicador_de_ie(indicador_de_ie value) noexcept { indicador_de_ie_ = value; }
  const core::v6::optional<std::string>& get_indicador_estrangeiro() const noexcept { return indicador_estrangeiro_; }
  void set_indicador_estrangeiro(core::v6::optional<std::string> value) { indicador_estrangeiro_ = std::move(value); }
  const core::v6::optional<std::string>& get_inscricao_suframa() const noexcept { return inscricao_suframa_; }
  void set_inscricao_suframa(core::v6::optional<std::string> value) { inscricao_suframa_ = std::move(value); }

  friend bool operator==(const destinatario& a, const destinatario& b);

 private:
  core::v6::optional<cnpj> cnpj_{};
  core::v6::optional<std::string> cpf_{};
  core::v6::optional<std::string> razao_social_{};
  core::v6::optional<endereco> endereco_{};
  core::v6::optional<std::string> telefone_{};
  core::v6::optional<std::string> email_{};
  core::v6::optional<std::string> ie_{};
  indicador_de_ie indicador_de_ie_{};
  core::v6::optional<std::string> indicador_estrangeiro_{};
  core::v6::optional<std::string> inscricao_suframa_{};
};

template <>
struct codigos_nfe<destinatario::indicador_de_ie> {
  using tipo = destinatario::indicador_de_ie;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::contribuinte_icms, "1"},
      {tipo::contribuinte_isento, "2"},
      {tipo::nao_contribuinte, "9"},
  };
};

}  // namespace velk::erp::v10::fiscal
