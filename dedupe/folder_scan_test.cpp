#include "dedupe/folder_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "dedupe/duplicate_index.h"
#include "dedupe/folder_scan_for_testing.h"
#include "dedupe/read_stats.h"
#include "platform/download_temporary.h"
#include "platform/fs_testing.h"
#include "report/hooks.h"
#include "report/run_options.h"
#include "report/run_summary.h"
#include "tests/dedupe_fixture.h"
#include "tests/testing.h"

using testing_support::DedupeTest;
using testing_support::Exists;
using testing_support::HookRecorder;
using testing_support::ListTree;
using testing_support::ScopedTempDir;
using testing_support::WhyNoSymlinks;
using testing_support::WriteFile;

namespace {

// Every test runs both ways the scan can go: with the walk on a thread of its own, and on the
// calling thread, as when no thread can be started.
struct ScanWay {
  const char* name;
  void (*scan)(const TDestination& folder, int32_t recursive, int32_t notify);
};

void PrintTo(const ScanWay& way, std::ostream* out) {
  *out << way.name;
}

class FolderScan : public DedupeTest, public ::testing::WithParamInterface<ScanWay> {
 protected:
  void Scan(const std::string& folder, int32_t recursive, int32_t notify) {
    GetParam().scan(folder, recursive, notify);
  }
};

// Index of a name in the order the platform lists the folder, which decides the survivors.
size_t ListingRank(const std::string& folder, const std::string& name) {
  const auto names = fs::ListDirectory(folder);
  return std::find(names.begin(), names.end(), name) - names.begin();
}

// Every regular file under `folder` in the order a scan meets it: each folder in its listing's
// order, a subfolder's files where the subfolder is met.
void WalkOrder(const std::string& folder, std::vector<std::string>* paths) {
  for (const std::string& name : fs::ListDirectory(folder)) {
    const std::string path = folder + "/" + name;
    if (fs::KindOf(path) == fs::EntryKind::kDirectory) WalkOrder(path, paths);
    if (fs::KindOf(path) == fs::EntryKind::kRegular) paths->push_back(path);
  }
}

// The line of a duplicate the scan found and moved to the trash.
std::string Trashed(const std::string& path, const std::string& kept) {
  return "Duplicate detected at " + path + ". Deleting... (same as " + kept +
         "; moved to the trash)";
}

INSTANTIATE_TEST_SUITE_P(Scan, FolderScan,
                         ::testing::Values(ScanWay{"WalkThread", &ScanFolder},
                                           ScanWay{"OneThread", &ScanFolderOnOneThread}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(FolderScan, EveryFolderSpellingGivesSlashSeparatedPaths) {
  for (const std::string& spelling :
       {dir.path(), dir.path() + "/", dir.path() + "\\", dir.path() + "\\\\"}) {
    ResetIndexes();
    hooks.lines.clear();
    WriteFile(dir / "one", "same");
    WriteFile(dir / "two", "same");
    Scan(spelling, 0, 0);
    ASSERT_EQ(hooks.lines.size(), 1u) << spelling;
    const bool one_first = ListingRank(dir.path(), "one") < ListingRank(dir.path(), "two");
    const std::string loser = one_first ? "two" : "one", winner = one_first ? "one" : "two";
    EXPECT_EQ(hooks.lines[0], Trashed(dir / loser, dir / winner));
  }
}

TEST_P(FolderScan, NotifiesOnceWhenAskedEvenForAMissingOrEmptyFolder) {
  for (const std::string& folder : {dir / "missing", dir.path()}) {
    hooks.finished = 0;
    Scan(folder, 1, 1);
    EXPECT_EQ(hooks.finished, 1) << folder;
  }
  Scan(dir.path(), 1, 0);
  EXPECT_EQ(hooks.finished, 1);
  // The missing folder is said; the empty one is not.
  EXPECT_EQ(hooks.lines, std::vector<std::string>{"Cannot read folder " + (dir / "missing") +
                                                  ": No such file or directory"});
}

namespace {

// The stop a run asks of the scan: from the `StopAtCall`-th question on.
int StopQuestions = 0;
int StopAtCall = 0;
bool StopFromTheCall() {
  return ++StopQuestions >= StopAtCall;
}

// The name of the `which` file ('a' or 'b') of the pair `i`: the two sort side by side, so that
// a folder listed in the order of its names (as Windows lists one) holds whole pairs early on.
std::string PairName(char which, int i) {
  return std::to_string(i) + which;
}

}  // namespace

TEST_P(FolderScan, AStopAskedByTheRunEndsTheScanBeforeTheNextFileAndAbortsTheRun) {
  // Pairs enough for several of the walk's batches.
  constexpr int kPairs = 600;
  for (int i = 0; i < kPairs; ++i) {
    const std::string bytes = PairName('p', i);
    WriteFile(dir / PairName('a', i), bytes);
    WriteFile(dir / PairName('b', i), bytes);
  }
  ResetRunStats(TRunKind::kCleanUp);
  StopQuestions = 0;
  StopAtCall = 301;  // in the second batch
  RunOptions.ScanShouldStop = &StopFromTheCall;
  Scan(dir.path(), 0, 1);
  RunOptions = TRunOptions();

  // Asked before each file: the 300 files before the stop are registered or removed, and not
  // one after.
  EXPECT_EQ(StopQuestions, StopAtCall);
  EXPECT_EQ(RunStats.FilesScanned, StopAtCall - 1);
  const size_t removed = 2 * kPairs - ListTree(dir.path()).size();
  EXPECT_EQ(RegisteredEntryCount() + removed, static_cast<size_t>(StopAtCall - 1));
  EXPECT_EQ(RunStats.DuplicatesTrashed, static_cast<int64_t>(removed));
  EXPECT_GT(removed, 0u);
  EXPECT_EQ(AbortRequested, 1);
  EXPECT_EQ(hooks.finished, 1);
  // Every pair keeps a file.
  for (int i = 0; i < kPairs; ++i)
    EXPECT_TRUE(Exists(dir / PairName('a', i)) || Exists(dir / PairName('b', i))) << i;
}

TEST_P(FolderScan, WithoutAStopOfTheRunTheScanRunsToItsEndWhateverAbortRequestedSays) {
  // The window's clean-up: a Cancel clicked during the scan does not shorten it.
  WriteFile(dir / "one", "same");
  WriteFile(dir / "two", "same");
  ResetRunStats(TRunKind::kCleanUp);
  AbortRequested = 1;
  Scan(dir.path(), 0, 1);
  AbortRequested = 0;
  EXPECT_EQ(RunStats.FilesScanned, 2);
  EXPECT_EQ(ListTree(dir.path()).size(), 1u);
  EXPECT_EQ(hooks.finished, 1);
}

TEST_P(FolderScan, WithoutRecursionSubfoldersAreLeftAlone) {
  WriteFile(dir / "top", "same");
  WriteFile(dir / "sub/copy", "same");
  WriteFile(dir / "sub/copy2", "same");
  Scan(dir.path(), 0, 1);
  EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"sub/copy", "sub/copy2", "top"}));
  EXPECT_EQ(hooks.finished, 1);
}

TEST_P(FolderScan, RecursionKeepsTheCopyReachedFirstInListingOrder) {
  RunOptions.Keep = TKeepRule::kFirstFound;
  WriteFile(dir / "a/deep/x.dat", "same bytes");
  WriteFile(dir / "m.dat", "same bytes");
  WriteFile(dir / "z/y.dat", "same bytes");
  WriteFile(dir / "z/unique.dat", "different");
  Scan(dir.path(), 1, 1);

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

TEST_P(FolderScan, SymbolicLinksAreNeitherRegisteredNorFollowed) {
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << WhyNoSymlinks();
  using testing_support::MakeSymlink;
  WriteFile(dir / "real/photo.jpg", "picture");
  // Links named to come first in any listing that sorts, and pointing at the real file and up.
  ASSERT_TRUE(MakeSymlink(dir / "real/photo.jpg", dir / "real/0link.jpg"));
  ASSERT_TRUE(MakeSymlink(dir.path(), dir / "real/0loop"));
  ASSERT_TRUE(MakeSymlink(dir / "real", dir / "0dirlink"));
  // And one below a chain of folders deeper than the scan keeps open, which it reaches by their
  // paths, pointing at a folder outside with a copy of the real file.
  ScopedTempDir outside;
  WriteFile(outside / "copy.jpg", "picture");
  std::string deep = dir.path();
  for (int level = 0; level < 80; ++level) deep += "/d";
  WriteFile(deep + "/file", "deep");
  ASSERT_TRUE(MakeSymlink(outside.path(), deep + "/0outside"));
  Scan(dir.path(), 1, 1);
  EXPECT_TRUE(Exists(dir / "real/photo.jpg"));
  EXPECT_TRUE(Exists(dir / "real/0link.jpg"));
  EXPECT_TRUE(Exists(outside / "copy.jpg"));
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(RegisteredEntryCount(), 2u);  // the real file and the deep one
  EXPECT_EQ(hooks.finished, 1);
}

TEST_P(FolderScan, DownloadTemporariesAreNeverRegisteredAndGoOnlyWhenAbandoned) {
  // One left by a download whose process died, one still being written (its writer holds the
  // lock), and a file of the user's that only looks alike.
  WriteFile(dir / ".brindle-0123456789abcdef.part", "half an image");
  std::string live;
  fs::File writing = fs::CreateTemporaryFile(dir.path() + "/", &live);
  ASSERT_TRUE(writing.WriteAll("half", 4));
  WriteFile(dir / "holiday.jpg.part", "half an image");
  Scan(dir.path(), 0, 1);
  EXPECT_FALSE(Exists(dir / ".brindle-0123456789abcdef.part"));
  EXPECT_TRUE(Exists(live));
  EXPECT_TRUE(Exists(dir / "holiday.jpg.part"));
  EXPECT_EQ(RegisteredEntryCount(), 1u);  // the user's file only
  EXPECT_TRUE(hooks.lines.empty());
}

TEST_P(FolderScan, SpecialFilesAreSkippedWithoutAWord) {
#ifdef _WIN32
  GTEST_SKIP() << testing_support::WhyNoFifos() << ", nor a socket";
#else
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir / "socket";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  WriteFile(dir / "picture.jpg", "");
  Scan(dir.path(), 0, 1);
  close(listener);
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(RegisteredEntryCount(), 1u);
  EXPECT_EQ(hooks.finished, 1);
#endif
}

TEST_P(FolderScan, AManyFileDeepTreeKeepsTheFileMetFirstOfEachContent) {
  RunOptions.Keep = TKeepRule::kFirstFound;
#ifdef _WIN32
  // The Recycle Bin takes a good part of a second for each file (under Wine): 900 of them would
  // take minutes. The walk and its reads are what is tested here.
  RunOptions.DeleteForGood = true;
#endif
  // Enough small files of few sizes for the scan to hand them over in many batches and to sample
  // nearly all of them, and a chain of folders deeper than the scan keeps open, with copies at
  // its bottom of files at the top.
  std::map<std::string, std::string> content;
  for (int i = 0; i < 3000; ++i) {
    const std::string path = dir / ("f" + std::to_string(i));
    content[path] = "content " + std::to_string(i % 2100);
    WriteFile(path, content[path]);
  }
  std::string deep = dir.path();
  for (int level = 0; level < 80; ++level) deep += "/d";
  for (int i = 0; i < 3; ++i) {
    const std::string path = deep + "/copy" + std::to_string(i);
    content[path] = "content " + std::to_string(i);
    WriteFile(path, content[path]);
  }
  std::vector<std::string> order;
  WalkOrder(dir.path(), &order);
  ASSERT_EQ(order.size(), 3003u);
  // Every file is its own sample, read once where another file has its size; each copy is then
  // compared with its original, both read whole.
  std::map<size_t, int> files_of_size;
  for (const auto& [path, bytes] : content) ++files_of_size[bytes.size()];
  std::map<std::string, std::string> first_with;  // content to the path met first
  std::set<std::string> expected;
  std::vector<std::string> expected_lines;
  uint64_t expected_bytes = 0;
  for (const std::string& path : order) {
    const size_t size = content[path].size();
    if (files_of_size[size] > 1) expected_bytes += size;
    if (first_with.emplace(content[path], path).second) {
      expected.insert(path);
    } else {
      const std::string kept = first_with[content[path]];
      expected_lines.push_back(RunOptions.DeleteForGood
                                   ? "Duplicate detected at " + path + ". Deleting... (same as " +
                                         kept + "; deleted for good)"
                                   : Trashed(path, kept));
      expected_bytes += 2 * size;
    }
  }

  DedupeReadStats = {};
  Scan(dir.path(), 1, 1);
  EXPECT_EQ(DedupeReadStats.BytesRead, expected_bytes);
  std::vector<std::string> left;
  WalkOrder(dir.path(), &left);
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), expected);
  EXPECT_EQ(hooks.lines, expected_lines);
  EXPECT_EQ(RegisteredEntryCount(), expected.size());
}

TEST_P(FolderScan, APlantedNameWithABackslashCannotReachAFileOutsideTheFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "no name holds a backslash on Windows, which separates folders with it";
#else
  // Read by the path rules, the name ..\victim would name the file beside the folder.
  WriteFile(dir / "victim", "same bytes");
  WriteFile(dir / "in/keep", "same bytes");
  WriteFile(dir / "in/..\\victim", "same bytes");
  Scan(dir / "in", 0, 1);
  EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"in/..\\victim", "in/keep", "victim"}));
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(RegisteredEntryCount(), 1u);
#endif
}

TEST_P(FolderScan, AManyFolderTreeIsScannedWholeWithFewFilesOpenAllowed) {
  // Many small folders, as a desktop's photo tree may hold, under a limit of open files far
  // below their number: the scan may not hold them all open while it queues their files.
  if (!testing_support::WhyNoOpenFileLimit().empty())
    GTEST_SKIP() << testing_support::WhyNoOpenFileLimit();
  constexpr int kFolders = 150, kFilesEach = 4;
  for (int f = 0; f < kFolders; ++f)
    for (int i = 0; i < kFilesEach; ++i)
      WriteFile(dir / ("f" + std::to_string(f) + "/" + std::to_string(i)),
                "file " + std::to_string(f) + " " + std::to_string(i));
  WriteFile(dir / "f7/copy", "file 3 1");
  ResetRunStats(TRunKind::kCleanUp);
  {
    testing_support::ScopedOpenFileLimit limit(64);
    Scan(dir.path(), 1, 1);
  }
  EXPECT_EQ(RunStats.FilesScanned, kFolders * kFilesEach + 1);
  EXPECT_EQ(RunStats.FoldersUnread, 0);
  EXPECT_EQ(RunStats.DuplicatesTrashed, 1);
  EXPECT_EQ(hooks.lines.size(), 1u);
  EXPECT_EQ(ListTree(dir.path()).size(), static_cast<size_t>(kFolders * kFilesEach));
}

TEST_P(FolderScan, AFolderThatCannotBeReadIsSaidAndCounted) {
#ifdef _WIN32
  GTEST_SKIP()
      << "the folders are shut by their mode, to a user the scan becomes in a forked child; "
         "Windows has neither modes nor fork";
#else
  // A folder its user may not read: as root, which reads every folder, the scan runs as nobody.
  chmod(dir.path().c_str(), 0755);
  WriteFile(dir / "open/a", "a");
  WriteFile(dir / "shut/b", "b");
  WriteFile(dir / "open/deeper/shut/c", "c");
  for (const char* shut : {"shut", "open/deeper/shut"}) chmod((dir / shut).c_str(), 0);
  const std::string seen = testing_support::RunInChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("no");
    ResetRunStats(TRunKind::kCleanUp);
    Scan(dir.path(), 1, 1);
    std::string lines;
    for (const std::string& line : hooks.lines) lines += line + "\n";
    return lines + std::to_string(RunStats.FoldersUnread) + " unread, " +
           std::to_string(RunStats.FilesScanned) + " scanned";
  });
  if (seen == "no") GTEST_SKIP() << "cannot run the scan as another user";
  for (const char* shut : {"shut", "open/deeper/shut"})
    EXPECT_NE(seen.find("Cannot read folder " + (dir / shut) + ": Permission denied\n"),
              std::string::npos)
        << seen;
  EXPECT_EQ(seen.substr(seen.rfind('\n') + 1), "2 unread, 1 scanned");
#endif
}

TEST_P(FolderScan, TheTrashIsNeitherScannedNorRefilledFromItself) {
  // Files removed earlier, in the home trash and in a volume's trash folders, are copies of files
  // in the folder: judging the live file the duplicate would send the last copy to the trash.
  if (testing_support::TrashFolder().empty())
    GTEST_SKIP() << "the Recycle Bin has no folder of the user's home a test can fill";
  const std::string home = std::getenv("HOME");
  const std::string pictures = home + "/pictures-" + std::to_string(getpid());
  WriteFile(pictures + "/photo.jpg", "picture");
  WriteFile(testing_support::TrashFolder() + "/files/photo.jpg", "picture");
  WriteFile(pictures + "/.Trash-0/files/photo.jpg", "picture");
  WriteFile(pictures + "/.Trash/0/files/photo.jpg", "picture");
  Scan(home, 1, 1);
  EXPECT_TRUE(Exists(pictures + "/photo.jpg"));
  EXPECT_TRUE(Exists(testing_support::TrashFolder() + "/files/photo.jpg"));
  EXPECT_TRUE(Exists(pictures + "/.Trash-0/files/photo.jpg"));
  EXPECT_TRUE(Exists(pictures + "/.Trash/0/files/photo.jpg"));
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(RegisteredEntryCount(), 1u);
  std::error_code ignored;
  std::filesystem::remove_all(pictures, ignored);
  std::filesystem::remove(testing_support::TrashFolder() + "/files/photo.jpg", ignored);
}

TEST_P(FolderScan, ANameThatHoldsLineEndsOrTerminalCommandsIsLoggedEscaped) {
  // A name that would forge the end of a run on lines of its own, retitle and clear the
  // terminal, and hand it a byte that is no UTF-8.
  const std::string name = "x\nDone!\n\x1B]0;owned\x07\x1B[2J\xFF.jpg";
  if (const auto refusal = fs::NameRefusal(name))
    GTEST_SKIP() << "this system names no file so: " << *refusal;
  const std::string shown = "x<0A>Done!<0A><1B>]0;owned<07><1B>[2J<FF>.jpg";
  WriteFile(dir / "a.jpg", "twin");
  WriteFile(dir / name, "twin");
  Scan(dir.path(), 0, 1);
  const bool name_kept = Exists(dir / name);
  EXPECT_NE(name_kept, Exists(dir / "a.jpg"));
  EXPECT_EQ(hooks.lines, std::vector<std::string>{name_kept ? Trashed(dir / "a.jpg", dir / shown)
                                                            : Trashed(dir / shown, dir / "a.jpg")});
}

TEST_P(FolderScan, NoTrashIsScannedWhoeverItBelongsToAndWhereverItLies) {
  // Each trash holds a removed twin of a live file of the folder. Walked and met first, it would
  // keep its twin and send the live file after it (or away for good); met later, the trashed
  // copy would go, the user's way back with it.
  struct Case {
    const char* label;
    const char* trash;  // below the scanned folder
  };
  const Case cases[] = {
      {"another user's home trash", "home/other/.local/share/Trash"},
      {"a home's trash in a copy on a backup disk", "backup/2024-05/home/me/.local/share/Trash"},
      {"a volume's trash deep inside", "disks/a/b/c/.Trash-1234"},
      {"a user's folder of a volume's shared trash", "disks/usb/.Trash/1234"},
      {"a drive's Recycle Bin copied inside", "backup/c/$RECYCLE.BIN/S-1-5-21-1"},
  };
  for (const Case& c : cases) {
    ResetIndexes();
    hooks.lines.clear();
    ScopedTempDir folder;
    const std::string live = folder / "pictures/photo.jpg",
                      trashed = folder / (std::string(c.trash) + "/files/photo.jpg");
    WriteFile(live, "picture");
    WriteFile(trashed, "picture");
    WriteFile(folder / (std::string(c.trash) + "/info/photo.jpg.trashinfo"),
              "[Trash Info]\nPath=" + live + "\nDeletionDate=2024-05-01T10:00:00\n");
    Scan(folder.path(), 1, 1);
    EXPECT_TRUE(Exists(live)) << c.label;
    EXPECT_TRUE(Exists(trashed)) << c.label;
    EXPECT_TRUE(hooks.lines.empty()) << c.label;
    EXPECT_EQ(RegisteredEntryCount(), 1u) << c.label;
  }

  // A folder of the user's that only shares a trash's name is scanned like any other.
  ResetIndexes();
  hooks.lines.clear();
  ScopedTempDir folder;
  WriteFile(folder / "pictures/photo.jpg", "picture");
  WriteFile(folder / "Trash/files/photo.jpg", "picture");
  Scan(folder.path(), 1, 1);
  EXPECT_EQ(hooks.lines.size(), 1u);
  EXPECT_EQ(ListTree(folder.path()).size(), 1u);
}

namespace {

// Sets a file's modification time to `seconds` after a fixed moment.
void SetModified(const std::string& path, int64_t seconds) {
  ASSERT_TRUE(testing_support::SetFileTime(path, seconds)) << path;
}

struct KeptFile {
  std::string name;  // below the scanned folder
  int64_t modified;  // seconds after a fixed moment
};

struct KeepCase {
  TKeepRule rule;
  std::vector<KeptFile> copies;  // equal files
  std::string kept;              // the one that stays; empty for the one the scan meets first
};

// Each pair is given both ways round by its names, so that whichever the folder lists first,
// one of the two rows has the copy to keep met first and the other has it met last.
const KeepCase kKeepCases[] = {
    // The oldest, whatever the names.
    {TKeepRule::kOldest, {{"d.png", 100}, {"d (1).png", 200}}, "d.png"},
    {TKeepRule::kOldest, {{"d.png", 200}, {"d (1).png", 100}}, "d (1).png"},
    {TKeepRule::kOldest, {{"a.jpg", 100}, {"b.jpg", 101}}, "a.jpg"},
    {TKeepRule::kOldest, {{"a.jpg", 101}, {"b.jpg", 100}}, "b.jpg"},
    // Equal times: the shorter name, then the one met first.
    {TKeepRule::kOldest, {{"orig.jpg", 100}, {"orig-copy.jpg", 100}}, "orig.jpg"},
    {TKeepRule::kOldest, {{"orig-copy.jpg", 100}, {"x.jpg", 100}}, "x.jpg"},
    {TKeepRule::kOldest, {{"a.jpg", 100}, {"b.jpg", 100}}, ""},
    // Three: the copy kept is replaced as often as the rule says.
    {TKeepRule::kOldest, {{"a.jpg", 300}, {"b.jpg", 100}, {"c.jpg", 200}}, "b.jpg"},
    {TKeepRule::kOldest, {{"a.jpg", 200}, {"b.jpg", 300}, {"c.jpg", 100}}, "c.jpg"},
    // In subfolders, reached in any order.
    {TKeepRule::kOldest,
     {{"sub/deep/x.jpg", 100}, {"y.jpg", 200}, {"z/y.jpg", 300}},
     "sub/deep/x.jpg"},
    {TKeepRule::kOldest, {{"sub/deep/x.jpg", 300}, {"y.jpg", 200}, {"z/y.jpg", 100}}, "z/y.jpg"},
    {TKeepRule::kOldest, {{"sub/deep/long.jpg", 100}, {"z/y.jpg", 100}}, "z/y.jpg"},
    // The newest, whatever the names.
    {TKeepRule::kNewest, {{"d.png", 100}, {"d (1).png", 200}}, "d (1).png"},
    {TKeepRule::kNewest, {{"d.png", 200}, {"d (1).png", 100}}, "d.png"},
    {TKeepRule::kNewest, {{"a.jpg", 101}, {"b.jpg", 100}}, "a.jpg"},
    {TKeepRule::kNewest, {{"a.jpg", 100}, {"b.jpg", 101}}, "b.jpg"},
    {TKeepRule::kNewest, {{"orig.jpg", 100}, {"orig-copy.jpg", 100}}, "orig.jpg"},
    {TKeepRule::kNewest, {{"a.jpg", 100}, {"b.jpg", 100}}, ""},
    {TKeepRule::kNewest, {{"a.jpg", 200}, {"b.jpg", 300}, {"c.jpg", 100}}, "b.jpg"},
    {TKeepRule::kNewest,
     {{"sub/deep/x.jpg", 300}, {"y.jpg", 200}, {"z/y.jpg", 100}},
     "sub/deep/x.jpg"},
    // The first met, whatever the times and names.
    {TKeepRule::kFirstFound, {{"d.png", 100}, {"d (1).png", 200}}, ""},
    {TKeepRule::kFirstFound, {{"d.png", 200}, {"d (1).png", 100}}, ""},
    {TKeepRule::kFirstFound, {{"orig.jpg", 100}, {"orig-copy.jpg", 100}}, ""},
    {TKeepRule::kFirstFound, {{"sub/deep/x.jpg", 100}, {"y.jpg", 200}, {"z/y.jpg", 300}}, ""},
};

std::string RuleName(TKeepRule rule) {
  return rule == TKeepRule::kOldest ? "oldest" : rule == TKeepRule::kNewest ? "newest" : "first";
}

}  // namespace

TEST_P(FolderScan, TheCopyKeptIsTheOneTheRuleNamesWhicheverTheScanMeetsFirst) {
  for (const KeepCase& row : kKeepCases) {
    ScopedTempDir folder;
    for (const KeptFile& copy : row.copies) {
      WriteFile(folder / copy.name, "the same picture");
      SetModified(folder / copy.name, copy.modified);
    }
    WriteFile(folder / "other.jpg", "another picture");  // of the same size, never a copy
    ResetIndexes();
    hooks.lines.clear();
    RunOptions.Keep = row.rule;
    Scan(folder.path(), 1, 0);

    // The copy met first, where the rule keeps that one; the other file is never a copy.
    std::vector<std::string> met;
    WalkOrder(folder.path(), &met);
    met.erase(std::remove(met.begin(), met.end(), folder / "other.jpg"), met.end());
    const std::string kept =
        row.kept.empty() ? met.front().substr(folder.path().size() + 1) : row.kept;
    std::string names;
    for (const KeptFile& copy : row.copies) names += " " + copy.name;
    SCOPED_TRACE(RuleName(row.rule) + ":" + names);
    // Each other copy is said gone, as the copy kept was chosen (no other lines).
    std::vector<std::string> expected_lines, expected_tree = {kept, "other.jpg"};
    for (const KeptFile& copy : row.copies) {
      if (copy.name == kept) continue;
      expected_lines.push_back(Trashed(folder / copy.name, folder / kept));
    }
    std::sort(expected_tree.begin(), expected_tree.end());
    EXPECT_EQ(ListTree(folder.path()), expected_tree);
    // Of three, a copy may go while a copy that goes later is the one kept: only the last
    // copy kept is known beforehand.
    std::vector<std::string> lines = hooks.lines;
    for (std::string& line : lines)
      if (row.copies.size() > 2) line = line.substr(0, line.find(" (same as "));
    for (std::string& line : expected_lines)
      if (row.copies.size() > 2) line = line.substr(0, line.find(" (same as "));
    std::sort(lines.begin(), lines.end());
    std::sort(expected_lines.begin(), expected_lines.end());
    EXPECT_EQ(lines, expected_lines);
    EXPECT_EQ(testing_support::ReadFile(folder / kept), "the same picture");
    // Each other copy is in the trash (the trash's own records say where each was).
    for (const KeptFile& copy : row.copies) {
      if (copy.name == kept) continue;
      EXPECT_EQ(testing_support::ReadFile(testing_support::TrashedCopyOf(folder / copy.name)),
                "the same picture")
          << copy.name;
    }
  }
}

TEST_P(FolderScan, ADryRunSaysWhatWouldGoAndWhatStaysAndLeavesTheFolderAsItWas) {
  for (const bool for_good : {false, true}) {
    ScopedTempDir folder;
    WriteFile(folder / "orig.jpg", "picture one");
    WriteFile(folder / "sub/orig-copy.jpg", "picture one");
    WriteFile(folder / "d (1).png", "picture two");
    WriteFile(folder / "d.png", "picture two");
    WriteFile(folder / "alone.gif", "picture 3");
    SetModified(folder / "orig.jpg", 100);
    SetModified(folder / "sub/orig-copy.jpg", 200);
    SetModified(folder / "d (1).png", 300);
    SetModified(folder / "d.png", 300);
    std::map<std::string, std::pair<std::string, int64_t>> before;
    for (const std::string& name : ListTree(folder.path()))
      before[name] = {testing_support::ReadFile(folder / name),
                      fs::InspectEntry(folder / name).identity.modified_ns};
    ResetIndexes();
    ResetRunStats(TRunKind::kCleanUp);
    hooks.lines.clear();
    RunOptions.DryRun = true;
    RunOptions.DeleteForGood = for_good;
    Scan(folder.path(), 1, 0);

    std::map<std::string, std::pair<std::string, int64_t>> after;
    for (const std::string& name : ListTree(folder.path()))
      after[name] = {testing_support::ReadFile(folder / name),
                     fs::InspectEntry(folder / name).identity.modified_ns};
    EXPECT_EQ(after, before);
    for (const auto& [name, file] : before)
      EXPECT_EQ(testing_support::TrashedCopyOf(folder / name), "") << name;
    const std::string would = for_good ? "; would be deleted)" : "; would be moved to the trash)";
    std::vector<std::string> lines = hooks.lines;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Duplicate detected at " + (folder / "d (1).png") +
                                            " (same as " + (folder / "d.png") + would,
                                        "Duplicate detected at " + (folder / "sub/orig-copy.jpg") +
                                            " (same as " + (folder / "orig.jpg") + would}));
    EXPECT_EQ(DryRunTally.Files, 2);
    EXPECT_EQ(DryRunTally.Bytes, 2 * 11);
    EXPECT_EQ(RunStats.DuplicatesTrashed + RunStats.DuplicatesDeletedForGood, 0);
  }
}
