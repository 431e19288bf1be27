#include "platform/paths.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
  const char* input;
  const char* expected;
};

}  // namespace

TEST(ForwardSlashes, TurnsEveryBackslashAndNothingElse) {
  const PathCase cases[] = {
      {"C:\\Pics\\a.jpg", "C:/Pics/a.jpg"},
      {"\\\\server\\", "//server/"},  // doubled, and at both ends
      {"Duplicate detected at /p\\2.jpg.", "Duplicate detected at /p/2.jpg."},
      {"no separator: C: x", "no separator: C: x"},
      {"", ""},
  };
  for (const PathCase& c : cases) EXPECT_EQ(fs::ForwardSlashes(c.input), c.expected) << c.input;
}

TEST(NormalisePath, FollowsTheWindowsPathRules) {
  const PathCase cases[] = {
      {"C:\\Pics\\a.jpg", "C:/Pics/a.jpg"},
      {"C:", "C:/"},
      {"C:dir", "C:/dir"},
      {"C:dir\\sub", "C:/dir/sub"},
      {"C:/already", "C:/already"},
      {"C:\\", "C:/"},
      {"//server", "//server/"},
      {"\\\\server", "//server/"},
      {"//server/share", "//server/share"},
      {"a::b", "a::b"},        // a doubled colon is left alone
      {"dir/C:x", "dir/C:x"},  // a slash before the colon
      {"/home/u/x:y", "/home/u/x:y"},
      {"rel/path", "rel/path"},
      {"", ""},
      {"C:/mixed\\sep/x", "C:/mixed/sep/x"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(fs::NormalisePath(c.input), c.expected) << c.input;
}

TEST(IsRootPath, KnowsTheThreeKindsOfRoot) {
  for (const char* root : {"/", "C:/", "//server/"}) EXPECT_TRUE(fs::IsRootPath(root)) << root;
  for (const char* other :
       {"", "C:", "C:/Pics", "C:/Pics/", "/tmp/", "//server", "//server/share/", "//", "dir/C:/"})
    EXPECT_FALSE(fs::IsRootPath(other)) << other;
}

TEST(TrimFolderPath, DropsOneTrailingSlashExceptAtRoots) {
  const PathCase cases[] = {
      {"C:/Pics", "C:/Pics"},
      {"C:/Pics/", "C:/Pics"},
      {"C:\\Pics\\", "C:/Pics"},
      {"C:\\", "C:/"},
      {"C:/", "C:/"},
      {"/", "/"},
      {"//server/", "//server/"},
      {"//server/share/", "//server/share"},
      {"/tmp/x//", "/tmp/x/"},
      {"", ""},
  };
  for (const PathCase& c : cases) EXPECT_EQ(fs::TrimFolderPath(c.input), c.expected) << c.input;
}

TEST(FolderOfExecutable, CutsAtTheLastSeparatorKeepingADriveRoot) {
  const PathCase cases[] = {
      {"/opt/brindle/brindle-crawler", "/opt/brindle"},
      {"C:\\Apps\\crawler.exe", "C:/Apps"},
      {"C:\\crawler.exe", "C:/"},
      {"/crawler", "/"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(fs::FolderOfExecutable(c.input), c.expected);
}
