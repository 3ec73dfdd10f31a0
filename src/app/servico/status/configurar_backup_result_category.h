#pragma once

#include <cstdint>
#include <string_view>

#include "app/servico/status/categoria_base.h"

namespace tovra::app::servico::status {

// Result category "tovra-app-servico-configurarbackup".
class configurar_backup_result_category final : public velk::core::v6::result::category {
 public:
  static const configurar_backup_result_category& instance();

  const char* name() const noexcept override;
  const char* message(int code) const override;

  void create(velk::core::v6::result::stack::item& item,
              velk::core::v6::result::code<configurar_backup_result_category, 1>, std::string_view file_path) const {
    item.set_argument("file_path", file_path);
  }
  void create(velk::core::v6::result::stack::item& item,
              velk::core::v6::result::code<configurar_backup_result_category, 2>, std::string_view file_path,
              std::string_view message) const {
    item.set_argument("file_path", file_path);
    item.set_argument("message", message);
  }
  void create(velk::core::v6::result::stack::item& item,
              velk::core::v6::result::code<configurar_backup_result_category, 3>, std::string_view file_path,
              std::string_view message) const {
    item.set_argument("file_path", file_path);
    item.set_argument("message", message);
  }
  void create(velk::core::v6::result::stack::item&,
              velk::core::v6::result::code<configurar_backup_result_category, 4>) const {}
  void create(velk::core::v6::result::stack::item& item,
              velk::core::v6::result::code<configurar_backup_result_category, 5>, std::string_view message) const {
    item.set_argument("message", message);
  }
  void create(velk::core::v6::result::stack::item& item,
              velk::core::v6::result::code<configurar_backup_result_category, 6>, std::string_view message) const {
    item.set_argument("message", message);
  }
  void create(velk::core::v6::result::stack::item& item,
              velk::core::v6::result::code<configurar_backup_result_category, 7>, std::string_view message) const {
    item.set_argument("message", message);
  }
  void create(velk::core::v6::result::stack::item& item,
              velk::core::v6::result::code<configurar_backup_result_category, 8>, std::string_view message) const {
    item.set_argument("message", message);
  }

 private:
  configurar_backup_result_category() = default;
};

}  // namespace tovra::app::servico::status
