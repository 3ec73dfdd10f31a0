#pragma once

#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include "nfe_exemplo.h"
#include "tovra/grpc/service/doce.grpc.pb.h"
#include "tovra/grpc/service/empresa.grpc.pb.h"
#include "tovra/old-grpc/service/NFe.grpc.pb.h"
#include "velk/xml/document.h"

// Requests of the authorisation road as clients of both gRPC APIs send them,
// shared by the in-process endpoint tests and the whole-system tests: the
// example document of a company (the test world's by default), its key.
namespace tovra::test::pedidos {

inline constexpr const char* cnpj_mundo = "11222333000181";
inline constexpr const char* csc = "0123456789ABCDEF0123456789ABCDEF";

// The 12 digits given and their two check digits: a CNPJ of a company of
// a test's own.
inline std::string cnpj_com_digitos(std::string base) {
  for (int passo = 0; passo < 2; ++passo) {
    int soma = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
      const int peso = static_cast<int>((base.size() - 1 - i) % 8) + 2;
      soma += (base[i] - '0') * peso;
    }
    base += static_cast<char>('0' + (soma % 11 < 2 ? 0 : 11 - soma % 11));
  }
  return base;
}

// `uf`: the state whose authority the document goes to.
inline nfe::opcoes exemplo(velk::erp::v10::erfb::modelo m, std::uint32_t numero, const std::string& cnpj = cnpj_mundo,
                           velk::erp::v10::estado uf = velk::erp::v10::estado::sp) {
  nfe::opcoes o;
  o.modelo = m;
  o.numero = numero;
  o.cnpj = cnpj;
  o.estado = uf;
  return o;
}

inline std::string xml_de(velk::erp::v10::erfb::modelo m, std::uint32_t numero, const std::string& cnpj = cnpj_mundo,
                          velk::erp::v10::estado uf = velk::erp::v10::estado::sp) {
  velk::core::v6::result::stack s;
  return std::string(velk::xml::v6::document(nfe::documento(exemplo(m, numero, cnpj, uf))).save(s).to_string_view());
}

inline std::string chave_de(velk::erp::v10::erfb::modelo m, std::uint32_t numero, const std::string& cnpj = cnpj_mundo,
                            velk::erp::v10::estado uf = velk::erp::v10::estado::sp) {
  return nfe::chave(exemplo(m, numero, cnpj, uf)).to_string();
}

// Current API: DOCe.AutorizarXml with QR-code version 2 (and the CSC of an
// NFC-e), DOCe.Cancelar.
inline tovra::grpc::request::doce::AutorizarXml pedido_autorizar(
    velk::erp::v10::erfb::modelo m, std::uint32_t numero, const std::string& cnpj = cnpj_mundo,
    velk::erp::v10::estado uf = velk::erp::v10::estado::sp) {
  tovra::grpc::request::doce::AutorizarXml r;
  r.set_cnpj(cnpj);
  r.set_chave(chave_de(m, numero, cnpj, uf));
  r.set_xml(xml_de(m, numero, cnpj, uf));
  r.set_versao_qrcode(tovra::grpc::request::doce::AutorizarXml::VERSAOQRCODE_2);
  if (m == velk::erp::v10::erfb::modelo::nfce) {
    r.mutable_token_id()->set_value("000001");
    r.mutable_token_csc()->set_value(csc);
  }
  return r;
}

inline tovra::grpc::request::doce::Cancelar pedido_cancelar(const std::string& k,
                                                            const std::string& cnpj = cnpj_mundo) {
  tovra::grpc::request::doce::Cancelar r;
  r.set_cnpj(cnpj);
  r.set_chave(k);
  r.set_justificativa("Cancelamento por erro de digitacao");
  return r;
}

// Current API: DOCe.CartaCorrecao of sequence 1, dated today at 10:00 -03:00.
inline tovra::grpc::request::doce::CartaCorrecao pedido_carta_correcao(const std::string& k,
                                                                       const std::string& cnpj = cnpj_mundo) {
  tovra::grpc::request::doce::CartaCorrecao r;
  r.set_cnpj(cnpj);
  r.set_chave(k);
  r.set_data_evento(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
  r.set_hora_evento("10:00:00");
  r.set_fuso_evento(static_cast<std::uint32_t>(-10800));
  r.set_numero_sequencial(1);
  r.set_correcao("Correcao do endereco do destinatario da mercadoria");
  return r;
}

// Current API: Empresa.Imprimir of the document's DANFE.
inline tovra::grpc::request::empresa::Imprimir pedido_imprimir(const std::string& k,
                                                               const std::string& cnpj = cnpj_mundo) {
  tovra::grpc::request::empresa::Imprimir r;
  r.set_cnpj(cnpj);
  r.set_chave(k);
  return r;
}

// Current API: Empresa.EnviarEmail of the document with its DANFE to a
// client.
inline tovra::grpc::request::empresa::EnviarEmail pedido_enviar_email(const std::string& k,
                                                                      const std::string& cnpj = cnpj_mundo) {
  tovra::grpc::request::empresa::EnviarEmail r;
  r.set_cnpj(cnpj);
  r.set_chave(k);
  r.set_destinatario("cliente@exemplo.com.br");
  r.set_anexar_danfe(true);
  return r;
}

// Legacy API: NFe.Autorizar from XML.
inline TOVRA::Grpc::Message::RequisicaoAutorizacao pedido_autorizar_legado(
    velk::erp::v10::erfb::modelo m, std::uint32_t numero, const std::string& cnpj = cnpj_mundo,
    velk::erp::v10::estado uf = velk::erp::v10::estado::sp) {
  TOVRA::Grpc::Message::RequisicaoAutorizacao r;
  r.set_cnpj(std::stoull(cnpj));
  r.set_xml(xml_de(m, numero, cnpj, uf));
  if (m == velk::erp::v10::erfb::modelo::nfce) {
    r.set_id_token("000001");
    r.set_csc(csc);
  }
  return r;
}

// Legacy API: NFe.Inutilizar of the NF-e numbers `inicial` to `inicial` + 9
// of the series, year 24.
inline TOVRA::Grpc::Message::RequisicaoInutilizacao pedido_inutilizar_legado(std::uint32_t serie, std::uint32_t inicial,
                                                                             const std::string& cnpj = cnpj_mundo) {
  TOVRA::Grpc::Message::RequisicaoInutilizacao r;
  r.set_cnpj(std::stoull(cnpj));
  r.set_modelo(55);
  r.set_serie(serie);
  r.set_ano(24);
  r.set_numero_inicial(inicial);
  r.set_numero_final(inicial + 9);
  r.set_justificativa("Numeracao pulada por falha do sistema emissor");
  return r;
}

}  // namespace tovra::test::pedidos
