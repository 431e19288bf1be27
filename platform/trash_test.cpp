#include "platform/trash.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(missing.result, fs::TrashResult::kFailed);
  EXPECT_NE(missing.reason, "");

  // A tmpfs is a system volume to GIO: it makes no trash there.
  ScopedTmpfs volume;
  if (!volume.Mounted()) GTEST_SKIP() << volume.Failure();
  WriteFile(volume / "photo.jpg", "picture");
  const fs::TrashOutcome outcome = fs::MoveToTrash(volume / "photo.jpg");
  EXPECT_EQ(outcome.result, fs::TrashResult::kNoTrash) << outcome.reason;
  EXPECT_EQ(ReadFile(volume / "photo.jpg"), "picture");
  EXPECT_FALSE(Exists(volume / ".Trash-0"));
}

TEST(Trash, TellsTheTrashFoldersOfAVolumeByName) {
  const std::pair<const char*, bool> cases[] = {
      {".Trash", true},    {".Trash-0", true},      {".Trash-1000", true}, {".Trash-", false},
      {".Trash-x", false}, {".Trash-10x", false},   {"Trash", false},      {".trash-1000", false},
      {".Trash.1", false}, {"x.Trash-1000", false},
  };
  for (const auto& [name, trash] : cases) EXPECT_EQ(fs::IsVolumeTrashName(name), trash) << name;
}
