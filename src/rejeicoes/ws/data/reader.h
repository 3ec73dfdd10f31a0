#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rejeicoes/ws/data/rejeicao.h"
#include "velk/core/byte_array.h"
#include "velk/core/optional.h"
#include "velk/core/result.h"
#include "velk/json/value.h"

namespace tovra::rejeicoes_app::ws::data {

// Reads the list reply {"data": [record, ...]}. Any failure empties the
// result and leaves the stack failed; the path of the offending value
// ("<doc>.data[0].motivo") is in the item.
std::vector<rejeicao> converter_resposta(const velk::core::v6::byte_array& corpo, velk::core::v6::result::stack& stack);

void converter_objeto(rejeicao& destino, const std::string& caminho, const velk::json::v6::object& objeto,
                      velk::core::v6::result::stack& stack);

void obter_string(std::string& destino, std::string_view nome, const std::string& caminho,
                  const velk::json::v6::object& objeto, velk::core::v6::result::stack& stack);
void obter_string_opcional(velk::core::v6::optional<std::string>& destino, std::string_view nome,
                           const std::string& caminho, const velk::json::v6::object& objeto,
                           velk::core::v6::result::stack& stack);
void obter_lista(std::vector<rejeicao>& destino, std::string_view nome, const std::string& caminho,
                 const velk::json::v6::object& objeto, velk::core::v6::result::stack& stack);

void ler_valor(std::string& destino, const std::string& caminho, const velk::json::v6::value& valor,
               velk::core::v6::result::stack& stack);
void ler_valor(rejeicao& destino, const std::string& caminho, const velk::json::v6::value& valor,
               velk::core::v6::result::stack& stack);
void ler_valor(std::vector<rejeicao>& destino, const std::string& caminho, const velk::json::v6::value& valor,
               velk::core::v6::result::stack& stack);

}  // namespace tovra::rejeicoes_app::ws::data
