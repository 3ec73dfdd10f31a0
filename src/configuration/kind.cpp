#include "configuration/kind.h"

#include <cstring>

namespace tovra::configuration {

namespace {

struct entrada {
  std::string_view texto;
  std::string_view arquivo;
};

constexpr entrada tabela[] = {
    {"database", "database.json"},
    {"log", "log.json"},
    {"proxy", "proxy.json"},
    {"tovra_backup", "backup.json"},
    {"tovra_cancelamento", "cancelamento.json"},
    {"tovra_contingencia", "contingencia.json"},
    {"tovra_uf", "uf.json"},
    {"tovra_web_server", "web_server.json"},
    {"tovra_service", "tovra_service.json"},
    {"xml_exporter_api_authorization", "api_authorization.json"},
    {"xml_exporter_api_login", "api_login.json"},
    {"xml_exporter_api_url", "api_url.json"},
    {"xml_exporter_service", "xml_exporter_service.json"},
};

constexpr std::size_t maior_texto = 30;

bool valido(kind value) {
  const auto v = static_cast<std::int32_t>(value);
  return v >= 0 && v < static_cast<std::int32_t>(std::size(tabela));
}

}  // namespace

std::string_view texto(kind value) { return valido(value) ? tabela[static_cast<std::size_t>(value)].texto : ""; }

std::string_view nome_arquivo(kind value) {
  return valido(value) ? tabela[static_cast<std::size_t>(value)].arquivo : "";
}

int to_chars(char* buffer, std::size_t& size, kind value) {
  if (size < maior_texto) {
    size = maior_texto;
    return 1;
  }
  if (!valido(value)) return 3;
  const auto t = texto(value);
  std::memcpy(buffer, t.data(), t.size());
  size = t.size();
  return 0;
}

int from_chars(kind& value, std::string_view text) {
  for (std::size_t i = 0; i < std::size(tabela); ++i) {
    if (tabela[i].texto == text) {
      value = static_cast<kind>(i);
      return 0;
    }
  }
  return 3;
}

int from_chars(kind& value, const char* text, std::ptrdiff_t length) {
  if (text == nullptr || length < 0) return 3;
  return from_chars(value, std::string_view(text, static_cast<std::size_t>(length)));
}

}  // namespace tovra::configuration
