#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "repository/entity/detail/atualizacao_condicional.h"
#include "repository/entity/detail/modelo.h"
#include "repository/entity/empresa.h"
#include "sql/database.h"
#include "sql/row.h"
#include "sql/value.h"
#include "velk/core/byte_array.h"
#include "velk/core/converter.h"
#include "velk/core/flags.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/erp/fiscal/tipo_emissao.h"

namespace tovra::repository::entity {

// A registered NF-e or NFC-e (table documento_eletronico) with its place in
// the life cycle at the tax authority. Its XML lives under the same key in
// doce_xml of the XML database.
class documento_eletronico {
 public:
  // Single-bit flags; the stored code is the bit's position plus 1.
  // nao_registrado exists only in memory.
  enum class situacao : std::uint16_t {
    nao_registrado = 0,
    registrado = 1,
    enviado = 2,
    recebido = 4,
    autorizado = 8,
    rejeitado = 16,
    denegado = 32,
    cancelado = 64,
    pendente = 128,
    standby = 256,
  };
  using situacoes = velk::core::v6::flags<situacao>;
  using tipo_emissao = velk::erp::v10::fiscal::tipo_emissao;

  // The date column a download filters on.
  enum class tipo_data_filtro : std::uint8_t {
    emissao = 0,
    autorizacao = 1,
    cancelamento = 2,
    carta_correcao = 3,
    alteracao = 4,
  };

  // Selection bits of a download.
  static constexpr std::uint8_t selecao_autorizados = 1;
  static constexpr std::uint8_t selecao_cancelados = 2;
  static constexpr std::uint8_t selecao_inutilizacoes = 4;
  static constexpr std::uint8_t selecao_denegados = 8;

  // One column of doce_xml in a list for salvar_xmls or obter_xmls; a null
  // nome ends the list.
  struct coluna_xml {
    const char* nome = nullptr;
    const TOVRA::Sql::ByteVector* valor = nullptr;
    velk::core::v6::optional<TOVRA::Sql::ByteVector>* destino = nullptr;
    bool sobrescrever = false;
  };

  documento_eletronico(const empresa& e, QString chave, detail::modelo modelo, std::uint32_t serie,
                       std::uint32_t numero, std::uint32_t codigo_numerico_interno, tipo_emissao tipo);

  // A row with the record's 18 columns and the company's offset
  // (fuso_horario; NULL when it has none). The dates of the record are read
  // as wall-clocks at that offset. A stored model, emission type or
  // situation the record does not know fails the read (general code 12,
  // field named, logged) and gives no record.
  static velk::core::v6::optional<documento_eletronico> from_row(const TOVRA::Sql::Row& row,
                                                                 velk::core::v6::result::stack& stack);

  // The columns a save may change, as read or last written.
  struct estado {
    situacao sit = situacao::nao_registrado;
    QDateTime data_emissao;
    velk::core::v6::optional<QDateTime> data_autorizacao;
    velk::core::v6::optional<std::uint64_t> protocolo_autorizacao;
    velk::core::v6::optional<QString> numero_recibo;
    velk::core::v6::optional<QString> motivo;
    velk::core::v6::optional<QDateTime> data_cancelamento;
    velk::core::v6::optional<std::uint64_t> protocolo_cancelamento;
    velk::core::v6::optional<QDateTime> data_autorizacao_carta_correcao;
    velk::core::v6::optional<std::uint64_t> protocolo_carta_correcao;
    // The offset the dates are stored at; not a column.
    std::int32_t fuso = 0;
  };

  // What a save did with the stored row.
  using gravacao = detail::gravacao;

  // Inserts when id is 0 (and takes the new id). A save of an outcome of the
  // tax authority (authorised, denied, cancelled) that outranks the
  // situation read (detail/precedencia.h) writes that outcome's situation,
  // reason, date and protocol and the other columns it changed, on the
  // condition that the row holds a situation the outcome outranks. Every
  // other save writes only the columns changed since the row was read or
  // last written, on the condition that each still holds what was read: a
  // concurrent operation's outcome is never written over. When nothing was written the row is read again (the
  // record takes it) and the save answers prevaleceu, unless the stored row
  // already holds every value this save meant to write. A conflict of the
  // cluster runs the conditional write again, which is its own fresh read.
  // On a stack that has already failed an update writes nothing and answers
  // falhou.
  gravacao salvar_transicao(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);
  // salvar_transicao for callers whose outcome stands either way: true
  // unless it failed or the row is gone; after prevaleceu the record holds
  // the stored row.
  bool salvar(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  // Everything stored for the document read as `lido`: its row with its
  // e-mail and print jobs, and its XML with the interested-party event rows,
  // in one transaction per database, and only while the row still holds the
  // situation and the count of sends it was read with. gravada when removed; prevaleceu when the
  // row holds another situation by now (nothing removed, `lido` holds the
  // stored row); ausente when no row is left; falhou on failure, nothing
  // removed. The stored events of other kinds refuse the removal through
  // their foreign keys.
  static gravacao remover(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml, documento_eletronico& lido,
                          velk::core::v6::result::stack& stack);

  // Takes back a row that this record inserted while it is still only
  // registered, as a registration whose request XML could not be stored
  // leaves it: the key is free again for a new authorisation. True when no
  // such row is left.
  bool desfazer_registro(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  // Claims the row for one send to the authority: moves it to sent and
  // counts the attempt, only while it still holds the situation and the
  // count of sends this record read. Of two operations that read it alike
  // (two resolutions of a document in doubt or in contingency) only the one
  // whose claim lands sends it. `movido`: this call claimed it; the record
  // then holds the new situation and count.
  bool tomar_para_envio(TOVRA::Sql::Database& db, bool& movido, velk::core::v6::result::stack& stack);
  // Gives back a claim of this record whose request never left: the row
  // returns to `anterior`, the situation it was claimed from, with one send
  // less, only while it still holds the claim (sent, with this record's
  // count). `devolvido`: it did, and the record holds it; otherwise the
  // record holds the row as another operation left it, when one is left.
  bool devolver_envio(TOVRA::Sql::Database& db, situacao anterior, bool& devolvido,
                      velk::core::v6::result::stack& stack);

  // Empty with a clean stack when the key is not stored.
  static velk::core::v6::optional<documento_eletronico> obter_por_chave(TOVRA::Sql::Database& db, const QString& chave,
                                                                        velk::core::v6::result::stack& stack);
  // The highest number of the company, model and series, whatever its situation.
  static velk::core::v6::optional<documento_eletronico> obter_ultimo(TOVRA::Sql::Database& db, const empresa& e,
                                                                     detail::modelo modelo, std::uint32_t serie,
                                                                     velk::core::v6::result::stack& stack);
  // An empty set of situations matches every situation. A row that cannot
  // be read is logged and left out.
  static std::vector<documento_eletronico> listar_por_numeros(TOVRA::Sql::Database& db, const empresa& e,
                                                              std::uint32_t inicial, std::uint32_t final_,
                                                              detail::modelo modelo, situacoes filtro,
                                                              velk::core::v6::optional<std::uint32_t> serie,
                                                              velk::core::v6::result::stack& stack);
  static std::vector<documento_eletronico> listar_por_periodo(TOVRA::Sql::Database& db, const empresa& e,
                                                              const QDate& inicial, const QDate& final_,
                                                              detail::modelo modelo, situacoes filtro,
                                                              velk::core::v6::optional<std::uint32_t> serie,
                                                              velk::core::v6::result::stack& stack);

  // Saves the record (a new one takes its id) and, only when that save was
  // written, its doce_xml row: the authorisation XML and, for a cancelled
  // document, the cancellation XML (NULL otherwise), while the row holds the
  // record's situation and protocols (salvar_xmls_vigentes). prevaleceu
  // also when another operation's outcome holds the row before the XML is
  // written; falhou also when the XML part fails, the main row then stays.
  static gravacao salvar_com_xmls(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml, documento_eletronico& d,
                                  const velk::core::v6::byte_array& envio_autorizacao,
                                  const velk::core::v6::byte_array& resposta_autorizacao,
                                  const velk::core::v6::byte_array& envio_cancelamento,
                                  const velk::core::v6::byte_array& resposta_cancelamento,
                                  velk::core::v6::result::stack& stack);

  // The XML of one outcome, the listed columns of the key's doce_xml row (a
  // null valor is NULL) written together, and only while the document row,
  // read again on `principal`, is one `vigente` accepts (it holds this
  // outcome). The column `guarda`, one of the listed (the one a competing
  // writer changes), is read first, then the row, then the columns are
  // written only over the `guarda` read: a writer that came in between is
  // seen and the steps run again, so what is left is always what some
  // outcome stored whole, and it is the one the row names. With
  // `recem_gravada` (the caller has just written the row with this outcome)
  // the first write goes without a read, only over a `guarda` that holds
  // nothing. `gravado`: the stored columns are these.
  static bool salvar_xmls_vigentes(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml,
                                   const documento_eletronico& d, const coluna_xml* colunas, const char* guarda,
                                   const std::function<bool(const documento_eletronico&)>& vigente, bool recem_gravada,
                                   bool& gravado, velk::core::v6::result::stack& stack);

  // The listed columns of the key's doce_xml row. A column that already
  // holds a value and may not be replaced makes the write fail with the
  // database's duplicate-key error, writing nothing.
  static bool salvar_xmls(TOVRA::Sql::Database& xml, const documento_eletronico& d, const coluna_xml* colunas,
                          velk::core::v6::result::stack& stack);
  // The listed columns of the key's doce_xml row, in one statement and only
  // while column `guarda` holds `esperado` (NULL for nullptr); a key without
  // a row gets one when `esperado` is NULL. A condition that no longer holds
  // writes nothing and is no failure: the caller reads the row to learn
  // which values it holds. With `token`, the write is named by a token drawn
  // for it, handed back there for retirar_xml; where the condition did not
  // hold, the token names nothing.
  static bool salvar_xmls_se(TOVRA::Sql::Database& xml, const documento_eletronico& d, const coluna_xml* colunas,
                             const char* guarda, const TOVRA::Sql::ByteVector* esperado, QString* token,
                             velk::core::v6::result::stack& stack);
  // Writes one column of the key's doce_xml row only while it holds
  // `esperado` (NULL for nullptr, which a key without a row holds too), and
  // says whether this call wrote it: of writers that expect the same value,
  // one is told so. With `token`, the write is named by a token drawn for
  // it, handed back there once it landed, for retirar_xml.
  static bool trocar_xml(TOVRA::Sql::Database& xml, const documento_eletronico& d, const char* coluna,
                         const TOVRA::Sql::ByteVector& valor, const TOVRA::Sql::ByteVector* esperado, bool& trocado,
                         QString* token, velk::core::v6::result::stack& stack);
  // The column a write named by `token` (trocar_xml, salvar_xmls_se) wrote
  // back to NULL, only while the row holds that very write and `resposta`,
  // the column of the exchange's answer, holds nothing: every other write of
  // the row, whatever bytes it writes, forgets the token. `retirado`: it was
  // taken back.
  static bool retirar_xml(TOVRA::Sql::Database& xml, const documento_eletronico& d, const char* coluna,
                          const char* resposta, const QString& token, bool& retirado,
                          velk::core::v6::result::stack& stack);
  // Fills the destino of each listed column that holds bytes; a missing row
  // or a NULL or empty column leaves it untouched.
  static bool obter_xmls(TOVRA::Sql::Database& xml, const documento_eletronico& d, const coluna_xml* colunas,
                         velk::core::v6::result::stack& stack);
  // True when the key has a doce_xml row; the two outputs then hold the
  // request and the response (empty for NULL).
  static bool obter_xml_autorizacao(TOVRA::Sql::Database& xml, const QString& chave, TOVRA::Sql::ByteVector& envio,
                                    TOVRA::Sql::ByteVector& resposta, velk::core::v6::result::stack& stack);
  static bool obter_xml_cancelamento(TOVRA::Sql::Database& xml, const QString& chave, TOVRA::Sql::ByteVector& envio,
                                     TOVRA::Sql::ByteVector& resposta, velk::core::v6::result::stack& stack);

  // The authorised document, its cancellation event and its last
  // correction letter as distribution XML, in this order; empty bytes where
  // nothing is stored or the XML cannot be rebuilt. A failed read leaves
  // its failure on the stack and the other reads still run.
  static std::array<velk::core::v6::byte_array, 3> obter_xml_carta_correcao(TOVRA::Sql::Database& xml,
                                                                            const QString& chave,
                                                                            velk::core::v6::result::stack& stack);

  // The distribution XML of the company's documents and voided ranges that
  // match the filter, by file name, read whole (leitor_download reads them
  // one at a time). Every filter value is bound. A failure is on the stack
  // with the entries read before it. A cancelled document without its
  // stored cancellation request has no "-caneve" entry. The date range is
  // the company's wall-clock at its offset `fuso`, as a document's dates
  // are; it is turned into UTC for the columns the database stamps (the
  // change date and a voided range's date).
  static QMap<QString, velk::core::v6::byte_array> obter_xmls_download(
      const QString& cnpj, TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml,
      const velk::core::v6::optional<QDateTime>& data_inicial, const velk::core::v6::optional<QDateTime>& data_final,
      const velk::core::v6::optional<tipo_data_filtro>& tipo_data,
      const velk::core::v6::optional<std::uint32_t>& numero_inicial,
      const velk::core::v6::optional<std::uint32_t>& numero_final,
      const velk::core::v6::optional<std::uint32_t>& serie_inicial,
      const velk::core::v6::optional<std::uint32_t>& serie_final, std::uint8_t selecao,
      const velk::core::v6::optional<detail::modelo>& modelo, std::uint64_t idempresa, std::int32_t fuso,
      velk::core::v6::result::stack& stack);

  // procEventoNFe from the stored event request (an evento, or the first
  // evento of an envEvento) and its answer; nfeProc from the stored NFe and
  // the answer holding its protNFe. Empty bytes, with the failure on the
  // stack, when either is empty, they do not make a distribution document,
  // or the answer is a refusal (an event not registered, a protNFe that
  // neither authorises nor denies; see detail/registrado.h).
  static velk::core::v6::byte_array montar_xml_evento(const TOVRA::Sql::ByteVector& envio,
                                                      const TOVRA::Sql::ByteVector& resposta,
                                                      velk::core::v6::result::stack& stack);
  static velk::core::v6::byte_array montar_xml_autorizacao(const TOVRA::Sql::ByteVector& envio,
                                                           const TOVRA::Sql::ByteVector& resposta,
                                                           velk::core::v6::result::stack& stack);
  // procInutNFe from a voiding's stored request and its 102 answer; empty
  // bytes for anything else.
  static velk::core::v6::byte_array montar_xml_inutilizacao(const TOVRA::Sql::ByteVector& envio,
                                                            const TOVRA::Sql::ByteVector& resposta);

  // The display text ("Autorizado", ...).
  static const char* texto_situacao(situacao s);
  // The velk converter protocol: 1 with the length needed when the buffer
  // holds fewer than 15 bytes, 3 for a value outside the enumeration.
  static int formatar_situacao(char* buffer, std::size_t& tamanho, situacao s);

  std::uint64_t get_id() const { return id_; }
  std::uint64_t get_idempresa() const { return idempresa_; }
  detail::modelo get_modelo() const { return modelo_; }
  std::uint32_t get_serie() const { return serie_; }
  std::uint32_t get_numero() const { return numero_; }
  std::uint32_t get_codigo_numerico_interno() const { return codigo_numerico_interno_; }
  // How many times the row was claimed for a send (tomar_para_envio).
  std::uint32_t get_tentativas_envio() const { return tentativas_envio_; }
  tipo_emissao get_tipo_emissao() const { return tipo_emissao_; }
  situacao get_situacao() const { return situacao_; }
  QString get_chave() const { return chave_; }
  // The company's offset the dates are stored at; 0 when it has none.
  std::int32_t get_fuso_horario() const { return fuso_horario_; }
  QDateTime get_data_emissao() const { return data_emissao_; }
  velk::core::v6::optional<QDateTime> get_data_autorizacao() const { return data_autorizacao_; }
  velk::core::v6::optional<QString> get_numero_recibo() const { return numero_recibo_; }
  velk::core::v6::optional<QString> get_motivo() const { return motivo_; }
  velk::core::v6::optional<QDateTime> get_data_cancelamento() const { return data_cancelamento_; }
  velk::core::v6::optional<QDateTime> get_data_autorizacao_carta_correcao() const {
    return data_autorizacao_carta_correcao_;
  }
  velk::core::v6::optional<std::uint64_t> get_protocolo_carta_correcao() const { return protocolo_carta_correcao_; }
  velk::core::v6::optional<std::uint64_t> get_protocolo_cancelamento() const { return protocolo_cancelamento_; }
  velk::core::v6::optional<std::uint64_t> get_protocolo_autorizacao() const { return protocolo_autorizacao_; }

  void set_situacao(situacao s) { situacao_ = s; }
  void set_data_emissao(QDateTime v) { data_emissao_ = std::move(v); }
  void set_data_autorizacao(velk::core::v6::optional<QDateTime> v) { data_autorizacao_ = std::move(v); }
  void set_numero_recibo(velk::core::v6::optional<QString> v) { numero_recibo_ = std::move(v); }
  void set_motivo(velk::core::v6::optional<QString> v) { motivo_ = std::move(v); }
  void set_data_cancelamento(velk::core::v6::optional<QDateTime> v) { data_cancelamento_ = std::move(v); }
  void set_data_autorizacao_carta_correcao(velk::core::v6::optional<QDateTime> v) {
    data_autorizacao_carta_correcao_ = std::move(v);
  }
  void set_protocolo_carta_correcao(velk::core::v6::optional<std::uint64_t> v) { protocolo_carta_correcao_ = v; }
  void set_protocolo_cancelamento(velk::core::v6::optional<std::uint64_t> v) { protocolo_cancelamento_ = v; }
  void set_protocolo_autorizacao(velk::core::v6::optional<std::uint64_t> v) { protocolo_autorizacao_ = v; }

 private:
  documento_eletronico() = default;
  estado imagem() const;
  // The row moved to `para` with one send more (`contar`) or less, only
  // while it holds the situation and the count this record read.
  bool mover_envio(TOVRA::Sql::Database& db, situacao para, bool contar, bool& movido,
                   velk::core::v6::result::stack& stack);
  bool bind_mutaveis(TOVRA::Sql::PreparedStatement& st, velk::core::v6::result::stack& stack) const;
  bool inserir(TOVRA::Sql::Database& db, velk::core::v6::result::stack& stack);

  std::uint64_t id_ = 0;
  std::uint64_t idempresa_ = 0;
  // The company's offset, as read with the row or taken from the company:
  // the dates are instants, stored as their wall-clock at this offset.
  std::int32_t fuso_horario_ = 0;
  detail::modelo modelo_ = detail::modelo::nfe;
  std::uint32_t serie_ = 0;
  std::uint32_t numero_ = 0;
  std::uint32_t codigo_numerico_interno_ = 0;
  std::uint32_t tentativas_envio_ = 0;
  tipo_emissao tipo_emissao_ = tipo_emissao::normal;
  situacao situacao_ = situacao::nao_registrado;
  QString chave_;
  QDateTime data_emissao_;
  velk::core::v6::optional<QDateTime> data_autorizacao_;
  velk::core::v6::optional<QString> numero_recibo_;
  velk::core::v6::optional<QString> motivo_;
  velk::core::v6::optional<QDateTime> data_cancelamento_;
  velk::core::v6::optional<QDateTime> data_autorizacao_carta_correcao_;
  velk::core::v6::optional<std::uint64_t> protocolo_carta_correcao_;
  velk::core::v6::optional<std::uint64_t> protocolo_cancelamento_;
  velk::core::v6::optional<std::uint64_t> protocolo_autorizacao_;
  // What the stored row held when read or last written by this record.
  estado lido_;
};

}  // namespace tovra::repository::entity

// A situation as a named argument of result items and log lines.
template <>
struct velk::core::v6::chars_converter<tovra::repository::entity::documento_eletronico::situacao> {
  static int make_chars(char* buffer, std::size_t& size,
                        const tovra::repository::entity::documento_eletronico::situacao& value) {
    return tovra::repository::entity::documento_eletronico::formatar_situacao(buffer, size, value);
  }
};
