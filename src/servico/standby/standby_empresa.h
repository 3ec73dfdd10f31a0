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

// The company breaker: per company, tax-authority service and whoever set
// it, an interval of table standby during which the company's traffic to
// that service is refused, and an in-memory count of successive unconfirmed
// exchanges that switches the standby on at the fifth.
class standby_empresa {
 public:
  // A standby without end in practice: 100 years of 365.2425 days.
  static constexpr std::int64_t duracao_indeterminada_ms = 3'155'695'200'000;

  // Who set a standby, as column origem stores it. Rows stored before the
  // column existed are `anterior`: the server's own, never lifted by a
  // certificate replacement.
  enum class origem : std::uint8_t {
    anterior = 0,
    operador = 1,     // the standby configuration operation
    certificado = 2,  // an expired or otherwise invalid certificate
    receita = 3,      // the authority's answers: a denial 301, a paralysis 108/109
    falhas = 4,       // successive unconfirmed exchanges
  };

  static standby_empresa& instancia();

  standby_empresa(const standby_empresa&) = delete;
  standby_empresa& operator=(const standby_empresa&) = delete;
  ~standby_empresa();

  // True while now lies in one of the company's stored intervals at the
  // service, both ends included. A database failure is logged and answers
  // false. `da_chamada`, when
  // given, is the connection the calling operation fetched already
  // (tovra::app::database::retomar_conexao).
  bool em_standby(const repository::entity::empresa& empresa, servico_receita servico,
                  TOVRA::Sql::Database* da_chamada = nullptr) const;

  // A standby the server starts by itself: stores [now, now + duracao_ms]
  // as the interval of `quem` unless that one ends as late or later, which
  // then stays. It never shortens another's interval either, so the company
  // stays blocked until the latest end. The end is held at 9999-12-31
  // 23:59:59, the last moment the column keeps.
  void habilitar(const repository::entity::empresa& empresa, servico_receita servico, std::int64_t duracao_ms,
                 origem quem, velk::core::v6::result::stack& stack);

  // The operator's standby: [now, now + duracao_ms] replaces whatever is
  // stored for the company at the service, longer or shorter; every other
  // interval still running is closed at now once the operator's is stored.
  void definir(const repository::entity::empresa& empresa, servico_receita servico, std::int64_t duracao_ms,
               velk::core::v6::result::stack& stack);

  // Closes every stored interval of the company at the service at now;
  // without a row nothing is written.
  void desabilitar(const repository::entity::empresa& empresa, servico_receita servico,
                   velk::core::v6::result::stack& stack);

  // Closes at now the intervals `quem` set for the company that are still
  // running, at every service; the others stay.
  void encerrar(const repository::entity::empresa& empresa, origem quem, velk::core::v6::result::stack& stack);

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
    // Detaches the guard, the counter as it was: an exchange that sent
    // nothing is neither confirmed nor unconfirmed.
    void dispensar() noexcept { registro_ = nullptr; }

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

// Puts the company in standby at every service for duracao_indeterminada_ms
// for its certificate (origem::certificado), each service on a stack of its
// own; a service that cannot be written is logged and the others are still
// tried.
void habilitar_standby_servicos_receita(const repository::entity::empresa& empresa);

}  // namespace tovra::app
