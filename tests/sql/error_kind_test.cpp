#include "sql/error_kind.h"
#include "sql/mysql/connection.h"
#include "velk/core/converter_result_category.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TOVRA::Sql::DriverError;
using TOVRA::Sql::Error;
using TOVRA::Sql::ErrorKind;

// From the client library's number and SQLSTATE to the SQL record, its
// stack item and back to the kind: each way a caller may meet the failure.
TEST(SqlErrorKind, ClientErrorsMapToTheirCodeAndKindOnEveryPath) {
  struct caso {
    unsigned int numero;
    const char* sqlstate;
    int codigo;
    ErrorKind tipo;
  };
  const caso casos[] = {
      {1213, "40001", 13, ErrorKind::Conflict},
      // A serialization failure under another number is a conflict too.
      {1949, "40001", 13, ErrorKind::Conflict},
      {1047, "08S01", 14, ErrorKind::NodeNotReady},
      {1062, "23000", 12, ErrorKind::DuplicateKey},
      {1586, "23000", 12, ErrorKind::DuplicateKey},
      // A session cut off under its statement, whose outcome is unknown.
      {2006, "HY000", 15, ErrorKind::ConnectionLost},
      {2013, "HY000", 15, ErrorKind::ConnectionLost},
      {2055, "HY000", 15, ErrorKind::ConnectionLost},
      {1927, "70100", 15, ErrorKind::ConnectionLost},
      {1053, "08S01", 15, ErrorKind::ConnectionLost},
      // No session to begin with: the server could not be reached.
      {2003, "HY000", 12, ErrorKind::ConnectionLost},
      // A lock wait that timed out rolled back only its statement: not a
      // conflict to run the transaction again for.
      {1205, "HY000", 12, ErrorKind::Other},
      {1146, "42S02", 12, ErrorKind::Other},
      {2008, "HY000", 2, ErrorKind::Other},
      {2058, "HY000", 1, ErrorKind::Other},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    const Error erro = TOVRA::Sql::detail::mysql::errorFromDriver(c.numero, QStringLiteral("mensagem ç"),
                                                                  QString::fromLatin1(c.sqlstate));
    EXPECT_EQ(erro.code().value(), c.codigo);
    ASSERT_TRUE(erro.driverError());
    EXPECT_EQ(TOVRA::Sql::errorKind(erro), c.tipo);
    EXPECT_EQ(TOVRA::Sql::errorKind(c.numero, QString::fromLatin1(c.sqlstate)), c.tipo);

    auto pilha = tovra::sql::to_result_stack(erro);
    ASSERT_EQ(pilha.size(), 1u);
    EXPECT_EQ(pilha.get_value(), c.codigo);
    EXPECT_EQ(tovra::sql::error_kind(pilha), c.tipo);
    // An item of another layer pushed over it does not hide it.
    velk::core::v6::result::push<velk::core::v6::converter_result_category, 2>(pilha);
    EXPECT_EQ(tovra::sql::error_kind(pilha), c.tipo);
  }
}

TEST(SqlErrorKind, NewCodesNameTheRefusalAndKeepTheDriverDetails) {
  const auto conflito = tovra::sql::to_result_stack(
      TOVRA::Sql::detail::mysql::errorFromDriver(1213, QStringLiteral("Deadlock found"), QStringLiteral("40001")));
  EXPECT_STREQ(conflito.get_message(), "O banco de dados recusou a transação por conflito com outra transação");
  ASSERT_EQ(conflito.get_argument_range().size(), 3u);
  EXPECT_EQ(conflito.get_argument_range()[0].get_value(), "1213");
  EXPECT_EQ(TOVRA::Sql::make_error_code(14).message(), "O servidor de banco de dados ainda não está pronto para uso");
  const auto cortada = tovra::sql::to_result_stack(TOVRA::Sql::detail::mysql::errorFromDriver(
      2013, QStringLiteral("Lost connection to server during query"), QStringLiteral("HY000")));
  EXPECT_STREQ(cortada.get_message(), "A conexão com o banco de dados foi perdida durante o comando");
  ASSERT_EQ(cortada.get_argument_range().size(), 3u);
  EXPECT_EQ(cortada.get_argument_range()[0].get_value(), "2013");
  // No connection free in time: the layer's own, without driver details.
  const auto sem_conexao = tovra::sql::to_result_stack(Error(16));
  EXPECT_STREQ(sem_conexao.get_message(), "Nenhuma conexão com o banco de dados ficou livre dentro do prazo");
  EXPECT_TRUE(sem_conexao.get_argument_range().empty());

  // The layer's own codes: not connected, and no connection free in time,
  // count as a lost connection; the others (and a record without an error,
  // or of a foreign category) do not.
  EXPECT_EQ(TOVRA::Sql::errorKind(Error(7)), ErrorKind::ConnectionLost);
  EXPECT_EQ(TOVRA::Sql::errorKind(Error(15)), ErrorKind::ConnectionLost);
  EXPECT_EQ(TOVRA::Sql::errorKind(Error(16)), ErrorKind::ConnectionLost);
  EXPECT_EQ(TOVRA::Sql::errorKind(Error(11)), ErrorKind::Other);
  EXPECT_EQ(TOVRA::Sql::errorKind(Error()), ErrorKind::None);
  EXPECT_EQ(TOVRA::Sql::errorKind(0), ErrorKind::None);
  EXPECT_EQ(tovra::sql::error_kind(velk::core::v6::result::stack{}), ErrorKind::None);
  // Code 12 with an unreadable number is some other failure.
  EXPECT_EQ(TOVRA::Sql::errorKind(Error(12, DriverError("x", "", ""))), ErrorKind::Other);
}

}  // namespace
