#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "configuration/database_type.h"
#include "velk/core/byte_array.h"
#include "velk/core/expected.h"
#include "velk/json/value.h"

namespace tovra::configuration::type {

// One database's connection entry of "database.json"; the password is held
// decoded and must never be logged.
class database_connection {
 public:
  std::uint32_t port() const noexcept { return port_; }
  std::string host() const { return host_; }
  std::string name() const { return name_; }
  std::string user() const { return user_; }
  std::string password() const { return password_; }
  configuration::database_type database_type() const noexcept { return database_type_; }
  // "opt_max_conexoes": the most sessions the server holds open to the
  // database at once, 1 to maior_max_conexoes; absent, the server's default.
  std::optional<std::uint32_t> opt_max_conexoes() const noexcept { return max_conexoes_; }

  void set_port(std::uint32_t port) noexcept { port_ = port; }
  void set_host(std::string host) { host_ = std::move(host); }
  void set_name(std::string name) { name_ = std::move(name); }
  void set_user(std::string user) { user_ = std::move(user); }
  void set_password(std::string password) { password_ = std::move(password); }
  void set_database_type(configuration::database_type t) noexcept { database_type_ = t; }
  void set_opt_max_conexoes(std::optional<std::uint32_t> n) noexcept { max_conexoes_ = n; }

  static constexpr std::uint32_t maior_max_conexoes = 10000;

  static velk::core::v6::expected<database_connection> montar(std::string_view caminho,
                                                              const velk::json::v6::value& valor);
  velk::json::v6::object gerar() const;

  friend bool operator==(const database_connection&, const database_connection&) = default;

 private:
  std::uint32_t port_ = 0;
  std::string host_;
  std::string name_;
  std::string user_;
  std::string password_;
  configuration::database_type database_type_ = configuration::database_type::data;
  std::optional<std::uint32_t> max_conexoes_;
};

// "database.json": the main and the XML database.
class database {
 public:
  database_connection main_database() const { return main_database_; }
  database_connection xml_database() const { return xml_database_; }
  void set_main_database(database_connection c) { main_database_ = std::move(c); }
  void set_xml_database(database_connection c) { xml_database_ = std::move(c); }

  static velk::core::v6::expected<database> montar(const velk::core::v6::byte_array& bytes);
  static velk::core::v6::expected<velk::core::v6::byte_array> gerar(const database& registro);

  friend bool operator==(const database&, const database&) = default;

 private:
  database_connection main_database_;
  database_connection xml_database_;
};

}  // namespace tovra::configuration::type

namespace tovra::configuration {

velk::core::v6::expected<type::database_connection> obter_database_connection(std::string_view pai,
                                                                              std::string_view nome,
                                                                              const velk::json::v6::value& valor_pai);

}  // namespace tovra::configuration
