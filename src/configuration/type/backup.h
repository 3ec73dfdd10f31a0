#pragma once

#include <string>
#include <vector>

#include "velk/core/byte_array.h"
#include "velk/core/date.h"
#include "velk/core/expected.h"
#include "velk/io/path.h"

namespace tovra::configuration::type {

// "backup.json": whether backups are made outside the server, where the
// archives go and at which times of day. The default record (used when the
// file is absent) makes no backup.
class backup {
 public:
  bool realizado_externamente() const noexcept { return realizado_externamente_; }
  // Not in files below version 2, where it reads as false.
  bool realizado_automaticamente() const noexcept { return realizado_automaticamente_; }
  velk::io::v6::path diretorio() const { return velk::io::v6::path{diretorio_}; }
  std::vector<velk::core::v6::time> horarios() const { return horarios_; }

  void set_realizado_externamente(bool v) noexcept { realizado_externamente_ = v; }
  void set_realizado_automaticamente(bool v) noexcept { realizado_automaticamente_ = v; }
  void set_diretorio(std::string v) { diretorio_ = std::move(v); }
  void set_horarios(std::vector<velk::core::v6::time> v) { horarios_ = std::move(v); }

  // Any version; "realizado_automaticamente" is read from version 2 on.
  static velk::core::v6::expected<backup> montar(const velk::core::v6::byte_array& bytes);
  // Always a version-2 file; times as "HH:MM:SS".
  static velk::core::v6::expected<velk::core::v6::byte_array> gerar(const backup& registro);

  friend bool operator==(const backup&, const backup&) = default;

 private:
  bool realizado_externamente_ = true;
  bool realizado_automaticamente_ = false;
  std::string diretorio_;
  std::vector<velk::core::v6::time> horarios_;
};

}  // namespace tovra::configuration::type
