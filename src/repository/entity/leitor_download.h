#pragma once

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>

#include "repository/entity/detail/modelo.h"
#include "repository/entity/documento_eletronico.h"
#include "sql/database.h"
#include "sql/value.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"

namespace tovra::repository::entity {

// What a download selects (see documento_eletronico::obter_xmls_download):
// the company's documents in the chosen situations and its voided ranges
// that match the ranges given.
struct filtro_download {
  // The company's 14-digit CNPJ, as the voided ranges' XML rows name it.
  QString cnpj;
  velk::core::v6::optional<QDateTime> data_inicial;
  velk::core::v6::optional<QDateTime> data_final;
  velk::core::v6::optional<documento_eletronico::tipo_data_filtro> tipo_data;
  velk::core::v6::optional<std::uint32_t> numero_inicial;
  velk::core::v6::optional<std::uint32_t> numero_final;
  velk::core::v6::optional<std::uint32_t> serie_inicial;
  velk::core::v6::optional<std::uint32_t> serie_final;
  // documento_eletronico::selecao_* bits.
  std::uint8_t selecao = 0;
  // Both models when absent.
  velk::core::v6::optional<detail::modelo> modelo;
  std::uint64_t idempresa = 0;
  // The company's offset: the dates are its wall-clock.
  std::int32_t fuso = 0;
};

// One file of a download: its name (without ".xml") and its XML.
struct entrada_download {
  QString nome;
  velk::core::v6::byte_array xml;
};

// The entries of a download in ascending order of their names, each once,
// read a page of rows at a time: what it holds at once is one page of
// document keys, one of voided ranges and the XML of one document, however
// many the selection has. Every call takes the connections of its caller,
// so a download may go on from another thread; no statement stays open
// between calls. Rows written meanwhile are seen when the reading gets to
// their place.
class leitor_download {
 public:
  explicit leitor_download(filtro_download filtro);

  // The next entry; false at the end, or with the failure on the stack when
  // a statement failed (the reading then ends: what follows is unknown).
  bool proxima(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml, entrada_download& saida,
               velk::core::v6::result::stack& stack);

  // Rows read so far: document keys and voided ranges.
  std::size_t linhas_lidas() const noexcept { return linhas_lidas_; }

 private:
  struct documento {
    QString chave;
    std::uint32_t situacao = 0;
    std::uint32_t modelo = 0;
  };
  struct faixa {
    std::uint32_t ano = 0, serie = 0, modelo = 0, inicial = 0, final_ = 0;
  };
  // The text of a query's filter and the values it binds.
  struct condicoes {
    QString texto;
    std::vector<std::pair<QString, TOVRA::Sql::Value>> valores;
  };

  bool frente_documentos(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml, velk::core::v6::result::stack& s);
  bool frente_inutilizacoes(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml,
                            velk::core::v6::result::stack& s);
  bool limites_documentos(TOVRA::Sql::Database& principal, velk::core::v6::result::stack& s);
  bool pagina_documentos(TOVRA::Sql::Database& principal, velk::core::v6::result::stack& s);
  bool pagina_inutilizacoes(TOVRA::Sql::Database& principal, velk::core::v6::result::stack& s);
  bool entradas_documento(TOVRA::Sql::Database& xml, const documento& d, velk::core::v6::result::stack& s);
  bool entrada_inutilizacao(TOVRA::Sql::Database& xml, const faixa& f, velk::core::v6::result::stack& s);

  filtro_download filtro_;
  condicoes documentos_;
  condicoes inutilizacoes_;
  QString situacoes_;
  bool com_documentos_ = false;
  bool com_inutilizacoes_ = false;

  // Documents: the keys between the first and the last that match, walked
  // in key order from after `ultima_chave_`.
  bool limites_lidos_ = false;
  QString primeira_chave_, ultima_chave_possivel_;
  QString ultima_chave_;
  bool fim_paginas_documentos_ = false;
  std::deque<documento> pagina_documentos_;
  std::deque<entrada_download> entradas_documento_;

  // Voided ranges, walked in the order of their names.
  velk::core::v6::optional<faixa> ultima_faixa_;
  bool fim_paginas_inutilizacoes_ = false;
  std::deque<faixa> pagina_inutilizacoes_;
  velk::core::v6::optional<entrada_download> entrada_inutilizacao_;

  std::size_t linhas_lidas_ = 0;
};

}  // namespace tovra::repository::entity
