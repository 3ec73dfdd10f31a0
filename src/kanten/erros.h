#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "velk/core/error.h"
#include "velk/core/variant.h"

namespace tovra::network::error {

// Failures of the nanaimo packet layer.
class nanaimo {
 public:
  static constexpr std::int32_t versao_nao_suportada = 0;
  static constexpr std::int32_t tipo_pacote_inesperado = 1;
  static constexpr std::int32_t tamanho_pacote_invalido = 2;

  explicit nanaimo(std::int32_t codigo) : codigo_(codigo) {}
  std::int32_t get_codigo() const noexcept { return codigo_; }
  std::string message() const;

 private:
  std::int32_t codigo_;
};

// Failures of the kanten message layer.
class kanten {
 public:
  static constexpr std::int32_t tipo_pacote_inesperado = 0;
  static constexpr std::int32_t tamanho_pacote_inesperado = 1;
  static constexpr std::int32_t cabecalho_invalido = 2;
  static constexpr std::int32_t erro_desconhecido = 3;

  explicit kanten(std::int32_t codigo) : codigo_(codigo) {}
  std::int32_t get_codigo() const noexcept { return codigo_; }
  std::string message() const;

 private:
  std::int32_t codigo_;
};

}  // namespace tovra::network::error

namespace tovra::network::kanten {

// Why a received message could not be stored as a message alternative.
struct invalid_id {
  std::uint16_t id = 0;
};
struct deserialization {
  std::uint16_t id = 0;
  std::int32_t protocolo = 0;
};

class message_storage_error : public velk::core::v6::variant<std::monostate, invalid_id, deserialization> {
 public:
  using velk::core::v6::variant<std::monostate, invalid_id, deserialization>::variant;
  std::string message() const;
};

}  // namespace tovra::network::kanten
