#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "repository/entity/empresa.h"
#include "servico/standby/servico_receita.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"

namespace tovra::app {

// The company breaker: per company and tax-authority service, an interval
// of table standby during which the company's traffic to that service is
// refused, and an in-memory count of successive unconfirmed exchanges that
// switches the standby on at the fifth.
class standby_empresa {
 public:
  // A standby without end in practice: 100 years of 365.2425 days.
  static constexpr std::int64_t duracao_indeterminada_ms = 3'155'695'200'000;

  static standby_empresa& instancia();

  standby_empresa(const standby_empresa&) = delete;
  standby_empresa& operator=(const standby_empresa&) = delete;
  ~standby_empresa();

  // True while now lies in the stored interval, both ends included. A
  // database failure is logged and answers false. `da_chamada`, when
  // given, is the connection the calling operation fetched already
  // (tovra::app::database::retomar_conexao).
  bool em_standby(const repository::entity::empresa& empresa, servico_receita servico,
                  TOVRA::Sql::Database* da_chamada = nullptr) const;

  // Stores [now, now + duracao_ms] unless the stored interval ends as late
  // or later, which then stays; the end is held at 9999-12-31 23:59:59, the
  // last moment the column keeps.
  void habilitar(const repository::entity::empresa& empresa, servico_receita servico, std::int64_t duracao_ms,
                 velk::core::v6::result::stack& stack);

  // Closes a stored interval at now; without a row nothing is written.
  void desabilitar(const repository::entity::empresa& empresa, servico_receita servico,
                   velk::core::v6::result::stack& stack);

  // Successive unconfirmed exchanges counted for the company and service;
  // empty when none was ever counted.
  velk::core::v6::optional<std::uint32_t> falhas_sucessivas(const velk::erp::v10::cnpj& cnpj,
                                                            servico_receita servico) const;

  // Scope guard over one exchange with the tax authority: unless
  // confirmar_sucesso is called, its end counts one unconfirmed exchange and,
  // from the fifth on, puts the company in standby at the service for the
  // configured minutes.
  class sentinela {
   public:
    sentinela(standby_empresa& registro, repository::entity::empresa empresa, servico_receita servico);
    ~sentinela();
    sentinela(const sentinela&) = delete;
    sentinela& operator=(const sentinela&) = delete;

    // Sets the counter back to 0 (a counter never created stays absent)
    // and detaches the guard; a second call does nothing.
    void confirmar_sucesso();

    static std::string montar_chave(const velk::erp::v10::cnpj& cnpj, servico_receita servico);

   private:
    repository::entity::empresa empresa_;
    servico_receita servico_;
    standby_empresa* registro_;
  };

 private:
  standby_empresa();

  struct estado;
  std::unique_ptr<estado> estado_;
};

// Puts the company in standby at every service for duracao_indeterminada_ms,
// each service on a stack of its own; a service that cannot be written is
// logged and the others are still tried.
void habilitar_standby_servicos_receita(const repository::entity::empresa& empresa);

}  // namespace tovra::app
