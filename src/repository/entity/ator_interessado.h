#pragma once

#include <QDateTime>

#include <cstdint>
#include <string_view>

#include "app/util/cpf_texto.h"
#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/core/variant.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/sefaz_data/requisicao/ator_interessado.h"

namespace tovra::repository::entity {

// One interested-party event of an NF-e (table doce_ator_interessado_xml of
// the XML database), by key and sequence number, with its request and
// answer XML. The identity columns are written once, when the row is made.
class ator_interessado {
 public:
  using id_ator = velk::core::v6::variant<velk::erp::v10::cnpj, util::cpf_texto>;
  using tipo_autorizacao = velk::erp::v10::erfb::nfe::sefaz_data::requisicao::ator_interessado::tipo_autorizacao;

  // "tovra-db-entity-ator_interessado": code 1, the stored author CNPJ is not valid.
  class status_category final : public velk::core::v6::result::category {
   public:
    static const status_category& instance();
    const char* name() const noexcept override;
    const char* message(int code) const override;
    void create(velk::core::v6::result::stack::item& it, velk::core::v6::result::code<status_category, 1>,
                std::string_view cnpj) const {
      it.set_argument("cnpj", cnpj);
    }

   private:
    status_category() = default;
  };

  // "tovra-ator_interessado-result_category": code 1, the stored party CNPJ is not valid.
  class result_category final : public velk::core::v6::result::category {
   public:
    static const result_category& instance();
    const char* name() const noexcept override;
    const char* message(int code) const override;
    void create(velk::core::v6::result::stack::item& it, velk::core::v6::result::code<result_category, 1>,
                std::string_view cnpj) const {
      it.set_argument("CNPJ", cnpj);
    }

   private:
    result_category() = default;
  };

  ator_interessado();
  ator_interessado(const velk::erp::v10::cnpj& cnpj_autor, const velk::erp::v10::erfb::chave_acesso& chave,
                   id_ator id_ator_interessado, velk::core::v6::optional<tipo_autorizacao> autorizacao,
                   std::uint8_t numero_sequencial);

  // Present even when the read failed the stack; the caller tests the stack.
  static velk::core::v6::optional<ator_interessado> obter(TOVRA::Sql::Database& xml,
                                                          const velk::erp::v10::erfb::chave_acesso& chave,
                                                          std::uint8_t numero_sequencial,
                                                          velk::core::v6::result::stack& stack);
  // A stored party kind or authorisation code outside the table fails the
  // read (general code 12, field named, logged).
  static ator_interessado from_row(const TOVRA::Sql::Row& row, velk::core::v6::result::stack& stack);

  // True when the row exists or was made; an existing row is not changed.
  bool inserir_se_ausente(TOVRA::Sql::Database& xml, velk::core::v6::result::stack& stack);
  // The request about to be sent. False with a clean stack, writing
  // nothing, when the event's answer is stored already: a concurrent
  // request of the same event registered it first.
  bool salvar_xml_envio(TOVRA::Sql::Database& xml, const velk::core::v6::byte_array& conteudo,
                        velk::core::v6::result::stack& stack);
  // The registered answer with the request it answers (`envio`), in one
  // statement, so that the stored pair is always one the authority holds.
  // False with a clean stack, writing nothing, when an answer is stored
  // already, unless it carries the same protocol and `so_sem_resposta` is
  // false (the same registration, stored by the request that lost the race
  // and completed it from the authority).
  bool salvar_resposta(TOVRA::Sql::Database& xml, const QDateTime& data,
                       velk::core::v6::optional<std::uint64_t> protocolo, const velk::core::v6::byte_array& conteudo,
                       const velk::core::v6::byte_array& envio, bool so_sem_resposta,
                       velk::core::v6::result::stack& stack);
  velk::core::v6::optional<velk::core::v6::byte_array> obter_xml_resposta(TOVRA::Sql::Database& xml,
                                                                          velk::core::v6::result::stack& stack) const;

  velk::erp::v10::cnpj get_cnpj_autor() const { return cnpj_autor_; }
  velk::erp::v10::erfb::chave_acesso get_chave() const { return chave_; }
  id_ator get_id_ator_interessado() const { return id_ator_interessado_; }
  velk::core::v6::optional<tipo_autorizacao> get_tipo_autorizacao() const { return tipo_autorizacao_; }
  velk::core::v6::optional<QDateTime> get_data() const { return data_; }
  velk::core::v6::optional<std::uint64_t> get_protocolo() const { return protocolo_; }
  std::uint8_t get_numero_sequencial() const { return numero_sequencial_; }

 private:
  velk::erp::v10::cnpj cnpj_autor_;
  velk::erp::v10::erfb::chave_acesso chave_;
  id_ator id_ator_interessado_;
  velk::core::v6::optional<tipo_autorizacao> tipo_autorizacao_;
  velk::core::v6::optional<QDateTime> data_;
  velk::core::v6::optional<std::uint64_t> protocolo_;
  std::uint8_t numero_sequencial_ = 0;
};

}  // namespace tovra::repository::entity
