#include "db/info_status.h"

#include "db/sql_error_arguments.h"

namespace tovra::db::info {

void adicionar_erro_sql(velk::core::v6::result::stack::item& item, const TOVRA::Sql::Error& error) {
  detail::adicionar_argumentos_sql(item, error);
}

namespace status {

namespace {

void kind_version(result_category::item& it, configuration::database_type kind, std::uint64_t version) {
  it.set_argument(detail::argumento_tipo, detail::texto_tipo(kind));
  it.set_argument("version", std::to_string(version));
}

void kind_version_table_sql(result_category::item& it, configuration::database_type kind, std::uint64_t version,
                            const std::string& table, const TOVRA::Sql::Error& error) {
  kind_version(it, kind, version);
  it.set_argument("table", table);
  adicionar_erro_sql(it, error);
}

}  // namespace

const result_category& result_category::instance() {
  static const result_category category;
  return category;
}

const char* result_category::name() const noexcept { return "tovra-db-info-result_category"; }

const char* result_category::message(int code) const {
  switch (code) {
    case 1:
    case 2:
      return "Erro ao executar a query";
    case 3:
      return "Erro ao executar um select statement";
    case 4:
      return "Erro prepare statement";
    case 5:
      return "Erro ao executar um update table statement";
    case 6:
      return "Erro ao executar um alter table statement";
    case 7:
      return "Tabela não existe";
    case 8:
      return "Erro ao executar um rename table statement";
    case 9:
      return "Erro ao executar um create table statement";
    case 10:
      return "Não foi possível abrir o arquivo";
    case 11:
      return "Não foi possível ler o arquivo";
    default:
      show_invalid_value_message_and_exit(code);
  }
}

void result_category::create(item& it, code<1>, tipo kind, const std::string& message) const {
  it.set_argument(detail::argumento_tipo, detail::texto_tipo(kind));
  it.set_argument("message", message);
}

void result_category::create(item& it, code<2>, tipo kind, const std::string& message,
                             const TOVRA::Sql::Error& error) const {
  create(it, code<1>{}, kind, message);
  adicionar_erro_sql(it, error);
}

void result_category::create(item& it, code<3>, tipo kind, std::uint64_t version, const std::string& table,
                             const TOVRA::Sql::Error& error) const {
  kind_version_table_sql(it, kind, version, table, error);
}

void result_category::create(item& it, code<4>, tipo kind, std::uint64_t version,
                             const TOVRA::Sql::Error& error) const {
  kind_version(it, kind, version);
  adicionar_erro_sql(it, error);
}

void result_category::create(item& it, code<5>, tipo kind, std::uint64_t version, const std::string& table,
                             const TOVRA::Sql::Error& error) const {
  kind_version_table_sql(it, kind, version, table, error);
}

void result_category::create(item& it, code<6>, tipo kind, std::uint64_t version, const std::string& table,
                             const TOVRA::Sql::Error& error) const {
  kind_version_table_sql(it, kind, version, table, error);
}

void result_category::create(item& it, code<7>, tipo kind, std::uint64_t version, const std::string& table,
                             const TOVRA::Sql::Error& error) const {
  kind_version_table_sql(it, kind, version, table, error);
}

void result_category::create(item& it, code<8>, tipo kind, std::uint64_t version, const std::string& table,
                             const TOVRA::Sql::Error& error) const {
  kind_version_table_sql(it, kind, version, table, error);
}

void result_category::create(item& it, code<9>, tipo kind, std::uint64_t version, const std::string& table,
                             const TOVRA::Sql::Error& error) const {
  kind_version_table_sql(it, kind, version, table, error);
}

void result_category::create(item& it, code<10>, tipo kind, std::uint64_t version, const std::string& file_name) const {
  kind_version(it, kind, version);
  it.set_argument("file_name", file_name);
}

void result_category::create(item& it, code<11>, tipo kind, std::uint64_t version, const std::string& file_name) const {
  kind_version(it, kind, version);
  it.set_argument("file_name", file_name);
}

}  // namespace status
}  // namespace tovra::db::info
