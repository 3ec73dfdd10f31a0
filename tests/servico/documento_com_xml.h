#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

#include "distribuicao_exemplo.h"
#include "repository/entity/documento_eletronico.h"
#include "repository/entity/empresa.h"
#include "sql/database.h"

namespace tovra::test {

// A stored document row of the company, issued 2024-05-01 10:00 on its
// wall-clock.
inline repository::entity::documento_eletronico guardar_documento(
    TOVRA::Sql::Database& principal, const repository::entity::empresa& empresa,
    const velk::erp::v10::erfb::chave_acesso& k, repository::entity::documento_eletronico::situacao sit,
    repository::entity::detail::modelo m, velk::erp::v10::fiscal::tipo_emissao tipo, velk::core::v6::result::stack& s) {
  repository::entity::documento_eletronico d(empresa, QString::fromStdString(k.to_string()), m, 1,
                                             static_cast<std::uint32_t>(k.get_numero()), 12345678, tipo);
  d.set_situacao(sit);
  d.set_data_emissao(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::OffsetFromUTC, empresa.get_fuso_horario()));
  EXPECT_TRUE(d.salvar(principal, s)) << s.get_message();
  return d;
}

// A stored document of the example (number n) with the XML of its
// authorisation and, when cancelled, of its cancellation; its key.
inline std::string guardar_com_xml(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml,
                                   const repository::entity::empresa& empresa, std::uint32_t n,
                                   repository::entity::documento_eletronico::situacao sit,
                                   velk::erp::v10::erfb::modelo m, velk::core::v6::result::stack& s) {
  using repository::entity::documento_eletronico;
  auto bytes = [](const std::string& t) { return TOVRA::Sql::ByteVector(t.begin(), t.end()); };
  const auto k = nfe::chave(n, m);
  auto d = guardar_documento(principal, empresa, k, sit,
                             m == velk::erp::v10::erfb::modelo::nfe ? repository::entity::detail::modelo::nfe
                                                                    : repository::entity::detail::modelo::nfce,
                             velk::erp::v10::fiscal::tipo_emissao::normal, s);
  const auto envio = bytes(nfe::nfe_assinada(n, m)), resposta = bytes(nfe::protocolo(k));
  const auto canc = bytes(nfe::evento_assinado(k)), ret = bytes(nfe::ret_lote(nfe::ret_evento(k, "110111")));
  std::vector<documento_eletronico::coluna_xml> lista{{"xml_envio_autorizacao", &envio, nullptr, true},
                                                      {"xml_resposta_autorizacao", &resposta, nullptr, true}};
  if (sit == documento_eletronico::situacao::cancelado) {
    lista.push_back({"xml_envio_cancelamento", &canc, nullptr, true});
    lista.push_back({"xml_resposta_cancelamento", &ret, nullptr, true});
  }
  lista.push_back({});
  EXPECT_TRUE(documento_eletronico::salvar_xmls(xml, d, lista.data(), s)) << s.get_message();
  return k.to_string();
}

// `quantos` copies of a stored document with (unless `com_xml` is false) its
// doce_xml row, made by SQL on the server (no signing: a long history in
// seconds), numbered from `primeiro` in their keys and rows; their XML is
// the original's. The keys, ascending.
inline std::vector<std::string> copiar_documento(TOVRA::Sql::Database& principal, TOVRA::Sql::Database& xml,
                                                 const std::string& chave, std::uint32_t primeiro,
                                                 std::uint32_t quantos, bool com_xml = true) {
  std::vector<std::string> chaves;
  if (quantos == 0) return chaves;
  const QString sequencia = QStringLiteral("seq_%1_to_%2").arg(primeiro).arg(primeiro + quantos - 1);
  const QString nova = QStringLiteral("CONCAT(LEFT(chave, 25), LPAD(seq, 9, '0'), RIGHT(chave, 10))");
  velk::core::v6::result::stack s;
  principal.exec(QStringLiteral("INSERT INTO documento_eletronico (idempresa, situacao, chave, modelo, serie, "
                                "data_autorizacao, protocolo_autorizacao, data_cancelamento, protocolo_cancelamento, "
                                "numero, codigo_numerico_interno, data_emissao, numero_recibo, motivo, tipo_emissao) "
                                "SELECT idempresa, situacao, %1, modelo, serie, data_autorizacao, "
                                "protocolo_autorizacao, data_cancelamento, protocolo_cancelamento, seq, "
                                "codigo_numerico_interno, data_emissao, numero_recibo, motivo, tipo_emissao FROM "
                                "documento_eletronico JOIN %2 WHERE chave = '%3'")
                     .arg(nova, sequencia, QString::fromStdString(chave)),
                 s);
  EXPECT_FALSE(s.failed()) << s.get_message();
  if (com_xml) {
    xml.exec(QStringLiteral("INSERT INTO doce_xml (chave, xml_envio_autorizacao, xml_resposta_autorizacao, "
                            "xml_envio_cancelamento, xml_resposta_cancelamento) SELECT %1, xml_envio_autorizacao, "
                            "xml_resposta_autorizacao, xml_envio_cancelamento, xml_resposta_cancelamento FROM doce_xml "
                            "JOIN %2 WHERE chave = '%3'")
                 .arg(nova, sequencia, QString::fromStdString(chave)),
             s);
    EXPECT_FALSE(s.failed()) << s.get_message();
  }
  for (std::uint32_t n = primeiro; n < primeiro + quantos; ++n) {
    char numero[16];
    std::snprintf(numero, sizeof numero, "%09u", n);
    chaves.push_back(chave.substr(0, 25) + numero + chave.substr(34));
  }
  return chaves;
}

}  // namespace tovra::test
