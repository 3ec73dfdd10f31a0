#include "app/diretorios.h"

#include "app/util/ambiente.h"

namespace tovra::app {

namespace {

std::string resolver(const char* variavel, const char* padrao) {
  std::string valor = util::obter_variavel_ambiente(variavel);
  if (valor.empty() || valor.front() != '/') return padrao;
  while (valor.size() > 1 && valor.back() == '/') valor.pop_back();
  return valor;
}

}  // namespace

const diretorios& obter_diretorios() {
  static const diretorios resolvidos{
      resolver("TOVRA_CONFIG_DIR", "/etc/opt/maronvelis/tovra"),
      resolver("TOVRA_DATA_DIR", "/var/opt/TOVRA"),
      resolver("TOVRA_SHARE_DIR", "/usr/share/maronvelis/tovra"),
  };
  return resolvidos;
}

}  // namespace tovra::app
