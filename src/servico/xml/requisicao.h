#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <utility>
#include <vector>

#include "velk/archive/writer.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"

namespace tovra::app::servico {

// Which date of a document a download's range applies to.
enum class tipo_data_filtro : std::uint8_t {
  emissao = 0,
  autorizacao = 1,
  cancelamento = 2,
  carta_correcao = 3,
  alteracao = 4
};

}  // namespace tovra::app::servico

// The requests of the XML operations, filled by the front ends.
namespace tovra::app::servico::requisicao {

struct recuperar_xml {
  velk::erp::v10::erfb::chave_acesso chave;
  velk::erp::v10::cnpj cnpj;
};

// What a download packs: bits 1 autorizada, 2 cancelada, 4 inutilizada,
// 8 denegada of `situacoes`; a range applies only with both its bounds.
struct download_xml {
  velk::erp::v10::cnpj cnpj;
  velk::core::v6::optional<QDateTime> data_inicial;
  velk::core::v6::optional<QDateTime> data_final;
  velk::core::v6::optional<servico::tipo_data_filtro> tipo_data_filtro;
  std::uint16_t situacoes = 0;
  velk::core::v6::optional<std::uint32_t> numero_inicial;
  velk::core::v6::optional<std::uint32_t> numero_final;
  velk::core::v6::optional<std::uint32_t> serie_inicial;
  velk::core::v6::optional<std::uint32_t> serie_final;
  velk::archive::v6::format formato = velk::archive::v6::format::zip;
  velk::erp::v10::erfb::modelo modelo = velk::erp::v10::erfb::modelo::nfe;
  // Only the first is used.
  std::vector<velk::archive::v6::filter> filtros;
};

// A document processed elsewhere, with its distribution XMLs.
class documento_importado {
 public:
  documento_importado() = default;
  documento_importado(velk::erp::v10::cnpj cnpj, QString chave, std::uint8_t modelo, std::uint16_t serie,
                      std::uint32_t numero, QDate data_emissao, QTime hora_emissao, std::int32_t tipo_emissao,
                      std::uint32_t codigo_numerico, bool denegada, velk::core::v6::byte_array xml_autorizacao,
                      velk::core::v6::optional<velk::core::v6::byte_array> xml_cancelamento)
      : cnpj_(cnpj),
        chave_(std::move(chave)),
        modelo_(modelo),
        denegada_(denegada),
        serie_(serie),
        numero_(numero),
        data_emissao_(data_emissao),
        hora_emissao_(hora_emissao),
        tipo_emissao_(tipo_emissao),
        codigo_numerico_(codigo_numerico),
        xml_autorizacao_(std::move(xml_autorizacao)),
        xml_cancelamento_(std::move(xml_cancelamento)) {}

  const velk::erp::v10::cnpj& get_cnpj() const { return cnpj_; }
  const QString& get_chave() const { return chave_; }
  std::uint8_t get_modelo() const { return modelo_; }
  bool get_denegada() const { return denegada_; }
  std::uint16_t get_serie() const { return serie_; }
  std::uint32_t get_numero() const { return numero_; }
  const QDate& get_data_emissao() const { return data_emissao_; }
  const QTime& get_hora_emissao() const { return hora_emissao_; }
  std::int32_t get_tipo_emissao() const { return tipo_emissao_; }
  std::uint32_t get_codigo_numerico() const { return codigo_numerico_; }
  const velk::core::v6::byte_array& get_xml_autorizacao() const { return xml_autorizacao_; }
  const velk::core::v6::optional<velk::core::v6::byte_array>& get_xml_cancelamento() const { return xml_cancelamento_; }

 private:
  velk::erp::v10::cnpj cnpj_;
  QString chave_;
  std::uint8_t modelo_ = 0;
  bool denegada_ = false;
  std::uint16_t serie_ = 0;
  std::uint32_t numero_ = 0;
  QDate data_emissao_;
  QTime hora_emissao_;
  std::int32_t tipo_emissao_ = 0;
  std::uint32_t codigo_numerico_ = 0;
  velk::core::v6::byte_array xml_autorizacao_;
  velk::core::v6::optional<velk::core::v6::byte_array> xml_cancelamento_;
};

// A voided range processed elsewhere, with its distribution XML.
class inutilizacao_importada {
 public:
  inutilizacao_importada() = default;
  inutilizacao_importada(velk::erp::v10::cnpj cnpj, velk::core::v6::byte_array xml)
      : cnpj_(cnpj), xml_(std::move(xml)) {}
  const velk::erp::v10::cnpj& get_cnpj() const { return cnpj_; }
  const velk::core::v6::byte_array& get_xml() const { return xml_; }

 private:
  velk::erp::v10::cnpj cnpj_;
  velk::core::v6::byte_array xml_;
};

struct importar_xml {
  std::vector<documento_importado> documentos;
  std::vector<inutilizacao_importada> inutilizacoes;
};

}  // namespace tovra::app::servico::requisicao
