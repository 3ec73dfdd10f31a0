#pragma once

#include <cstdint>
#include <string>

#include "velk/core/error.h"

namespace tovra::configuration::error {

class general_error {
 public:
  explicit general_error(std::string texto) : texto_(std::move(texto)) {}
  const std::string& texto() const noexcept { return texto_; }
  std::string message() const { return "General Error: " + texto_; }

 private:
  std::string texto_;
};

class unsupported_version {
 public:
  explicit unsupported_version(std::uint32_t versao) : versao_(versao) {}
  std::uint32_t versao() const noexcept { return versao_; }
  std::string message() const;

 private:
  std::uint32_t versao_;
};

class kind_mismatch {
 public:
  std::string message() const { return "Kind do documento difere do esperado"; }
};

class unsupported_kind {
 public:
  std::string message() const { return "Tipo de configuração não suportado"; }
};

class parsing_failure {
 public:
  enum code : std::int32_t { wrong_type = 0, missing_field = 1, bad_value = 2, conversion_error = 3 };

  parsing_failure(std::int32_t codigo, std::string campo) : codigo_(codigo), campo_(std::move(campo)) {}
  std::int32_t codigo() const noexcept { return codigo_; }
  const std::string& campo() const noexcept { return campo_; }
  std::string message() const;

 private:
  std::int32_t codigo_;
  std::string campo_;
};

inline velk::core::v6::error make_general_error(std::string texto) {
  return velk::core::v6::make_error(general_error(std::move(texto)));
}

}  // namespace tovra::configuration::error

namespace tovra::configuration::type::error {

// Vocabulary of file faults kept for the configuration records; the checked
// read reports with tovra::app::configuration::type::error::general.
class file {
 public:
  enum code : std::int32_t {
    not_found = 0,
    type_differs = 1,
    owner_differs = 2,
    permissions_differ = 3,
    too_large = 4
  };

  explicit file(std::int32_t codigo) : codigo_(codigo) {}
  std::int32_t codigo() const noexcept { return codigo_; }
  std::string message() const;

 private:
  std::int32_t codigo_;
};

}  // namespace tovra::configuration::type::error
