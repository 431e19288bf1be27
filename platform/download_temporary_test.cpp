/*
 * Exercises temporary download files on a real folder: creation, name recognition and removal. The
 * first test follows one file from locked to abandoned, and the second offers removal a folder, a
 * link and a FIFO that bear temporary names.
 */
#include "platform/download_temporary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/testing.h"

using testing_support::Exists;
using testing_support::MakeFifo;
using testing_support::MakeSymlink;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WhyNoFifos;
using testing_support::WhyNoSymlinks;
using testing_support::WriteFile;

TEST(TemporaryFile, IsFreshLockedAndRemovedOnlyOnceAbandoned) {
  ScopedTempDir dir;
  std::string first, second;
  // The backslash is deliberate: the file layer normalises paths written the Windows way.
  fs::File a = fs::CreateTemporaryFile(dir.path() + "\\", &first);
  fs::File b = fs::CreateTemporaryFile(dir.path() + "\\", &second);
  ASSERT_TRUE(a.IsOpen() && b.IsOpen());
  EXPECT_NE(first, second);
  const std::string name = first.substr(dir.path().size() + 1);
  EXPECT_TRUE(fs::IsTemporaryName(name)) << name;
  // The name takes 9 characters of head, 16 digits and 5 of tail, 30 in all.
  EXPECT_LT(name.size(), 32u);                 // leaves room beside any final name
  EXPECT_FALSE(fs::RemoveIfAbandoned(first));  // its writer holds it
  // Closing releases the lock, which is all that separates an abandoned file from one being
  // written.
  a.Close();
  EXPECT_TRUE(fs::RemoveIfAbandoned(first));
  EXPECT_EQ(fs::FileType(first), fs::kNothing);
  // These names are 14, 17, 29 and 31 characters long, so each fails the length check, which wants
  // 30.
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
  std::vector<std::string> paths = {folder};
  ASSERT_TRUE(fs::MakeFolders(folder, 0700));
  // Links and FIFOs join the list only where the system can make them; the folder is tried
  // everywhere.
  if (WhyNoSymlinks().empty()) {
    ASSERT_TRUE(MakeSymlink(outside / "victim", link));
    paths.push_back(link);
  }
  if (WhyNoFifos().empty()) {
    ASSERT_TRUE(MakeFifo(fifo));
    paths.push_back(fifo);
  }
  for (const std::string& path : paths) {
    EXPECT_FALSE(fs::RemoveIfAbandoned(path)) << path;
    EXPECT_TRUE(Exists(path)) << path;
  }
  // The link's target must survive as well as the link itself.
  EXPECT_EQ(ReadFile(outside / "victim"), "precious");
}
