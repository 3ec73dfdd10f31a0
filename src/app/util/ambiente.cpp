#include "app/util/ambiente.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace tovra::util {

namespace {

std::mutex& mutex_ambiente() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

bool existe_variavel_ambiente(velk::core::v6::string_view nome) {
  std::string terminado(nome);
  std::lock_guard lock(mutex_ambiente());
  return std::getenv(terminado.c_str()) != nullptr;
}

std::string obter_variavel_ambiente(velk::core::v6::string_view nome) {
  std::string terminado(nome);
  std::lock_guard lock(mutex_ambiente());
  const char* valor = std::getenv(terminado.c_str());
  return valor ? std::string(valor) : std::string();
}

void definir_variavel_ambiente(velk::core::v6::string_view nome, velk::core::v6::string_view valor) {
  std::string nome_terminado(nome);
  std::string valor_terminado(valor);
  std::lock_guard lock(mutex_ambiente());
  ::setenv(nome_terminado.c_str(), valor_terminado.c_str(), 1);
}

std::map<std::string, std::string> obter_variaveis_ambiente() {
  std::map<std::string, std::string> variaveis;
  std::lock_guard lock(mutex_ambiente());
  for (char** entrada = environ; entrada != nullptr && *entrada != nullptr; ++entrada) {
    const char* texto = *entrada;
    const char* igual = std::strchr(texto, '=');
    if (*texto == '\0' || igual == nullptr) continue;
    variaveis.emplace(std::string(texto, igual), std::string(igual + 1));
  }
  return variaveis;
}

}  // namespace tovra::util
