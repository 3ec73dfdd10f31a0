#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovra::test {
namespace {

TEST(temp_dir, is_a_new_directory_removed_with_its_contents) {
  std::filesystem::path kept;
  {
    temp_dir first("support");
    temp_dir second("support");
    kept = first.path();
    EXPECT_NE(first.path(), second.path());
    ASSERT_TRUE(std::filesystem::is_directory(kept));
    EXPECT_EQ(kept.filename().string().rfind("support-", 0), 0u) << kept;

    std::filesystem::create_directories(first / "a" / "b");
    std::ofstream(first / "a" / "b" / "file") << "data";
    // A directory without write or search permission must not stop removal.
    std::filesystem::permissions(first / "a", std::filesystem::perms::none);
  }
  EXPECT_FALSE(std::filesystem::exists(kept)) << kept;
}

}  // namespace
}  // namespace tovra::test
