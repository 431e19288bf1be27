// What the process knows of itself on Windows.
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/process.h"
#include "tests/testing.h"

using testing_support::ScopedTempDir;

TEST(ProcessOnWindows, TheExecutablePathNamesThisProgramWithForwardSlashes) {
  const std::string path = fs::ExecutablePath();
  ASSERT_GE(path.size(), 18u);
  EXPECT_EQ(path.substr(path.size() - 18), "platform_tests.exe");
  EXPECT_EQ(path.find('\\'), std::string::npos) << path;
  EXPECT_EQ(path[1], ':') << path;
  EXPECT_EQ(fs::FileType(path), fs::kFile);
}

TEST(ProcessOnWindows, TheCurrentFolderGoesWhereItIsToldAndNamesItInUtf8) {
  ScopedTempDir dir;
  // A name beyond the ANSI code page: only the UTF-16 calls reach it.
  const std::string folder = dir / "\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0 \xe6\x97\xa5";
  ASSERT_TRUE(fs::MakeFolders(folder, 0700));
  const std::string previous = fs::CurrentDirectory();
  ASSERT_FALSE(previous.empty());
  // Written the Windows way, backslashes and all.
  std::string backslashed = folder;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  ASSERT_TRUE(fs::SetCurrentDirectory(backslashed));
  EXPECT_EQ(fs::CurrentDirectory(), folder);
  EXPECT_FALSE(fs::SetCurrentDirectory(dir / "missing"));
  EXPECT_EQ(fs::CurrentDirectory(), folder);
  ASSERT_TRUE(fs::SetCurrentDirectory(previous));
}

TEST(ProcessOnWindows, KeepingFreedMemoryNeedsNoSetting) {
  EXPECT_TRUE(fs::KeepFreedMemoryForReuse());
}
