#pragma once

#include <string>
#include <vector>

#include "repository/entity/documento_eletronico.h"
#include "velk/core/optional.h"
#include "velk/erp/cnpj.h"
#include "velk/erp/erfb/chave_acesso.h"
#include "velk/erp/erfb/nfe/versao_qrcode.h"
#include "velk/erp/fiscal/nota_fiscal.h"
#include "velk/xml/document.h"

// The requests of the authorisation operations, filled by the front ends.
// Plain values: moved or copied, never shared.
namespace tovra::app::servico::requisicao {

// Who gets a copy of the authorised document's e-mail.
struct opcoes_email {
  std::vector<std::string> cc;
  std::vector<std::string> cco;
  bool anexar_danfe = false;
};

// A document given as XML, already parsed by the front end.
struct autorizar_xml {
  velk::erp::v10::erfb::chave_acesso chave;
  velk::erp::v10::cnpj cnpj;
  velk::xml::v6::document xml;
  velk::core::v6::optional<std::string> token_csc;
  velk::core::v6::optional<std::string> token_id;
  velk::core::v6::optional<opcoes_email> email;
  velk::erp::v10::erfb::nfe::versao_qrcode versao_qrcode = velk::erp::v10::erfb::nfe::versao_qrcode::v2;
  // Where set, the QR code's version is read from it instead, when an
  // NFC-e's QR code is made: a call refused before, or an NF-e, reads
  // nothing.
  velk::erp::v10::erfb::nfe::versao_qrcode (*ler_versao_qrcode)() = nullptr;
};

// A document given as data. A present printer name asks for a print job,
// also when it is empty.
struct autorizar {
  velk::erp::v10::cnpj cnpj;
  velk::core::v6::optional<std::string> token_csc;
  velk::core::v6::optional<std::string> token_id;
  velk::erp::v10::fiscal::nota_fiscal nota_fiscal;
  velk::core::v6::optional<opcoes_email> email;
  velk::core::v6::optional<std::string> impressora;
  velk::core::v6::optional<velk::erp::v10::erfb::nfe::versao_qrcode> versao_qrcode;
};

// A document already registered on the server, sent again from what is stored.
struct autorizar_documento_registrado {
  velk::erp::v10::erfb::chave_acesso chave;
  velk::erp::v10::cnpj cnpj;
  // The situation the caller decided on: a row that another operation
  // moved since is answered as stored, not sent again.
  velk::core::v6::optional<repository::entity::documento_eletronico::situacao> situacao_lida;
  // With it, the count of sends the caller read: a row sent since (by a
  // second resolution that heard the same) is answered as stored.
  velk::core::v6::optional<std::uint32_t> tentativas_lidas;
};

}  // namespace tovra::app::servico::requisicao
