#include "platform/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/testing.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::ScopedTmpfs;
using testing_support::TrashedCopyOf;
using testing_support::TrashFolder;
using testing_support::WriteFile;

TEST(Trash, AFileOfTheHomeFileSystemGoesToTheHomeTrashWithItsRecord) {
  // The test program's home lies on the file system of its temporary folders.
  ScopedTempDir dir;
  WriteFile(dir / "photo.jpg", "picture");
  EXPECT_EQ(fs::HomeTrashPath(), TrashFolder());

  const fs::TrashOutcome outcome = fs::MoveToTrash(dir / "photo.jpg");
  EXPECT_EQ(outcome.result, fs::TrashResult::kMoved);
  EXPECT_EQ(outcome.reason, "");
  EXPECT_FALSE(Exists(dir / "photo.jpg"));
  const std::string trashed = TrashedCopyOf(dir / "photo.jpg");
  ASSERT_NE(trashed, "");
  EXPECT_EQ(ReadFile(trashed), "picture");
  const std::string record =
      ReadFile(TrashFolder() + "/info/" + trashed.substr(trashed.rfind('/') + 1) + ".trashinfo");
  EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + dir / "photo.jpg" + "\nDeletionDate=", 0), 0u)
      << record;

  // A second file of that name is trashed beside the first, which stays as it was.
  WriteFile(dir / "photo.jpg", "another picture");
  EXPECT_EQ(fs::MoveToTrash(dir.path() + "\\photo.jpg").result, fs::TrashResult::kMoved);
  EXPECT_NE(TrashedCopyOf(dir / "photo.jpg"), trashed);
  EXPECT_EQ(ReadFile(TrashedCopyOf(dir / "photo.jpg")), "another picture");
  EXPECT_EQ(ReadFile(trashed), "picture");
}

TEST(Trash, AFileNoTrashCanTakeStaysWhereItIs) {
  ScopedTempDir dir;
  const fs::TrashOutcome missing = fs::MoveToTrash(dir / "missing");
  EXPECT_EQ(missing.result, fs::TrashResult::kGone);
  EXPECT_NE(missing.reason, "");

  // Volumes whose trash GIO will not use, each with a file to trash: it stays, and nothing is
  // written into what was planted in the trash's place.
  const std::string own_trash = ".Trash-" + std::to_string(geteuid());
  struct Case {
    const char* label;
    ScopedTmpfs::Kind kind;
    std::function<void(const ScopedTmpfs&, const ScopedTempDir&)> plant;
  };
  const Case cases[] = {
      // A system volume: GIO makes no trash there.
      {"tmpfs", ScopedTmpfs::Kind::kTmpfs, nullptr},
      // The home's disk through another mount: the home trash is a rename across mounts away.
      {"bind mount of the home's disk", ScopedTmpfs::Kind::kBindOfHomeDisk, nullptr},
      {"trash folder's name taken by a file", ScopedTmpfs::Kind::kRamfs,
       [&](const ScopedTmpfs& volume, const ScopedTempDir&) {
         WriteFile(volume / own_trash, "a file");
       }},
      {"trash folder's name taken by a link to a folder", ScopedTmpfs::Kind::kRamfs,
       [&](const ScopedTmpfs& volume, const ScopedTempDir& elsewhere) {
         ASSERT_EQ(symlink(elsewhere.path().c_str(), (volume / own_trash).c_str()), 0);
       }},
      // Planted by another user on a shared volume: the trash would be theirs to read.
      {"trash folder of another user", ScopedTmpfs::Kind::kRamfs,
       [&](const ScopedTmpfs& volume, const ScopedTempDir&) {
         ASSERT_EQ(mkdir((volume / own_trash).c_str(), 0777), 0);
         ASSERT_EQ(chown((volume / own_trash).c_str(), geteuid() + 1, getegid()), 0);
       }},
  };
  for (const Case& c : cases) {
    ScopedTmpfs volume(c.kind);
    if (!volume.Mounted()) GTEST_SKIP() << volume.Failure();
    ScopedTempDir elsewhere;
    if (c.plant) c.plant(volume, elsewhere);
    WriteFile(volume / "photo.jpg", "picture");
    const fs::TrashOutcome outcome = fs::MoveToTrash(volume / "photo.jpg");
    EXPECT_EQ(outcome.result, fs::TrashResult::kNotTaken) << c.label << ": " << outcome.reason;
    EXPECT_NE(outcome.reason, "") << c.label;
    EXPECT_EQ(ReadFile(volume / "photo.jpg"), "picture") << c.label;
    EXPECT_EQ(TrashedCopyOf(volume / "photo.jpg"), "") << c.label;
    EXPECT_TRUE(testing_support::ListTree(elsewhere.path()).empty()) << c.label;
    if (!c.plant) {
      EXPECT_FALSE(Exists(volume / own_trash)) << c.label;
    }
  }
  // The volume on which those were planted takes files into a trash of its own otherwise.
  ScopedTmpfs volume(ScopedTmpfs::Kind::kRamfs);
  WriteFile(volume / "photo.jpg", "picture");
  EXPECT_EQ(fs::MoveToTrash(volume / "photo.jpg").result, fs::TrashResult::kMoved);
  EXPECT_EQ(ReadFile(volume / (own_trash + "/files/photo.jpg")), "picture");
}
