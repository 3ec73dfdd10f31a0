#include "velk/erp/erfb/nfe/sefaz_data/esquema.h"

#include <map>
#include <memory>
#include <mutex>

#include "velk/xml/document.h"
#include "velk/xml/schema.h"

namespace velk::erp::v10::erfb::nfe::sefaz_data {

namespace {

// A parsed schema is only read by the validations, which may run at once.
std::shared_ptr<const xml::v6::schema> carregar(const std::string& caminho, velk::core::v6::result::stack& stack) {
  static std::mutex trava;
  static std::map<std::string, std::shared_ptr<const xml::v6::schema>> carregados;
  std::lock_guard lock(trava);
  if (auto it = carregados.find(caminho); it != carregados.end()) return it->second;
  auto novo = std::make_shared<xml::v6::schema>();
  if (!novo->load(caminho, stack)) return nullptr;
  carregados.emplace(caminho, novo);
  return novo;
}

}  // namespace

bool validar_esquema(const std::string& pasta, const std::string& arquivo, const xml::v6::element& e,
                     velk::core::v6::result::stack& stack) {
  const auto esquema = carregar(pasta + "/" + arquivo, stack);
  if (!esquema) return false;
  return esquema->validate(xml::v6::document(e), stack);
}

}  // namespace velk::erp::v10::erfb::nfe::sefaz_data
