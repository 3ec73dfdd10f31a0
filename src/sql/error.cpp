#include "sql/error.h"

#include "sql/fatal.h"

#include <string>

namespace TOVRA::Sql {

namespace {

constexpr int kMaxCode = 16;

const char* codeText(int value, bool statusText) {
  switch (value) {
    case 1:
      return "O banco de dados já está conectado";
    case 2:
      return statusText ? "Memoria insuficiente" : "Memoria insulficiente";
    case 3:
      return "A URL informada é invalida";
    case 4:
      return "Foi especificada uma opção desconhecida na URL de conexão";
    case 5:
      return "O valor informado para alguma opção de conexão não é valido";
    case 6:
      return "Charset não suportado";
    case 7:
      return "Não conectado ao banco de dados";
    case 8:
      return "O resultado possui algum valor em um formado não suportado";
    case 9:
      return "Driver não encontrado";
    case 10:
      return "Nome do parametro não encontrado no prepared statement";
    case 11:
      return "A quantidade de parametros informada no prepared statement é invalida ou não suportada";
    case 12:
      return "Driver-specific error";
    case 13:
      return "O banco de dados recusou a transação por conflito com outra transação";
    case 14:
      return "O servidor de banco de dados ainda não está pronto para uso";
    case 15:
      return "A conexão com o banco de dados foi perdida durante o comando";
    case 16:
      return "Nenhuma conexão com o banco de dados ficou livre dentro do prazo";
    default:
      return nullptr;
  }
}

class SqlErrorCat final : public std::error_category {
 public:
  const char* name() const noexcept override { return "TOVRA SQL"; }

  std::string message(int value) const override {
    const char* text = codeText(value, false);
    if (text == nullptr) {
      detail::unreachable("SqlErrorCat::message");
    }
    return text;
  }

  bool equivalent(int, const std::error_condition&) const noexcept override { return false; }
  bool equivalent(const std::error_code&, int) const noexcept override { return false; }
};

}  // namespace

DriverError::DriverError(QString code, QString sqlState, QString message)
    : m_code(std::move(code)), m_sqlState(std::move(sqlState)), m_message(std::move(message)) {}

QString DriverError::code() const { return m_code; }
QString DriverError::sqlState() const { return m_sqlState; }
QString DriverError::message() const { return m_message; }

Error::Error() : m_code(0, std::generic_category()) {}

Error::Error(int value, std::optional<DriverError> driverError)
    : m_code(make_error_code(value)), m_driverError(std::move(driverError)) {}

std::error_code Error::code() const { return m_code; }
std::optional<DriverError> Error::driverError() const { return m_driverError; }
bool Error::hasError() const { return m_code.value() != 0; }

void Error::set(int value) {
  m_code = make_error_code(value);
  m_driverError.reset();
}

void Error::clear() { set(0); }

const std::error_category& sqlErrorCategory() {
  static const SqlErrorCat category;
  return category;
}

std::error_code make_error_code(int value) { return std::error_code(value, sqlErrorCategory()); }

}  // namespace TOVRA::Sql

namespace tovra::sql {

const status_category& status_category::instance() {
  static const status_category category;
  return category;
}

const char* status_category::name() const noexcept { return "tovra-sql-category"; }

const char* status_category::message(int code) const {
  const char* text = TOVRA::Sql::codeText(code, true);
  if (text == nullptr) {
    show_invalid_value_message_and_exit(code);
  }
  return text;
}

velk::core::v6::result::stack to_result_stack(const TOVRA::Sql::Error& error) {
  velk::core::v6::result::stack stack;
  const std::error_code code = error.code();
  if (code.value() == 0 || &code.category() != &TOVRA::Sql::sqlErrorCategory() ||
      static_cast<unsigned>(code.value()) > static_cast<unsigned>(TOVRA::Sql::kMaxCode)) {
    return stack;
  }
  auto& item = stack.push_item(status_category::instance(), code.value());
  // The client library's details go with every code mapped from its
  // errors alone; the codes it shares with the layer's own checks carry none.
  if (code.value() >= 12) {
    const auto details = error.driverError();
    if (details) {
      item.set_argument("driver_code", details->code().toStdString());
      item.set_argument("driver_message", details->message().toStdString());
      item.set_argument("driver_sqlstate", details->sqlState().toStdString());
    }
  }
  return stack;
}

}  // namespace tovra::sql
