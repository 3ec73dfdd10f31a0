#pragma once

#include <cstdint>
#include <string>

#include "configuration/kind.h"
#include "velk/core/byte_array.h"
#include "velk/core/expected.h"
#include "velk/io/path.h"
#include "velk/io/permission.h"

// Locating, reading and writing the files of the configuration directory.
namespace tovra::app::configuration {

// The only permission set a configuration file may carry (0600), also the
// set of a file that gravar_arquivo creates.
inline constexpr velk::io::v6::permission_set permissoes_prescritas = velk::io::v6::owner_read_write;
inline constexpr std::uint64_t tamanho_maximo = 1048576;

// The configuration directory: "/etc/opt/maronvelis/tovra" unless the
// process was started with TOVRA_CONFIG_DIR; resolved once.
const velk::io::v6::path& diretorio();

// The kind's file in the configuration directory; "/Configuracao/Invalida"
// for a value outside the kinds.
velk::io::v6::path obter_caminho_arquivo(tovra::configuration::kind k);

// The whole content of a regular file owned by the process user, with
// exactly the prescribed permissions and at most 1,048,576 bytes. A final
// symbolic link is not followed, and the checks are made on the opened
// descriptor, so they and the read see the same file.
velk::core::v6::expected<velk::core::v6::byte_array> ler_arquivo(const velk::io::v6::path& caminho);

// Replaces the file's content after the same type, owner and permission
// checks (no size check), or creates it with the prescribed permissions.
velk::core::v6::expected<void> gravar_arquivo(const velk::io::v6::path& caminho,
                                              const velk::core::v6::byte_array& bytes);

}  // namespace tovra::app::configuration

namespace tovra::app::configuration::type::error {

// A configuration file refused by the checks; message "<code text>: <path>".
class general {
 public:
  enum code : std::int32_t {
    not_found = 0,
    type_differs = 1,
    owner_differs = 2,
    permissions_differ = 3,
    too_large = 4,
    unknown = 5,
  };

  general(std::int32_t codigo, velk::io::v6::path caminho) : codigo_(codigo), caminho_(std::move(caminho)) {}
  std::int32_t get_code() const noexcept { return codigo_; }
  const velk::io::v6::path& get_path() const noexcept { return caminho_; }
  std::string message() const;

 private:
  std::int32_t codigo_;
  velk::io::v6::path caminho_;
};

}  // namespace tovra::app::configuration::type::error
