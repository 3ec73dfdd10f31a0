#include "configuration/type/log.h"

#include "configuration/leitores.h"
#include "velk/configuration/parser/error.h"
#include "velk/core/converter.h"
#include "velk/log/level.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace json = velk::json::v6;
namespace vlog = velk::log::v6;
namespace perr = velk::configuration::v5::parser::error;

core::expected<log> log::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::log, {1});
  if (!lido) return lido.get_error();
  const json::value& raiz = lido.value().documento.get_value();
  log registro;

  auto backends = obter_membro(caminho_raiz, "backends", raiz);
  if (!backends) return backends.get_error();
  const std::string caminho_backends = caminho_membro(caminho_raiz, "backends");
  const json::array* lista = backends.value()->get_array();
  if (lista == nullptr) return perr::make_invalid_value(caminho_backends, perr::invalid_value::wrong_type);
  for (std::size_t i = 0; i < lista->size(); ++i) {
    const std::string c = caminho_elemento(caminho_backends, i);
    const json::string* texto = lista->get(i).get_string();
    if (texto == nullptr) return perr::make_invalid_value(c, perr::invalid_value::wrong_type);
    vlog::backend b{};
    if (core::from_text(b, texto->get_text()) != 0) return perr::make_invalid_value(c, perr::invalid_value::bad_text);
    if (!registro.backends_.insert(b).second) return perr::make_invalid_value(c, perr::invalid_value::repeated);
  }

  auto rules = obter_membro(caminho_raiz, "rules", raiz);
  if (!rules) return rules.get_error();
  const std::string caminho_rules = caminho_membro(caminho_raiz, "rules");
  const json::object* objeto = rules.value()->get_object();
  if (objeto == nullptr) return perr::make_invalid_value(caminho_rules, perr::invalid_value::wrong_type);
  for (const auto& membro : *objeto) {
    const std::string c = caminho_membro(caminho_rules, membro.name);
    const json::string* texto = membro.data.get_string();
    if (texto == nullptr) return perr::make_invalid_value(c, perr::invalid_value::wrong_type);
    vlog::level nivel{};
    if (core::from_text(nivel, texto->get_text()) != 0)
      return perr::make_invalid_value(c, perr::invalid_value::bad_text);
    vlog::rules regra;
    regra.set_level(nivel);
    if (!registro.rules_.emplace(membro.name, regra).second)
      return perr::make_invalid_value(c, perr::invalid_value::repeated);
  }
  return registro;
}

}  // namespace tovra::configuration::type
