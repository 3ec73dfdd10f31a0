#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/fiscal/endereco.h"

namespace velk::erp::v10::fiscal {

// Delivery place of the goods.
class local_entrega {
 public:
  const core::v6::optional<cnpj>& get_cnpj() const noexcept { return cnpj_; }
  void set_cnpj(core::v6::optional<cnpj> value) { cnpj_ = std::move(value); }
  const core::v6::optional<std::string>& get_cpf() const noexcept { return cpf_; }
  void set_cpf(core::v6::optional<std::string> value) { cpf_ = std::move(value); }
  const endereco& get_endereco() const noexcept { return endereco_; }
  void set_endereco(endereco value) { endereco_ = std::move(value); }

  friend bool operator==(const local_entrega& a, const local_entrega& b);

 private:
  core::v6::optional<cnpj> cnpj_{};
  core::v6::optional<std::string> cpf_{};
  endereco endereco_{};
};

// Party allowed to download the document XML (autXML).
class autorizacao_acesso_xml {
 public:
  const core::v6::optional<cnpj>& get_cnpj() const noexcept { return cnpj_; }
  void set_cnpj(core::v6::optional<cnpj> value) { cnpj_ = std::move(value); }
  const core::v6::optional<std::string>& get_cpf() const noexcept { return cpf_; }
  void set_cpf(core::v6::optional<std::string> value) { cpf_ = std::move(value); }

  friend bool operator==(const autorizacao_acesso_xml& a, const autorizacao_acesso_xml& b);

 private:
  core::v6::optional<cnpj> cnpj_{};
  core::v6::optional<std::string> cpf_{};
};

// Responsible technician's security code (CSRT).
class informacoes_codigo_seguranca {
 public:
  std::uint16_t get_identificador_csrt() const noexcept { return identificador_csrt_; }
  void set_identificador_csrt(std::uint16_t value) noexcept { identificador_csrt_ = value; }
  const std::string& get_hash_csrt() const noexcept { return hash_csrt_; }
  void set_hash_csrt(std::string value) { hash_csrt_ = std::move(value); }

  friend bool operator==(const informacoes_codigo_seguranca& a, const informacoes_codigo_seguranca& b);

 private:
  std::uint16_t identificador_csrt_{};
  std::string hash_csrt_{};
};

// Company responsible for the issuing software (infRespTec).
class informacoes_responsavel_tecnico {
 public:
  const cnpj& get_cnpj() const noexcept { return cnpj_; }
  void set_cnpj(cnpj value) { cnpj_ = std::move(value); }
  const std::string& get_nome_pessoa_contatada() const noexcept { return nome_pessoa_contatada_; }
  void set_nome_pessoa_contatada(std::string value) { nome_pessoa_contatada_ = std::move(value); }
  const std::string& get_email() const noexcept { return email_; }
  void set_email(std::string value) { email_ = std::move(value); }
  const std::string& get_telefone() const noexcept { return telefone_; }
  void set_telefone(std::string value) { telefone_ = std::move(value); }
  const core::v6::optional<informacoes_codigo_seguranca>& get_informacoes_codigo_seguranca() const noexcept {
    return informacoes_codigo_seguranca_;
  }
  void set_informacoes_codigo_seguranca(core::v6::optional<informacoes_codigo_seguranca> value) {
    informacoes_codigo_seguranca_ = std::move(value);
  }

  friend bool operator==(const informacoes_responsavel_tecnico& a, const informacoes_responsavel_tecnico& b);

 private:
  cnpj cnpj_{};
  std::string nome_pessoa_contatada_{};
  std::string email_{};
  std::string telefone_{};
  core::v6::optional<informacoes_codigo_seguranca> informacoes_codigo_seguranca_{};
};

// Intermediary of the sale, a marketplace (infIntermed).
class informacoes_intermediador {
 public:
  const cnpj& get_cnpj() const noexcept { return cnpj_; }
  void set_cnpj(cnpj value) { cnpj_ = std::move(value); }
  const std::string& get_identificador_cadastrado() const noexcept { return identificador_cadastrado_; }
  void set_identificador_cadastrado(std::string value) { identificador_cadastrado_ = std::move(value); }

  friend bool operator==(const informacoes_intermediador& a, const informacoes_intermediador& b);

 private:
  cnpj cnpj_{};
  std::string identificador_cadastrado_{};
};

}  // namespace velk::erp::v10::fiscal
