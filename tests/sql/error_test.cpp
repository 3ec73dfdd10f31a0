#include "sql/driver_manager.h"
#include "sql/error.h"
#include "sql/row.h"

#include <gtest/gtest.h>

namespace {

using TOVRA::Sql::DriverError;
using TOVRA::Sql::Error;

TEST(SqlError, EmptyRecordsConvertToEmptyStacks) {
  Error cleared(12, DriverError("1146", "42S02", "x"));
  cleared.clear();
  EXPECT_FALSE(cleared.hasError());
  EXPECT_FALSE(cleared.driverError().has_value());
  EXPECT_TRUE(tovra::sql::to_result_stack(cleared).empty());
  EXPECT_TRUE(tovra::sql::to_result_stack(Error()).empty());
  EXPECT_EQ(&Error().code().category(), &std::generic_category());

  // A code of another category is not described.
  Error foreign;
  EXPECT_TRUE(tovra::sql::to_result_stack(foreign).empty());
}

TEST(SqlError, DriverSpecificErrorCarriesItsDetailsAsUtf8Arguments) {
  const Error error(12, DriverError("1049", "42000", QString::fromUtf8("Banco desconhecido 'ação'")));
  const auto stack = tovra::sql::to_result_stack(error);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(&stack.get_category(), &tovra::sql::status_category::instance());
  EXPECT_EQ(stack.get_value(), 12);
  const auto& arguments = stack.get_argument_range();
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[0].get_name(), "driver_code");
  EXPECT_EQ(arguments[0].get_value(), "1049");
  EXPECT_EQ(arguments[1].get_name(), "driver_message");
  EXPECT_EQ(arguments[1].get_value(), "Banco desconhecido 'ação'");
  EXPECT_EQ(arguments[2].get_name(), "driver_sqlstate");
  EXPECT_EQ(arguments[2].get_value(), "42000");
}

TEST(SqlError, MappedCodesKeepDetailsInTheRecordButNotInTheItem) {
  Error error(1, DriverError("2058", "HY000", "already connected"));
  EXPECT_TRUE(error.driverError().has_value());
  const auto stack = tovra::sql::to_result_stack(error);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_TRUE(stack.get_argument_range().empty());

  error.set(7);
  EXPECT_FALSE(error.driverError().has_value());
  EXPECT_EQ(error.code().value(), 7);
}

TEST(SqlError, CategoryNamesAndTheTwoTextsOfCode2) {
  EXPECT_STREQ(TOVRA::Sql::sqlErrorCategory().name(), "TOVRA SQL");
  EXPECT_STREQ(tovra::sql::status_category::instance().name(), "tovra-sql-category");
  EXPECT_EQ(TOVRA::Sql::sqlErrorCategory().message(2), "Memoria insulficiente");
  EXPECT_STREQ(tovra::sql::status_category::instance().message(2), "Memoria insuficiente");
  EXPECT_EQ(TOVRA::Sql::make_error_code(7).message(), "Não conectado ao banco de dados");
  EXPECT_FALSE(TOVRA::Sql::make_error_code(7) == std::errc::not_connected);
}

TEST(SqlErrorDeathTest, MessagesOutsideTheCodesEndTheProcess) {
  EXPECT_EXIT(TOVRA::Sql::sqlErrorCategory().message(17), testing::ExitedWithCode(1),
              "BUG FOUND! UNREACHABLE: SqlErrorCat::message");
  EXPECT_EXIT(tovra::sql::status_category::instance().message(0), testing::ExitedWithCode(1), "");
}

TEST(SqlRow, LooksUpNamesExactlyAndTheFirstOfTwins) {
  using TOVRA::Sql::Field;
  using TOVRA::Sql::FieldType;
  const TOVRA::Sql::Row row({Field("a", FieldType::Int32), Field("A", FieldType::Int32), Field("a", FieldType::Int32)},
                            {QVariant(1), QVariant(2), QVariant(3)});
  EXPECT_EQ(row.value(QStringLiteral("a")).toInt(), 1);
  EXPECT_EQ(row.value(QStringLiteral("A")).toInt(), 2);
  EXPECT_EQ(row.value(std::size_t{2}).toInt(), 3);
  try {
    row.value(QStringLiteral("b"));
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Field b not found");
  }
  EXPECT_THROW(row.value(std::size_t{3}), std::out_of_range);
  EXPECT_THROW(TOVRA::Sql::Row({Field("a", FieldType::Int32)}, {}), std::out_of_range);
}

TEST(SqlDriverManager, RefusesASecondDriverOfTheSameName) {
  auto& manager = TOVRA::Sql::detail::DriverManager::instance();
  try {
    manager.registerDriver(QStringLiteral("mysql"), {QStringLiteral("other")}, nullptr);
    ADD_FAILURE();
  } catch (const TOVRA::Sql::DriverException& e) {
    EXPECT_STREQ(e.what(), "The driver mysql is already rgistered");
  }
  ASSERT_EQ(manager.drivers().size(), 1u);
  Error error;
  EXPECT_EQ(manager.driver({QStringLiteral("none"), {}}, error), nullptr);
  EXPECT_EQ(error.code().value(), 9);
}

}  // namespace
