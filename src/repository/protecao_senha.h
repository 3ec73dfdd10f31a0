#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/io/path.h"

// Certificate passwords are stored enciphered with AES-256-GCM under a key
// of the configuration directory. The stored text is the marker followed by
// the base64 of nonce, ciphertext and tag; a text without the marker is a
// password written in clear by an older server.
namespace tovra::repository::protecao_senha {

inline constexpr std::string_view marcador = "$gcm1$";
inline constexpr std::string_view nome_arquivo_chave = "certificados.key";
// The widest password whose protected form fits the column (VARCHAR(255)).
inline constexpr std::size_t tamanho_maximo_senha = 128;

using chave = std::array<std::uint8_t, 32>;

// "tovra-repository-senha-certificado".
class status_category final : public velk::core::v6::result::category {
 public:
  static const status_category& instance();
  const char* name() const noexcept override;
  const char* message(int code) const override;
  // 1: no usable key; `motivo` tells why.
  void create(velk::core::v6::result::stack::item& it, velk::core::v6::result::code<status_category, 1>,
              std::string_view motivo) const;
  // 2: the cipher failed.
  void create(velk::core::v6::result::stack::item&, velk::core::v6::result::code<status_category, 2>) const {}
  // 3: a protected text that does not decipher under the key.
  void create(velk::core::v6::result::stack::item&, velk::core::v6::result::code<status_category, 3>) const {}
  // 4: a password longer than tamanho_maximo_senha.
  void create(velk::core::v6::result::stack::item& it, velk::core::v6::result::code<status_category, 4>,
              std::size_t limite) const;

 private:
  status_category() = default;
};

// The key file of the configuration directory, read with the checks of the
// configuration files (regular file of the server's user, mode 0600): 64
// hexadecimal digits, optionally followed by one line end.
velk::io::v6::path caminho_chave();
velk::core::v6::optional<chave> ler_chave(const velk::io::v6::path& caminho, velk::core::v6::result::stack& stack);

bool protegida(std::string_view armazenada);

// The stored form of a clear password; empty with the stack failed.
std::string proteger(const chave& k, std::string_view senha, velk::core::v6::result::stack& stack);
// The clear password of a protected text; empty with the stack failed.
velk::core::v6::optional<std::string> decifrar(const chave& k, std::string_view armazenada,
                                               velk::core::v6::result::stack& stack);

}  // namespace tovra::repository::protecao_senha
