#include "repository/entity/detail/modelo.h"

#include "app/util/fatal.h"

namespace tovra::repository::entity::detail {

std::uint32_t to_value(modelo m) {
  switch (m) {
    case modelo::nfe:
      return 55;
    case modelo::nfce:
      return 65;
  }
  util::fatal("BUG FOUND! UNREACHABLE: tovra::repository::entity::detail::modelo::to_value", 1);
}

bool ler_modelo(std::uint32_t codigo, modelo& m) {
  if (codigo == 55) {
    m = modelo::nfe;
    return true;
  }
  if (codigo == 65) {
    m = modelo::nfce;
    return true;
  }
  return false;
}

modelo from_value(std::uint32_t codigo) {
  modelo m{};
  if (!ler_modelo(codigo, m)) {
    util::fatal("BUG FOUND! UNREACHABLE: tovra::repository::entity::detail::modelo::from_value", 1);
  }
  return m;
}

}  // namespace tovra::repository::entity::detail
