#include "velk/cryptography/certificate_result_category.h"

namespace velk::cryptography::v6 {

const certificate_result_category& certificate_result_category::instance() {
  static const certificate_result_category c;
  return c;
}

const char* certificate_result_category::name() const noexcept { return "velk-cryptography-certificate"; }

const char* certificate_result_category::message(int code) const {
  switch (code) {
    case 1:
      return "Não foi possível ler o arquivo PKCS#12";
    case 2:
      return "A senha do arquivo PKCS#12 está incorreta";
    case 3:
      return "O arquivo PKCS#12 não possui certificado ou chave privada";
    case 4:
      return "Não foi possível codificar o certificado";
    case 5:
      return "Não foi possível assinar os dados";
    case 6:
      return "Não foi possível decodificar os dados";
  }
  show_invalid_value_message_and_exit(code);
}

}  // namespace velk::cryptography::v6
