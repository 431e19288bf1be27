#include "platform/open_file_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/testing.h"

using testing_support::ScopedOpenFileLimit;

TEST(OpenFileLimit, IsRaisedToTheHardLimit) {
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max < 128) GTEST_SKIP() << "the hard limit of open files is below 128";
  ScopedOpenFileLimit lowered(64);
  EXPECT_EQ(fs::OpenFileLimit(), 64);
  EXPECT_EQ(fs::RaiseOpenFileLimit(), static_cast<int64_t>(limit.rlim_max));
  EXPECT_EQ(fs::OpenFileLimit(), static_cast<int64_t>(limit.rlim_max));
}
