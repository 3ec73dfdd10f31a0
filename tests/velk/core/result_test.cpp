#include "velk/core/result.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "velk/core/converter_result_category.h"

namespace velk::core::v6::result {
namespace {

class amostra_category final : public category {
 public:
  static const amostra_category& instance() {
    static const amostra_category c;
    return c;
  }
  const char* name() const noexcept override { return "amostra"; }
  const char* message(int code) const override {
    switch (code) {
      case 1:
        return "primeiro";
      case 2:
        return "segundo";
      case 3:
        return "terceiro";
    }
    show_invalid_value_message_and_exit(code);
  }
  void create(stack::item&, code<amostra_category, 1>) const {}
  void create(stack::item& it, code<amostra_category, 2>, const std::string& chave) const {
    it.set_argument("chave", chave);
  }
  void create(stack::item& it, code<amostra_category, 3>, unsigned seq) const {
    it.set_argument("chave", "a");
    it.set_argument("sequencia", seq);
    it.set_argument("chave", "b");
  }

 private:
  amostra_category() = default;
};

std::vector<int> codes_of(const stack& s) {
  std::vector<int> out;
  for (const auto& it : s) out.push_back(it.get_value());
  return out;
}

TEST(ResultStack, CurrentItemIsTheLastPushedAndIterationGoesBackToTheOldest) {
  stack s;
  EXPECT_FALSE(s.failed());
  push<amostra_category, 1>(s);
  push<amostra_category, 2>(s, std::string("k"));
  push<amostra_category, 3>(s, 7u);
  ASSERT_TRUE(s.failed());
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(s.get_value(), 3);
  EXPECT_STREQ(s.get_message(), "terceiro");
  EXPECT_TRUE(s.get_category() == amostra_category::instance());
  EXPECT_EQ(codes_of(s), (std::vector<int>{3, 2, 1}));
}

TEST(ResultStack, ArgumentsKeepInsertionOrderAndMayRepeatAName) {
  stack s;
  push<amostra_category, 3>(s, 255u);
  std::vector<stack::argument> expected{{"chave", "a"}, {"sequencia", "255"}, {"chave", "b"}};
  EXPECT_EQ(s.get_argument_range(), expected);
  stack t;
  push<amostra_category, 2>(t, std::string());
  ASSERT_EQ(t.get_argument_range().size(), 1u);
  EXPECT_EQ(t.get_argument_range()[0].get_value(), "");
}

TEST(ResultStack, MoveAssignmentReplacesResetEmptiesCopyIsIndependent) {
  stack caller;
  push<amostra_category, 1>(caller);
  push<amostra_category, 1>(caller);

  stack local;
  push<amostra_category, 2>(local, std::string("x"));
  caller = std::move(local);
  EXPECT_EQ(codes_of(caller), (std::vector<int>{2}));

  stack copy = caller;
  push<amostra_category, 3>(copy, 1u);
  EXPECT_EQ(codes_of(caller), (std::vector<int>{2}));
  EXPECT_EQ(codes_of(copy), (std::vector<int>{3, 2}));

  copy.reset();
  EXPECT_FALSE(copy.failed());
  EXPECT_TRUE(copy.empty());
}

TEST(ResultStack, CategoriesAreComparedByIdentity) {
  stack s;
  push<amostra_category, 1>(s);
  converter_result_category::push_status(s, converter_invalid_value);
  EXPECT_TRUE(s.get_category() == converter_result_category::instance());
  EXPECT_FALSE(s.get_category() == amostra_category::instance());
  EXPECT_EQ(s.get_value(), 2);
  auto it = s.begin();
  ++it;
  EXPECT_TRUE(it->get_category() == amostra_category::instance());
}

TEST(ResultStack, InstanceIsOneObjectAcrossThreads) {
  std::vector<const amostra_category*> seen(8);
  std::vector<std::thread> threads;
  for (auto& p : seen) threads.emplace_back([&p] { p = &amostra_category::instance(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, &amostra_category::instance());
}

TEST(ResultStackDeathTest, UnknownCodeEndsTheProcess) {
  EXPECT_EXIT((void)amostra_category::instance().message(0), testing::ExitedWithCode(1), "amostra");
  EXPECT_EXIT((void)amostra_category::instance().message(4), testing::ExitedWithCode(1), "");
  EXPECT_EXIT((void)converter_result_category::instance().message(3), testing::ExitedWithCode(1), "");
}

TEST(ResultStackDeathTest, CurrentOfAnEmptyStackIsAProgrammingError) {
  stack s;
  EXPECT_EXIT((void)s.get_value(), testing::ExitedWithCode(1), "BUG FOUND! UNREACHABLE");
}

}  // namespace
}  // namespace velk::core::v6::result
