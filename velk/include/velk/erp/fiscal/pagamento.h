#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "velk/core/decimal.h"
#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/fiscal/codigo_nfe.h"

namespace velk::erp::v10::fiscal {

// Card transaction of a payment (card).
class transacao_tef {
 public:
  enum class tipo_integracao : std::uint8_t {
    integrado,      // 1
    nao_integrado,  // 2
  };

  enum class bandeira : std::uint8_t {
    visa,              // 01
    mastercard,        // 02
    american_express,  // 03
    sorocred,          // 04
    diners_club,       // 05
    elo,               // 06
    hipercard,         // 07
    aura,              // 08
    cabal,             // 09
    alelo,             // 10
    banes_card,        // 11
    calcard,           // 12
    credz,             // 13
    discover,          // 14
    goodcard,          // 15
    greencard,         // 16
    hiper,             // 17
    jcb,               // 18
    mais,              // 19
    maxvan,            // 20
    policard,          // 21
    redecompras,       // 22
    sodexo,            // 23
    valecard,          // 24
    verocheque,        // 25
    vr,                // 26
    ticket,            // 27
    outros,            // 99
  };

  const core::v6::optional<tipo_integracao>& get_tipo_integracao() const noexcept { return tipo_integracao_; }
  void set_tipo_integracao(core::v6::optional<tipo_integracao> value) { tipo_integracao_ = std::move(value); }
  const core::v6::optional<cnpj>& get_cnpj() const noexcept { return cnpj_; }
  void set_cnpj(core::v6::optional<cnpj> value) { cnpj_ = std::move(value); }
  const core::v6::optional<bandeira>& get_bandeira() const noexcept { return bandeira_; }
  void set_bandeira(core::v6::optional<bandeira> value) { bandeira_ = std::move(value); }
  const core::v6::optional<std::string>& get_numero_autorizacao() const noexcept { return numero_autorizacao_; }
  void set_numero_autorizacao(core::v6::optional<std::string> value) { numero_autorizacao_ = std::move(value); }
  const core::v6::optional<cnpj>& get_cnpj_beneficiario() const noexcept { return cnpj_beneficiario_; }
  void set_cnpj_beneficiario(core::v6::optional<cnpj> value) { cnpj_beneficiario_ = std::move(value); }
  const core::v6::optional<std::string>& get_id_terminal_pagamento() const noexcept { return id_terminal_pagamento_; }
  void set_id_terminal_pagamento(core::v6::optional<std::string> value) { id_terminal_pagamento_ = std::move(value); }

  friend bool operator==(const transacao_tef& a, const transacao_tef& b);

 private:
  core::v6::optional<tipo_integracao> tipo_integracao_{};
  core::v6::optional<cnpj> cnpj_{};
  core::v6::optional<bandeira> bandeira_{};
  core::v6::optional<std::string> numero_autorizacao_{};
  core::v6::optional<cnpj> cnpj_beneficiario_{};
  core::v6::optional<std::string> id_terminal_pagamento_{};
};

template <>
struct codigos_nfe<transacao_tef::tipo_integracao> {
  using tipo = transacao_tef::tipo_integracao;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::integrado, "1"},
      {tipo::nao_integrado, "2"},
  };
};

template <>
struct codigos_nfe<transacao_tef::bandeira> {
  using tipo = transacao_tef::bandeira;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::visa, "01"},        {tipo::mastercard, "02"},  {tipo::american_express, "03"},
      {tipo::sorocred, "04"},    {tipo::diners_club, "05"}, {tipo::elo, "06"},
      {tipo::hipercard, "07"},   {tipo::aura, "08"},        {tipo::cabal, "09"},
      {tipo::alelo, "10"},       {tipo::banes_card, "11"},  {tipo::calcard, "12"},
      {tipo::credz, "13"},       {tipo::discover, "14"},    {tipo::goodcard, "15"},
      {tipo::greencard, "16"},   {tipo::hiper, "17"},       {tipo::jcb, "18"},
      {tipo::mais, "19"},        {tipo::maxvan, "20"},      {tipo::policard, "21"},
      {tipo::redecompras, "22"}, {tipo::sodexo, "23"},      {tipo::valecard, "24"},
      {tipo::verocheque, "25"},  {tipo::vr, "26"},          {tipo::ticket, "27"},
      {tipo::outros, "99"},
  };
};

// One payment of a document (detPag).
class detalhes_pagamento {
 public:
  enum class indicador_forma_pagamento : std::uint8_t {
    a_vista,  // 0
    a_prazo,  // 1
  };

  // Codes 01 to 99 of the first published table in ascending order, then the codes added since in publication order.
  enum class meio_pagamento : std::uint8_t {
    dinheiro,                            // 01
    cheque,                              // 02
    cartao_credito,                      // 03
    cartao_debito,                       // 04
    credito_loja,                        // 05
    vale_alimentacao,                    // 10
    vale_refeicao,                       // 11
    vale_presente,                       // 12
    vale_combustivel,                    // 13
    duplicata_mercantil,                 // 14
    boleto_bancario,                     // 15
    sem_pagamento,                       // 90
    outros,                              // 99
    deposito_bancario,                   // 16
    pix_dinamico,                        // 17
    transferencia_bancaria,              // 18
    programa_fidelidade,                 // 19
    pix_estatico,                        // 20
    credito_em_loja,                     // 21
    pagamento_eletronico_nao_informado,  // 22
  };

  const core::v6::optional<indicador_forma_pagamento>& get_indicador_forma_pagamento() const noexcept {
    return indicador_forma_pagamento_;
  }
  void set_indicador_forma_pagamento(core::v6::optional<indicador_forma_pagamento> value) {
    indicador_forma_pagamento_ = std::move(value);
  }
  meio_pagamento get_meio_pagamento() const noexcept { return meio_pagamento_; }
  void set_meio_pagamento(meio_pagamento value) noexcept { meio_pagamento_ = value; }
  const core::v6::optional<std::string>& get_descricao_meio_pagamento() const noexcept {
    return descricao_meio_pagamento_;
  }
  void set_descricao_meio_pagamento(core::v6::optional<std::string> value) {
    descricao_meio_pagamento_ = std::move(value);
  }
  const core::v6::decimal& get_valor_pagamento() const noexcept { return valor_pagamento_; }
  void set_valor_pagamento(core::v6::decimal value) { valor_pagamento_ = std::move(value); }
  const core::v6::optional<transacao_tef>& get_transacao_tef() const noexcept { return transacao_tef_; }
  void set_transacao_tef(core::v6::optional<transacao_tef> value) { transacao_tef_ = std::move(value); }

  friend bool operator==(const detalhes_pagamento& a, const detalhes_pagamento& b);

 private:
  core::v6::optional<indicador_forma_pagamento> indicador_forma_pagamento_{};
  meio_pagamento meio_pagamento_{};
  core::v6::optional<std::string> descricao_meio_pagamento_{};
  core::v6::decimal valor_pagamento_{};
  core::v6::optional<transacao_tef> transacao_tef_{};
};

template <>
struct codigos_nfe<detalhes_pagamento::indicador_forma_pagamento> {
  using tipo = detalhes_pagamento::indicador_forma_pagamento;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::a_vista, "0"},
      {tipo::a_prazo, "1"},
  };
};

template <>
struct codigos_nfe<detalhes_pagamento::meio_pagamento> {
  using tipo = detalhes_pagamento::meio_pagamento;
  static constexpr codigo_nfe_item<tipo> itens[] = {
      {tipo::dinheiro, "01"},
      {tipo::cheque, "02"},
      {tipo::cartao_credito, "03"},
      {tipo::cartao_debito, "04"},
      {tipo::credito_loja, "05"},
      {tipo::vale_alimentacao, "10"},
      {tipo::vale_refeicao, "11"},
      {tipo::vale_presente, "12"},
      {tipo::vale_combustivel, "13"},
      {tipo::duplicata_mercantil, "14"},
      {tipo::boleto_bancario, "15"},
      {tipo::sem_pagamento, "90"},
      {tipo::outros, "99"},
      {tipo::deposito_bancario, "16"},
      {tipo::pix_dinamico, "17"},
      {tipo::transferencia_bancaria, "18"},
      {tipo::programa_fidelidade, "19"},
      {tipo::pix_estatico, "20"},
      {tipo::credito_em_loja, "21"},
      {tipo::pagamento_eletronico_nao_informado, "22"},
  };
};

// Payment group of a document (pag).
class informacoes_pagamento {
 public:
  const std::vector<detalhes_pagamento>& get_detalhes_pagamento() const noexcept { return detalhes_pagamento_; }
  void set_detalhes_pagamento(std::vector<detalhes_pagamento> value) { detalhes_pagamento_ = std::move(value); }
  const core::v6::optional<core::v6::decimal>& get_valor_total_troco() const noexcept { return valor_total_troco_; }
  void set_valor_total_troco(core::v6::optional<core::v6::decimal> value) { valor_total_troco_ = std::move(value); }

  friend bool operator==(const informacoes_pagamento& a, const informacoes_pagamento& b);

 private:
  std::vector<detalhes_pagamento> detalhes_pagamento_{};
  core::v6::optional<core::v6::decimal> valor_total_troco_{};
};

}  // namespace velk::erp::v10::fiscal
