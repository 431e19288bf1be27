// The Recycle Bin on Windows, under Wine as on Windows itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/fs.h"
#include "platform/trash.h"
#include "tests/testing.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

TEST(RecycleBin, AFileOnAFixedDriveGoesToItsRecycleBin) {
  ScopedTempDir dir;
  WriteFile(dir / "photo.jpg", "picture");
  WriteFile(dir / "kept.jpg", "another picture");
  const fs::TrashOutcome outcome = fs::MoveToTrash(dir / "photo.jpg");
  EXPECT_EQ(outcome.result, fs::TrashResult::kMoved) << outcome.reason;
  EXPECT_EQ(outcome.reason, "");
  EXPECT_FALSE(Exists(dir / "photo.jpg"));
  EXPECT_EQ(ReadFile(dir / "kept.jpg"), "another picture");
  // Moved, not deleted: where the test knows the Recycle Bin's folder (Wine's is the Linux
  // desktop's trash), the file is there with its bytes.
  const char* recycled = std::getenv("BRINDLE_TEST_RECYCLED_FILES");
  if (recycled && *recycled) EXPECT_EQ(ReadFile(std::string(recycled) + "/photo.jpg"), "picture");
  // Written the Windows way.
  WriteFile(dir / "second.jpg", "picture");
  std::string backslashed = dir / "second.jpg";
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  EXPECT_EQ(fs::MoveToTrash(backslashed).result, fs::TrashResult::kMoved);
  EXPECT_FALSE(Exists(dir / "second.jpg"));
}

TEST(RecycleBin, ANameBeyondTheAnsiCodePageGoesTooAndNothingElse) {
  ScopedTempDir dir;
  const std::string name = dir / "\xe5\x86\x99\xe7\x9c\x9f \xd1\x84\xd0\xbe\xd1\x82\xd0\xbe.jpg";
  // A file whose name the ANSI form of the first would turn into ("??? ????.jpg" or the like).
  WriteFile(name, "picture");
  WriteFile(dir / "__ ____.jpg", "bystander");
  EXPECT_EQ(fs::MoveToTrash(name).result, fs::TrashResult::kMoved);
  EXPECT_FALSE(Exists(name));
  EXPECT_EQ(ReadFile(dir / "__ ____.jpg"), "bystander");
}

TEST(RecycleBin, AFileThatIsGoneIsSaidToBeGone) {
  ScopedTempDir dir;
  const fs::TrashOutcome missing = fs::MoveToTrash(dir / "missing.jpg");
  EXPECT_EQ(missing.result, fs::TrashResult::kGone);
  EXPECT_NE(missing.reason, "");
}

TEST(RecycleBin, ItsFolderIsAVolumesTrashAndThereIsNoHomeTrash) {
  EXPECT_TRUE(fs::IsVolumeTrashName("$RECYCLE.BIN"));
  EXPECT_TRUE(fs::IsVolumeTrashName("$Recycle.Bin"));
  EXPECT_EQ(fs::HomeTrashPath(), "");
}

TEST(RecycleBin, AFileOnAVolumeWithoutARecycleBinStaysWhereItIs) {
  // The shell would delete it for good there: it is not taken, as on a Linux volume without a
  // trash, and never deleted.
  const char* drive = std::getenv("BRINDLE_TEST_REMOVABLE_DRIVE");
  if (!drive || !*drive)
    GTEST_SKIP() << "needs a removable drive named in BRINDLE_TEST_REMOVABLE_DRIVE "
                    "(scripts/test-windows.sh maps one under Wine)";
  const std::string folder = std::string(drive) + "/brindle-recycle-" +
                             std::to_string(std::hash<std::string>()(ScopedTempDir().path()));
  ASSERT_TRUE(fs::MakeFolders(folder, 0700));
  WriteFile(folder + "/photo.jpg", "picture");
  const fs::TrashOutcome outcome = fs::MoveToTrash(folder + "/photo.jpg");
  EXPECT_EQ(outcome.result, fs::TrashResult::kNotTaken);
  EXPECT_NE(outcome.reason.find("has no Recycle Bin"), std::string::npos) << outcome.reason;
  EXPECT_EQ(ReadFile(folder + "/photo.jpg"), "picture");
  fs::DeleteFile(folder + "/photo.jpg");
  fs::RemoveEmptyFolder(folder);
}
