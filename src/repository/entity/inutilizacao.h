#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "repository/entity/detail/modelo.h"
#include "repository/entity/empresa.h"
#include "sql/database.h"
#include "sql/row.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"

namespace tovra::repository::entity {

// A voided range of document numbers (table inutilizacao, one row per
// company, year, model, series and range); its request and answer XML live
// in doce_inutilizacao_xml of the XML database. A stored range is never
// updated.
class inutilizacao {
 public:
  using faixa = std::pair<std::uint32_t, std::uint32_t>;

  inutilizacao(const empresa& e, std::uint32_t ano, detail::modelo modelo, std::uint32_t serie,
               std::uint32_t numero_nota_inicial, std::uint32_t numero_nota_final);

  // A stored model the record does not know fails the read (general code
  // 12, field named, logged).
  static velk::core::v6::optional<inutilizacao> from_row(const TOVRA::Sql::Row& row,
                                                         velk::core::v6::result::stack& stack);
  // The new id (0 on failure); `destino` receives the stored data_emissao.
  static std::uint64_t inserir(TOVRA::Sql::Database& db, const inutilizacao& i, inutilizacao& destino,
                               velk::core::v6::result::stack& stack);
  // The stored ranges identical to the given one.
  static std::vector<inutilizacao> obter(TOVRA::Sql::Database& db, const empresa& e, std::uint32_t ano,
                                         detail::modelo modelo, std::uint32_t serie, faixa numeros,
                                         velk::core::v6::result::stack& stack);
  // The company's ranges; a number range keeps only ranges wholly inside it.
  static std::vector<inutilizacao> listar(TOVRA::Sql::Database& db, const empresa& e,
                                          velk::core::v6::optional<std::pair<QDateTime, QDateTime>> periodo,
                                          velk::core::v6::optional<std::uint32_t> modelo,
                                          velk::core::v6::optional<std::uint32_t> serie,
                                          velk::core::v6::optional<faixa> numeros,
                                          velk::core::v6::result::stack& stack);

  // False, touching nothing, for a range already stored: this record's, or
  // the company's same range (year, model, series and numbers) whatever
  // stored it.
  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // Inserts the range's row unless the company holds the same range;
  // `inserida` tells which. One statement against the table's unique key, so
  // that of two voidings of one range at once, on one database or on two
  // nodes of a cluster, one inserts and the other finds its row.
  bool salvar_se_ausente(TOVRA::Sql::Database& db, bool& inserida, velk::core::v6::result::stack& stack);
  // Inserts or replaces both XML columns of the range's row in one
  // statement; every value is bound.
  bool salvar_xml(TOVRA::Sql::Database& xml, const velk::erp::v10::cnpj& cnpj, const velk::core::v6::byte_array& envio,
                  const velk::core::v6::byte_array& resposta, velk::core::v6::result::stack& stack) const;
  // As salvar_xml, unless the row holds an answer that `manter` wants kept:
  // then nothing is written and `gravado` is false. The row is read locked
  // and written in one transaction, so that a concurrent exchange never
  // writes over the answer it was told to keep.
  bool salvar_xml_se(TOVRA::Sql::Database& xml, const velk::erp::v10::cnpj& cnpj,
                     const velk::core::v6::byte_array& envio, const velk::core::v6::byte_array& resposta,
                     const std::function<bool(const velk::core::v6::byte_array& guardada)>& manter, bool& gravado,
                     velk::core::v6::result::stack& stack) const;
  // The stored request and answer of the range; false when there is no row
  // (or the read failed: the stack says which).
  bool obter_xml(TOVRA::Sql::Database& xml, const velk::erp::v10::cnpj& cnpj, velk::core::v6::byte_array& envio,
                 velk::core::v6::byte_array& resposta, velk::core::v6::result::stack& stack) const;

  QDateTime get_data_emissao() const { return data_emissao_; }
  // The same moment read at another offset (a service gives it at the
  // company's); the row is never written with it.
  void set_data_emissao(const QDateTime& d) { data_emissao_ = d; }
  std::uint64_t get_id() const { return id_; }
  std::uint64_t get_idempresa() const { return idempresa_; }
  std::uint32_t get_ano() const { return ano_; }
  std::uint32_t get_serie() const { return serie_; }
  detail::modelo get_modelo() const { return modelo_; }
  std::uint32_t get_numero_nota_inicial() const { return numero_nota_inicial_; }
  std::uint32_t get_numero_nota_final() const { return numero_nota_final_; }

 private:
  inutilizacao() = default;

  bool vincular_chave_xml(TOVRA::Sql::PreparedStatement& st, const velk::erp::v10::cnpj& cnpj,
                          velk::core::v6::result::stack& stack) const;
  // Inserts the row, or replaces both columns of the stored one.
  bool escrever_xml(TOVRA::Sql::Database& xml, const velk::erp::v10::cnpj& cnpj,
                    const velk::core::v6::byte_array& envio, const velk::core::v6::byte_array& resposta,
                    velk::core::v6::result::stack& stack) const;

  QDateTime data_emissao_;
  std::uint64_t id_ = 0;
  std::uint64_t idempresa_ = 0;
  std::uint32_t ano_ = 0;
  std::uint32_t serie_ = 0;
  detail::modelo modelo_ = detail::modelo::nfe;
  std::uint32_t numero_nota_inicial_ = 0;
  std::uint32_t numero_nota_final_ = 0;
};

}  // namespace tovra::repository::entity
