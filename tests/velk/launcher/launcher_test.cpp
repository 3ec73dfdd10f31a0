#include <gtest/gtest.h>

#include "velk/launcher/launcher.h"

namespace launcher = velk::launcher::v6;

TEST(launcher, initialize_threads_and_finalize) {
  launcher::curl::request_initialization();
  velk::core::v6::result::stack antes;
  launcher::thread_initialize(antes);
  EXPECT_TRUE(antes.failed());

  velk::core::v6::result::stack stack;
  launcher::global_initialize(stack);
  ASSERT_FALSE(stack.failed());
  EXPECT_TRUE(launcher::is_initialized());
  launcher::global_initialize(stack);
  EXPECT_FALSE(stack.failed());

  velk::core::v6::result::stack thread_stack;
  launcher::thread_initialize(thread_stack);
  EXPECT_FALSE(thread_stack.failed());

  launcher::global_finalize();
  EXPECT_FALSE(launcher::is_initialized());
  launcher::global_finalize();
}
