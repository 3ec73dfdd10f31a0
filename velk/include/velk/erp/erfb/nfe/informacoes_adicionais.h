#pragma once

#include <string>

#include "velk/core/optional.h"
#include "velk/erp/erfb/nfe/versao_qrcode.h"

namespace velk::erp::v10::erfb::nfe {

// A state's NFC-e QR-code settings for one environment: the QR-code version,
// the key-query address (urlChave) and the QR-code address.
class informacoes_adicionais {
 public:
  informacoes_adicionais() = default;
  informacoes_adicionais(versao_qrcode versao, velk::core::v6::optional<std::string> url_chave, std::string url_qrcode)
      : versao_(versao), url_chave_(std::move(url_chave)), url_qrcode_(std::move(url_qrcode)) {}

  versao_qrcode get_versao_qrcode() const { return versao_; }
  const velk::core::v6::optional<std::string>& get_url_chave() const { return url_chave_; }
  const std::string& get_url_qrcode() const { return url_qrcode_; }

 private:
  versao_qrcode versao_ = versao_qrcode::v1;
  velk::core::v6::optional<std::string> url_chave_;
  std::string url_qrcode_;
};

}  // namespace velk::erp::v10::erfb::nfe
