#pragma once

#include <string>

namespace tovra::app {

// The fixed directories of the system. Each may be replaced for the whole
// process by an absolute path in TOVRA_CONFIG_DIR, TOVRA_DATA_DIR or
// TOVRA_SHARE_DIR; a value that is empty or not absolute is ignored.
struct diretorios {
  std::string configuracao;   // "/etc/opt/maronvelis/tovra"
  std::string dados;          // "/var/opt/TOVRA"
  std::string compartilhado;  // "/usr/share/maronvelis/tovra"
};

// Resolved on the first call (main makes it first) and never again.
const diretorios& obter_diretorios();

}  // namespace tovra::app
