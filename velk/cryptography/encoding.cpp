#include "velk/cryptography/encoding.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <mutex>

#include "velk/cryptography/certificate_result_category.h"

namespace velk::cryptography::v6 {

void load_providers() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] {
    // Loading one provider explicitly stops the default one from loading
    // implicitly, so both are loaded; a missing legacy module is tolerated.
    OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER_load(nullptr, "legacy");
  });
}

std::string to_base64(std::string_view data) {
  std::string saida(4 * ((data.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(saida.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  saida.resize(static_cast<std::size_t>(n));
  return saida;
}

std::string to_base64(const velk::core::v6::byte_array& data) {
  return to_base64(std::string_view(data.chars(), data.size()));
}

velk::core::v6::byte_array from_base64(std::string_view text, velk::core::v6::result::stack& stack) {
  std::string limpo;
  limpo.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') limpo += c;
  auto falha = [&stack] {
    velk::core::v6::result::push<certificate_result_category, 6>(stack, "base64 inválido");
    return velk::core::v6::byte_array();
  };
  if (limpo.size() % 4 != 0) return falha();
  for (std::size_t i = 0; i < limpo.size(); ++i) {
    char c = limpo[i];
    bool valido = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
                  (c == '=' && i + 2 >= limpo.size());
    if (!valido) return falha();
  }
  velk::core::v6::byte_array saida(3 * limpo.size() / 4);
  int n = EVP_DecodeBlock(saida.data(), reinterpret_cast<const unsigned char*>(limpo.data()),
                          static_cast<int>(limpo.size()));
  if (n < 0) return falha();
  std::size_t tamanho = static_cast<std::size_t>(n);
  if (!limpo.empty() && limpo.back() == '=') --tamanho;
  if (limpo.size() >= 2 && limpo[limpo.size() - 2] == '=') --tamanho;
  saida.resize(tamanho);
  return saida;
}

velk::core::v6::byte_array digest(std::string_view data, digest_algorithm algorithm) {
  load_providers();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, algorithm == digest_algorithm::sha1 ? EVP_sha1() : EVP_sha256(),
             nullptr);
  return velk::core::v6::byte_array(md, n);
}

std::string to_hex(const velk::core::v6::byte_array& data) {
  static constexpr char digitos[] = "0123456789abcdef";
  std::string s;
  s.reserve(data.size() * 2);
  for (std::size_t i = 0; i < data.size(); ++i) {
    s += digitos[data[i] >> 4];
    s += digitos[data[i] & 0xF];
  }
  return s;
}

}  // namespace velk::cryptography::v6
