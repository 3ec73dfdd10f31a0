#include "configuration/type/database.h"

#include "configuration/leitores.h"
#include "velk/configuration/parser/error.h"
#include "velk/configuration/util.h"

namespace tovra::configuration::type {

namespace core = velk::core::v6;
namespace json = velk::json::v6;
namespace perr = velk::configuration::v5::parser::error;

namespace {

// Absent: no limit of the file's own; present, a whole number of at least
// one session (else invalid_value 3).
core::expected<std::optional<std::uint32_t>> obter_max_conexoes(std::string_view caminho, const json::value& valor) {
  auto membro = obter_membro_opcional(caminho, "opt_max_conexoes", valor);
  if (!membro) return membro.get_error();
  if (membro.value() == nullptr) return std::optional<std::uint32_t>{};
  const std::string proprio = caminho_membro(caminho, "opt_max_conexoes");
  auto numero = converter_inteiro(proprio, *membro.value());
  if (!numero) return numero.get_error();
  if (numero.value() < 1 || numero.value() > database_connection::maior_max_conexoes)
    return perr::make_invalid_value(proprio, perr::invalid_value::bad_number);
  return std::optional<std::uint32_t>{numero.value()};
}

}  // namespace

core::expected<database_connection> database_connection::montar(std::string_view caminho, const json::value& valor) {
  database_connection c;
  auto host = obter_texto(caminho, "host", valor);
  if (!host) return host.get_error();
  auto port = obter_porta(caminho, "port", valor);
  if (!port) return port.get_error();
  auto name = obter_texto(caminho, "name", valor);
  if (!name) return name.get_error();
  auto user = obter_texto(caminho, "user", valor);
  if (!user) return user.get_error();
  auto password = obter_texto(caminho, "password", valor);
  if (!password) return password.get_error();
  auto max_conexoes = obter_max_conexoes(caminho, valor);
  if (!max_conexoes) return max_conexoes.get_error();
  c.host_ = std::move(host.value());
  c.port_ = port.value();
  c.name_ = std::move(name.value());
  c.user_ = std::move(user.value());
  c.password_ = velk::configuration::v5::util::decode(password.value());
  c.max_conexoes_ = max_conexoes.value();
  return c;
}

json::object database_connection::gerar() const {
  json::object o;
  o.set_value("host", como_texto(host_));
  o.set_value("port", como_inteiro(port_));
  o.set_value("name", como_texto(name_));
  o.set_value("user", como_texto(user_));
  o.set_value("password", como_texto(velk::configuration::v5::util::encode(password_)));
  if (max_conexoes_) o.set_value("opt_max_conexoes", como_inteiro(*max_conexoes_));
  return o;
}

core::expected<database> database::montar(const core::byte_array& bytes) {
  auto lido = ler_documento(bytes, kind::database, {1});
  if (!lido) return lido.get_error();
  const json::value& raiz = lido.value().documento.get_value();
  auto main = obter_database_connection(caminho_raiz, "main_database", raiz);
  if (!main) return main.get_error();
  auto xml = obter_database_connection(caminho_raiz, "xml_database", raiz);
  if (!xml) return xml.get_error();
  database registro;
  registro.main_database_ = std::move(main.value());
  registro.main_database_.set_database_type(database_type::data);
  registro.xml_database_ = std::move(xml.value());
  registro.xml_database_.set_database_type(database_type::xml);
  return registro;
}

core::expected<core::byte_array> database::gerar(const database& registro) {
  auto raiz = iniciar_objeto(1, kind::database);
  if (!raiz) return raiz.get_error();
  raiz.value().set_value("main_database", json::value{registro.main_database_.gerar()});
  raiz.value().set_value("xml_database", json::value{registro.xml_database_.gerar()});
  return salvar(std::move(raiz.value()));
}

}  // namespace tovra::configuration::type

namespace tovra::configuration {

velk::core::v6::expected<type::database_connection> obter_database_connection(std::string_view pai,
                                                                              std::string_view nome,
                                                                              const velk::json::v6::value& valor_pai) {
  auto membro = obter_membro(pai, nome, valor_pai);
  if (!membro) return membro.get_error();
  return type::database_connection::montar(caminho_membro(pai, nome), *membro.value());
}

}  // namespace tovra::configuration
