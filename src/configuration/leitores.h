#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/kind.h"
#include "configuration/tipo_servico.h"
#include "velk/core/byte_array.h"
#include "velk/core/converter.h"
#include "velk/core/date.h"
#include "velk/core/expected.h"
#include "velk/json/document.h"
#include "velk/json/value.h"

// Shared machinery of the configuration builders and writers: member paths,
// field readers and value converters. Every failure is an error value that
// names the member path ("<doc>", "<doc>.a.b", "<doc>.lista[2]").
namespace tovra::configuration {

inline constexpr std::string_view caminho_raiz = "<doc>";

std::string caminho_membro(std::string_view pai, std::string_view nome);
std::string caminho_elemento(std::string_view pai, std::size_t indice);

// The parent must be an object (else invalid_value 0 at the parent's path)
// holding the member exactly once (absent: field_not_found; repeated:
// invalid_value 1, both at the member's path).
velk::core::v6::expected<const velk::json::v6::value*> obter_membro(std::string_view pai, std::string_view nome,
                                                                    const velk::json::v6::value& valor_pai);
// As obter_membro, but an absent member gives nullptr.
velk::core::v6::expected<const velk::json::v6::value*> obter_membro_opcional(std::string_view pai,
                                                                             std::string_view nome,
                                                                             const velk::json::v6::value& valor_pai);

// Field readers: parent path, member name, parent value.
velk::core::v6::expected<std::uint32_t> obter_inteiro(std::string_view pai, std::string_view nome,
                                                      const velk::json::v6::value& valor_pai);
// A TCP port: an integer member up to 65535 (above: invalid_value 3). A port
// the socket layer would cut or drop must never reach it.
inline constexpr std::uint32_t maior_porta = 65535;
velk::core::v6::expected<std::uint32_t> obter_porta(std::string_view pai, std::string_view nome,
                                                    const velk::json::v6::value& valor_pai);
velk::core::v6::expected<bool> obter_booleano(std::string_view pai, std::string_view nome,
                                              const velk::json::v6::value& valor_pai);
velk::core::v6::expected<std::string> obter_texto(std::string_view pai, std::string_view nome,
                                                  const velk::json::v6::value& valor_pai);
velk::core::v6::expected<kind> obter_kind(std::string_view pai, std::string_view nome,
                                          const velk::json::v6::value& valor_pai);
velk::core::v6::expected<std::vector<velk::core::v6::time>> obter_lista_horarios(
    std::string_view pai, std::string_view nome, const velk::json::v6::value& valor_pai);

// Value converters: the value's own path and the value.
// A number whose integer lies in 0..4294967295 (else invalid_value 3; not a
// number: 0). A number with a fraction or exponent is no integer (code 3).
velk::core::v6::expected<std::uint32_t> converter_inteiro(std::string_view caminho, const velk::json::v6::value& valor);
// A number whose integer lies in the signed 32-bit range.
velk::core::v6::expected<std::int32_t> converter_inteiro_32(std::string_view caminho,
                                                            const velk::json::v6::value& valor);
velk::core::v6::expected<std::string> converter_texto(std::string_view caminho, const velk::json::v6::value& valor);
velk::core::v6::expected<kind> converter_kind(std::string_view caminho, const velk::json::v6::value& valor);
velk::core::v6::expected<std::vector<velk::core::v6::time>> converter_lista_horarios(
    std::string_view caminho, const velk::json::v6::value& valor);
velk::core::v6::expected<tipo_servico> converter_tipo_servico(std::string_view caminho,
                                                              const velk::json::v6::value& valor);

// Steps 1 to 5 of every builder: load, "version", "kind", kind check, then
// the version check when a list of versions is given.
struct documento_lido {
  velk::json::v6::document documento;
  std::uint32_t versao = 0;
};
velk::core::v6::expected<documento_lido> ler_documento(const velk::core::v6::byte_array& bytes, kind proprio,
                                                       std::initializer_list<std::uint32_t> versoes);
// The same without the version check (the backup builder takes any).
velk::core::v6::expected<documento_lido> ler_documento(const velk::core::v6::byte_array& bytes, kind proprio);

// Writer helpers: the root object with "version" and "kind", and the save.
velk::core::v6::expected<velk::json::v6::object> iniciar_objeto(std::uint32_t versao, kind proprio);
velk::core::v6::expected<velk::core::v6::byte_array> salvar(velk::json::v6::object raiz);

// A member or element of the wrong JSON type at `caminho`.
velk::core::v6::error tipo_errado(std::string_view caminho);

// A value's text through its chars_converter; a failed conversion is a
// general_error with the converter category's message.
velk::core::v6::error erro_conversao(int status);
template <class T>
velk::core::v6::expected<std::string> escrever_texto(const T& valor) {
  std::string texto;
  const int status = velk::core::v6::make_text(valor, texto);
  if (status != 0) return erro_conversao(status);
  return texto;
}

velk::json::v6::value como_texto(std::string texto);
velk::json::v6::value como_inteiro(std::int64_t numero);
velk::json::v6::value como_booleano(bool valor);

}  // namespace tovra::configuration
