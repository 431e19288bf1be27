#include "platform/download_temporary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/testing.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

TEST(TemporaryFile, IsFreshLockedAndRemovedOnlyOnceAbandoned) {
  ScopedTempDir dir;
  std::string first, second;
  fs::File a = fs::CreateTemporaryFile(dir.path() + "\\", &first);
  fs::File b = fs::CreateTemporaryFile(dir.path() + "\\", &second);
  ASSERT_TRUE(a.IsOpen() && b.IsOpen());
  EXPECT_NE(first, second);
  const std::string name = first.substr(dir.path().size() + 1);
  EXPECT_TRUE(fs::IsTemporaryName(name)) << name;
  EXPECT_LT(name.size(), 32u);                 // leaves room beside any final name
  EXPECT_FALSE(fs::RemoveIfAbandoned(first));  // its writer holds it
  a.Close();
  EXPECT_TRUE(fs::RemoveIfAbandoned(first));
  EXPECT_EQ(fs::FileType(first), fs::kNothing);
  for (const char* other : {"image.jpg.part", ".brindle-XYZ.part", ".brindle-0123456789abcdef.jpg",
                            ".brindle-0123456789abcdef0.part"})
    EXPECT_FALSE(fs::IsTemporaryName(other)) << other;
}

TEST(TemporaryFile, OnlyAPlainFileAtATemporaryNameIsEverRemoved) {
  // Whatever else carries the name stays, and so does what a link points at.
  ScopedTempDir dir, outside;
  WriteFile(outside / "victim", "precious");
  const std::string link = dir / ".brindle-0000000000000001.part";
  const std::string fifo = dir / ".brindle-0000000000000002.part";
  const std::string folder = dir / ".brindle-0000000000000003.part";
  ASSERT_EQ(symlink((outside / "victim").c_str(), link.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string& path : {link, fifo, folder}) {
    EXPECT_FALSE(fs::RemoveIfAbandoned(path)) << path;
    EXPECT_TRUE(Exists(path)) << path;
  }
  EXPECT_EQ(ReadFile(outside / "victim"), "precious");
}
