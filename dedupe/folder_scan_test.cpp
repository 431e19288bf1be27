#include "dedupe/folder_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "dedupe/duplicate_index.h"
#include "platform/fs.h"
#include "tests/dedupe_fixture.h"
#include "tests/testing.h"

using testing_support::DedupeTest;
using testing_support::Exists;
using testing_support::HookRecorder;
using testing_support::ListTree;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

namespace {

class FolderScan : public DedupeTest {};

// Index of a name in the order the platform lists the folder, which decides the survivors.
size_t ListingRank(const std::string& folder, const std::string& name) {
  const auto names = fs::ListDirectory(folder);
  return std::find(names.begin(), names.end(), name) - names.begin();
}

}  // namespace

TEST_F(FolderScan, EveryFolderSpellingGivesSlashSeparatedPaths) {
  for (const std::string& spelling :
       {dir.path(), dir.path() + "/", dir.path() + "\\", dir.path() + "\\\\"}) {
    ResetIndexes();
    hooks.lines.clear();
    WriteFile(dir / "one", "same");
    WriteFile(dir / "two", "same");
    ScanFolder(spelling, 0, 0);
    ASSERT_EQ(hooks.lines.size(), 1u) << spelling;
    const bool one_first = ListingRank(dir.path(), "one") < ListingRank(dir.path(), "two");
    const std::string loser = one_first ? "two" : "one";
    EXPECT_EQ(hooks.lines[0], "Duplicate detected at " + (dir / loser) + ". Deleting...");
  }
}

TEST_F(FolderScan, NotifiesOnceWhenAskedEvenForAMissingOrEmptyFolder) {
  for (const std::string& folder : {dir / "missing", dir.path()}) {
    hooks.finished = 0;
    ScanFolder(folder, 1, 1);
    EXPECT_EQ(hooks.finished, 1) << folder;
  }
  ScanFolder(dir.path(), 1, 0);
  EXPECT_EQ(hooks.finished, 1);
  EXPECT_TRUE(hooks.lines.empty());
}

TEST_F(FolderScan, WithoutRecursionSubfoldersAreLeftAlone) {
  WriteFile(dir / "top", "same");
  WriteFile(dir / "sub/copy", "same");
  WriteFile(dir / "sub/copy2", "same");
  ScanFolder(dir.path(), 0, 1);
  EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"sub/copy", "sub/copy2", "top"}));
  EXPECT_EQ(hooks.finished, 1);
}

TEST_F(FolderScan, RecursionKeepsTheCopyReachedFirstInListingOrder) {
  WriteFile(dir / "a/deep/x.dat", "same bytes");
  WriteFile(dir / "m.dat", "same bytes");
  WriteFile(dir / "z/y.dat", "same bytes");
  WriteFile(dir / "z/unique.dat", "different");
  ScanFolder(dir.path(), 1, 1);

  const std::vector<std::pair<std::string, std::string>> copies = {
      {"a", "a/deep/x.dat"}, {"m.dat", "m.dat"}, {"z", "z/y.dat"}};
  const auto first = std::min_element(copies.begin(), copies.end(), [&](auto& l, auto& r) {
    return ListingRank(dir.path(), l.first) < ListingRank(dir.path(), r.first);
  });
  std::vector<std::string> expected = {first->second, "z/unique.dat"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListTree(dir.path()), expected);
  EXPECT_EQ(hooks.lines.size(), 2u);
  EXPECT_EQ(hooks.finished, 1);  // nested walks never notify
}

TEST_F(FolderScan, SymbolicLinksAreNeitherRegisteredNorFollowed) {
  WriteFile(dir / "real/photo.jpg", "picture");
  // Links named to come first in any listing that sorts, and pointing at the real file and up.
  ASSERT_EQ(symlink((dir / "real/photo.jpg").c_str(), (dir / "real/0link.jpg").c_str()), 0);
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "real/0loop").c_str()), 0);
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "0dirlink").c_str()), 0);
  ScanFolder(dir.path(), 1, 1);
  EXPECT_TRUE(Exists(dir / "real/photo.jpg"));
  EXPECT_TRUE(Exists(dir / "real/0link.jpg"));
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(RegisteredEntryCount(), 1u);
  EXPECT_EQ(hooks.finished, 1);
}
