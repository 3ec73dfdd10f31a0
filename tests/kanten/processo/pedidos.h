#pragma once

// Requests of the main road for any company: the issuer's CNPJ is the
// caller's, the documents are the fiscal fixtures issued by it.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kanten/message.h"
#include "nfe_exemplo.h"
#include "nota_exemplo.h"
#include "support/certificates.h"
#include "velk/core/result.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/modelo.h"
#include "velk/xml/document.h"

namespace tovra::test::kanten::pedidos {

namespace nk = tovra::network::kanten;
using velk::erp::v10::erfb::chave_acesso;
using velk::erp::v10::erfb::modelo;

inline velk::erp::v10::cnpj cnpj(const std::string& texto) { return velk::erp::v10::cnpj::from_string(texto).value(); }

// `uf`: the state whose authority the document goes to.
inline tovra::test::nfe::opcoes opcoes(const std::string& empresa, modelo m, std::uint32_t numero,
                                       velk::erp::v10::estado uf = velk::erp::v10::estado::sp) {
  tovra::test::nfe::opcoes o;
  o.modelo = m;
  o.numero = numero;
  o.cnpj = empresa;
  o.estado = uf;
  return o;
}

inline chave_acesso chave(const std::string& empresa, modelo m, std::uint32_t numero,
                          velk::erp::v10::estado uf = velk::erp::v10::estado::sp) {
  return tovra::test::nfe::chave(opcoes(empresa, m, numero, uf));
}

// Registration with a certificate of the test authority for the CNPJ; the
// e-mail travels from protocol index 1.
inline nk::message instalacao(const std::string& empresa, std::uint32_t grupo, bool com_email) {
  certificates::options o;
  o.cnpj = empresa;
  o.common_name = "EMPRESA KANTEN LTDA:" + empresa;
  const auto c = certificates::make(o);
  nk::request::instalacao r;
  r.cnpj = cnpj(empresa);
  r.razao_social = QStringLiteral("EMPRESA KANTEN LTDA");
  r.uf = QStringLiteral("SP");
  r.fuso = -10800;
  r.nome_certificado = QStringLiteral("certificado A1");
  r.senha_certificado = QString::fromStdString(o.password);
  r.certificado.assign(c.pkcs12.begin(), c.pkcs12.end());
  r.codigo_grupo = grupo;
  r.nome_grupo = QStringLiteral("GRUPO KANTEN");
  r.token = QStringLiteral("token");
  if (com_email) r.email = QStringLiteral("fiscal@empresa.com.br");
  return nk::message(r);
}

inline velk::erp::v10::fiscal::nota_fiscal nota(const std::string& empresa, modelo m, std::uint32_t numero) {
  auto n = tovra::test::nota::nota(1, chave(empresa, m, numero).to_string());
  n.set_numero(numero);
  if (m == modelo::nfce) n.set_modelo_emissor("65");
  auto emitente = n.get_emitente();
  emitente.set_cnpj(std::optional<velk::erp::v10::cnpj>(cnpj(empresa)));
  n.set_emitente(std::move(emitente));
  return n;
}

inline nk::message autorizar_nfe(const std::string& empresa, std::uint32_t numero) {
  nk::request::autorizacao_nfe r;
  r.cnpj = cnpj(empresa);
  r.nota_fiscal = nota(empresa, modelo::nfe, numero);
  return nk::message(std::in_place_index<8>, r);
}

inline nk::message autorizar_nfce(const std::string& empresa, std::uint32_t numero) {
  nk::request::autorizacao_nfce r;
  r.cnpj = cnpj(empresa);
  r.token_id = "000001";
  r.token_csc = "0123456789ABCDEF0123456789ABCDEF";
  r.nota_fiscal = nota(empresa, modelo::nfce, numero);
  r.versao_qrcode = 1;
  return nk::message(std::in_place_index<6>, r);
}

inline nk::message autorizar_xml_nfe(const std::string& empresa, std::uint32_t numero,
                                     velk::erp::v10::estado uf = velk::erp::v10::estado::sp) {
  velk::core::v6::result::stack s;
  const auto bytes =
      velk::xml::v6::document(tovra::test::nfe::documento(opcoes(empresa, modelo::nfe, numero, uf))).save(s);
  nk::request::autorizacao_xml_nfe r;
  r.cnpj = cnpj(empresa);
  r.xml.assign(bytes.data(), bytes.data() + bytes.size());
  r.chave = chave(empresa, modelo::nfe, numero, uf);
  r.serie = 1;
  r.numero = numero;
  r.codigo_numerico = 12345678;
  r.data_emissao = QDate(2024, 5, 7);
  r.hora_emissao = QTime(10, 30, 0);
  return nk::message(std::in_place_index<9>, r);
}

// An NFC-e as the clients send it: the bare infNFe, the QR code apart.
inline nk::message autorizar_xml_nfce(const std::string& empresa, std::uint32_t numero) {
  const auto k = chave(empresa, modelo::nfce, numero);
  const auto nfe = tovra::test::nfe::documento(opcoes(empresa, modelo::nfce, numero));
  velk::core::v6::result::stack s;
  const auto bytes = velk::xml::v6::document(*nfe.find_child("infNFe")).save(s);
  nk::request::autorizacao_xml_nfce r;
  r.cnpj = cnpj(empresa);
  r.xml.assign(bytes.data(), bytes.data() + bytes.size());
  r.chave = k;
  r.modelo = 65;
  r.serie = 1;
  r.numero = numero;
  r.codigo_numerico = 12345678;
  r.qrcode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + k.to_string() +
             "|2|2|1|0123456789abcdef0123456789abcdef01234567";
  r.data_emissao = QDate(2024, 5, 7);
  r.hora_emissao = QTime(10, 30, 0);
  return nk::message(std::in_place_index<7>, r);
}

inline nk::message carta_correcao(const std::string& empresa, const chave_acesso& k) {
  nk::request::carta_correcao r;
  r.cnpj = cnpj(empresa);
  r.chave = k;
  r.data_evento = QDate::currentDate();
  r.hora_evento = QTime::currentTime();
  r.fuso_evento = -14400;
  r.numero_sequencial = 1;
  r.correcao = QStringLiteral("Correção do endereço do destinatário para Rua Dois, 200");
  return nk::message(std::in_place_index<14>, r);
}

inline nk::message cancelar(const std::string& empresa, const chave_acesso& k) {
  nk::request::cancelar r;
  r.cnpj = cnpj(empresa);
  r.chave = QString::fromStdString(k.to_string());
  r.justificativa = QStringLiteral("Cancelamento por erro de digitacao");
  return nk::message(std::in_place_index<11>, r);
}

inline nk::message inutilizar(const std::string& empresa, std::uint32_t serie, std::uint32_t inicial,
                              std::uint32_t final_) {
  nk::request::inutilizacao r;
  r.cnpj = cnpj(empresa);
  r.modelo = 55;
  r.serie = serie;
  r.ano = 24;
  r.numero_inicial = inicial;
  r.numero_final = final_;
  r.justificativa = QStringLiteral("Numeracao pulada por falha no sistema");
  return nk::message(std::in_place_index<38>, r);
}

// Authorised, cancelled and voided XML of one model of May 2024 (the
// fixtures' month).
inline nk::message download(const std::string& empresa, modelo m, std::uint8_t compactacao) {
  nk::request::download_xml r;
  r.cnpj = cnpj(empresa);
  r.modelo = static_cast<std::uint8_t>(m);
  r.tipo_data = 0;
  r.data_inicial = QDateTime(QDate(2024, 5, 1), QTime(0, 0, 0), Qt::UTC);
  r.data_final = QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59), Qt::UTC);
  r.situacoes = 1 | 2 | 4;
  r.tipo_compactacao = compactacao;
  return nk::message(r);
}

}  // namespace tovra::test::kanten::pedidos
