/*
 * Runs the file-system layer against real files in temporary folders and compares its answers with
 * what was put there. Most tests set up ordinary entries beside hostile ones, such as links,
 * dangling links and FIFOs, make one call, then look again to see that a refused call left the
 * entries alone. The same expectations hold on Linux and Windows, down to the errno values, except
 * where an #ifdef says otherwise. Symlinks and FIFOs are not available everywhere, so checks that
 * need them are left out or end the test by skipping.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/fs_testing.h"
#include "tests/testing.h"

using testing_support::Exists;
using testing_support::MakeFifo;
using testing_support::MakeHardLink;
using testing_support::MakeSymlink;
using testing_support::ReadFile;
using testing_support::RenameOver;
using testing_support::ScopedTempDir;
using testing_support::WhyNoFifos;
using testing_support::WhyNoSymlinks;
using testing_support::WriteFile;

TEST(FileSystem, AnswersTypeSizeAndListing) {
  ScopedTempDir dir;
  WriteFile(dir / "a.bin", std::string(1234, 'x'));
  // Nothing else makes "sub", so WriteFile has to create the parent folder; the checks below rely
  // on it.
  WriteFile(dir / "sub/b.bin", "");
  EXPECT_EQ(fs::FileType(dir / "a.bin"), fs::kFile);
  EXPECT_EQ(fs::FileType(dir / "sub"), fs::kDirectory);
  EXPECT_EQ(fs::FileType(dir / "missing"), fs::kNothing);
  EXPECT_EQ(fs::FileSize(dir / "a.bin"), 1234);
  EXPECT_EQ(fs::FileSize(dir / "missing"), -1);

  // A listing comes in whatever order the file system gives, so it is sorted before it is
  // compared.
  std::vector<std::string> names = fs::ListDirectory(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "sub"}));
  // ListDirectory drops the error, so a failed listing looks like an empty folder. A caller that
  // must tell the two apart passes an error pointer to ListEntries.
  EXPECT_TRUE(fs::ListDirectory(dir / "missing").empty());
  EXPECT_TRUE(fs::ListDirectory(dir / "a.bin").empty());

  // Backslashes in the caller's path are accepted everywhere.
  EXPECT_EQ(fs::FileSize(dir.path() + "\\a.bin"), 1234);
  EXPECT_TRUE(fs::DeleteFile(dir.path() + "\\a.bin"));
  EXPECT_EQ(fs::FileType(dir / "a.bin"), fs::kNothing);
}

TEST(FileSystem, NameRefusalAppliesTheRulesOfThisSystem) {
  // 256 bytes is one over the limit and 255, below, is the longest name accepted, so the pair
  // fixes the boundary exactly.
  for (const std::string& name :
       {std::string(), std::string(".."), std::string("a/b"), std::string(256, 'x')})
    EXPECT_TRUE(fs::NameRefusal(name).has_value()) << name;
  for (const std::string& name : {std::string("image.jpg"), std::string(255, 'x')})
    EXPECT_FALSE(fs::NameRefusal(name).has_value()) << name;
  // Names only Windows refuses.
  for (const std::string& name :
       {std::string("CON.jpg"), std::string("a:b"), std::string("end."), std::string("what?")}) {
#ifdef _WIN32
    EXPECT_TRUE(fs::NameRefusal(name).has_value()) << name;
#else
    EXPECT_FALSE(fs::NameRefusal(name).has_value()) << name;
#endif
  }
}

TEST(FileSystem, KindOfLooksAtTheLinkItself) {
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << WhyNoSymlinks();
  ScopedTempDir dir;
  WriteFile(dir / "target", "x");
  ASSERT_TRUE(MakeSymlink(dir / "target", dir / "link"));
  EXPECT_EQ(fs::KindOf(dir / "link"), fs::EntryKind::kSymlink);
  // The same link gives two answers: FileType follows it to the target and says file, while KindOf
  // reports the link. Code that must not be led through a link needs the second.
  EXPECT_EQ(fs::FileType(dir / "link"), fs::kFile);
  EXPECT_EQ(fs::KindOf(dir / "target"), fs::EntryKind::kRegular);
  if (WhyNoFifos().empty()) {
    ASSERT_TRUE(MakeFifo(dir / "fifo"));
    EXPECT_EQ(fs::KindOf(dir / "fifo"), fs::EntryKind::kOther);
  }
  EXPECT_EQ(fs::KindOf(dir.path()), fs::EntryKind::kDirectory);
  EXPECT_EQ(fs::KindOf(dir / "none"), fs::EntryKind::kNothing);
}

TEST(FileSystem, ResolvedPathGivesOneNameForOneFolderHoweverItIsTyped) {
  ScopedTempDir dir;
  WriteFile(dir / "sub/file", "");
  const std::string sub = fs::ResolvedPath(dir / "sub");
  ASSERT_FALSE(sub.empty());
  // Absolute: "/..." on Linux, "C:/..." on Windows.
  EXPECT_TRUE(sub.front() == '/' || sub.compare(1, 2, ":/") == 0) << sub;
  EXPECT_EQ(sub.find('\\'), std::string::npos) << sub;
  // A trailing slash, a "." or ".." part and backslashes all give the same string, so results can
  // be compared as plain text to tell whether two paths name one folder.
  for (const std::string& typed :
       {dir / "sub/", dir / "sub/../sub", dir.path() + "\\sub\\", dir / "./sub/."})
    EXPECT_EQ(fs::ResolvedPath(typed), sub) << typed;
  EXPECT_EQ(fs::ResolvedPath(dir / "sub/file"), sub + "/file");
  EXPECT_EQ(fs::ResolvedPath(dir / "missing"), "");
  // Skipping returns from the test here, but the checks above have already run and still count.
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << WhyNoSymlinks();
  ASSERT_TRUE(MakeSymlink(dir / "sub", dir / "link"));
  for (const std::string& typed : {dir / "link", dir / "./link/."})
    EXPECT_EQ(fs::ResolvedPath(typed), sub) << typed;
  // A link in the middle of a path is resolved too, not just one at its end.
  EXPECT_EQ(fs::ResolvedPath(dir / "link/file"), sub + "/file");
}

TEST(FileSystem, LooksUpNamesInAnOpenFolderWithoutFollowingLinks) {
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << WhyNoSymlinks();
  ScopedTempDir dir;
  WriteFile(dir / "target", "four");
  WriteFile(dir / "sub/inner", "");
  ASSERT_TRUE(MakeSymlink(dir / "target", dir / "link"));
  ASSERT_TRUE(MakeSymlink(dir / "sub", dir / "sublink"));
  const bool fifos = WhyNoFifos().empty();
  if (fifos) {
    ASSERT_TRUE(MakeFifo(dir / "fifo"));
  }
  const fs::File folder = fs::File::OpenFolder(dir.path());
  ASSERT_TRUE(folder.IsOpen());

  // The listing's kinds are those of the entries themselves, as a look at each confirms.
  std::map<std::string, fs::EntryKind> listed;
  // Collecting into a map makes the comparison independent of the listing's order.
  for (const fs::ListedEntry& entry : fs::ListEntries(folder)) listed[entry.name] = entry.kind;
  // "sublink" leads to a folder but must be listed as a link; listed as a folder, it would invite
  // a walk to step through it. "." and ".." must be absent, or the maps differ.
  std::map<std::string, fs::EntryKind> expected = {{"link", fs::EntryKind::kSymlink},
                                                   {"sub", fs::EntryKind::kDirectory},
                                                   {"sublink", fs::EntryKind::kSymlink},
                                                   {"target", fs::EntryKind::kRegular}};
  if (fifos) expected["fifo"] = fs::EntryKind::kOther;
  EXPECT_EQ(listed, expected);
  for (const auto& [name, kind] : expected) EXPECT_EQ(fs::InspectEntryAt(folder, name).kind, kind);
  EXPECT_EQ(fs::InspectEntryAt(folder, "target").size, 4);
  EXPECT_EQ(fs::InspectEntryAt(folder, "missing").kind, fs::EntryKind::kNothing);

  // Opening refuses links, both to a file and to a folder.
  char byte;
  fs::File target = fs::File::OpenForScanAt(folder, "target");
  EXPECT_EQ(target.ReadAt(&byte, 1, 0), 1u);
  EXPECT_FALSE(fs::File::OpenForScanAt(folder, "link").IsOpen());
  EXPECT_TRUE(fs::File::OpenFolderAt(folder, "sub").IsOpen());
  EXPECT_FALSE(fs::File::OpenFolderAt(folder, "sublink").IsOpen());
  // A regular file is refused as well: what OpenFolderAt returns open is a folder.
  EXPECT_FALSE(fs::File::OpenFolderAt(folder, "target").IsOpen());
}

TEST(File, MakeFolderAtMakesOrOpensAFolderAndNeverGoesThroughALink) {
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << WhyNoSymlinks();
  // "elsewhere" is the place a followed link would lead to; it has to be still empty at the end.
  ScopedTempDir dir, elsewhere;
  WriteFile(dir / "file", "x");
  WriteFile(dir / "old/kept", "");
  ASSERT_TRUE(MakeSymlink(elsewhere.path(), dir / "link"));
  ASSERT_TRUE(MakeSymlink(dir / "nowhere", dir / "dangling"));
  const fs::File folder = fs::File::OpenFolder(dir.path());
  ASSERT_TRUE(folder.IsOpen());

  const fs::File made = fs::File::MakeFolderAt(folder, "new", 0700);
  EXPECT_TRUE(made.IsOpen());
  EXPECT_EQ(fs::InspectEntry(dir / "new").kind, fs::EntryKind::kDirectory);
  // A folder already there is opened as it is, with what it holds.
  const fs::File old = fs::File::MakeFolderAt(folder, "old", 0700);
  ASSERT_TRUE(old.IsOpen());
  EXPECT_EQ(fs::InspectEntryAt(old, "kept").kind, fs::EntryKind::kRegular);
  // A link, dangling or not, and a file stand in the way: nothing is made, here or there.
  for (const char* name : {"link", "dangling", "file"}) {
    const fs::File refused = fs::File::MakeFolderAt(folder, name, 0700);
    EXPECT_FALSE(refused.IsOpen()) << name;
    // Just a non-zero error is asked for, because the code depends on the system and on what
    // stands in the way.
    EXPECT_NE(refused.LastError(), 0) << name;
  }
  // Following the dangling link would have created its target, so the absence of "nowhere" shows
  // that the link was not followed.
  EXPECT_FALSE(Exists(dir / "nowhere"));
  EXPECT_TRUE(fs::ListEntries(elsewhere.path()).empty());
  EXPECT_EQ(fs::InspectEntry(dir / "file").kind, fs::EntryKind::kRegular);

  // Only an empty folder is removed again: not one that holds anything, nor a link to one.
  ASSERT_TRUE(MakeSymlink(dir / "new", dir / "newlink"));
  EXPECT_FALSE(fs::RemoveEmptyFolder(dir / "old"));
  EXPECT_FALSE(fs::RemoveEmptyFolder(dir / "newlink"));
  EXPECT_FALSE(fs::RemoveEmptyFolder(dir / "file"));
  // "made" still holds this folder open. Removal works all the same, since Linux does not mind an
  // open descriptor and the Windows open shares deletion.
  EXPECT_TRUE(fs::RemoveEmptyFolder(dir / "new"));
  EXPECT_FALSE(Exists(dir / "new"));
  EXPECT_EQ(fs::InspectEntry(dir / "old/kept").kind, fs::EntryKind::kRegular);
}

TEST(File, ReadsWritesAndRefusesWhatIsNotARegularFile) {
  ScopedTempDir dir;
  {
    fs::File out = fs::File::CreateWrite(dir / "f");
    ASSERT_TRUE(out.IsOpen());
    EXPECT_TRUE(out.WriteAll("hello", 5));
    EXPECT_TRUE(out.Close());
    // The first Close gives up the handle, so a second returns false and cannot close a handle
    // that has since been reused.
    EXPECT_FALSE(out.Close());
  }
  fs::File in = fs::File::OpenRead(dir / "f");
  ASSERT_TRUE(in.IsRegular());
  char buffer[16];
  // Asking for 16 bytes of a 5-byte file returns 5: ReadFully stops at the end of the file, and a
  // short count is not reported as an error.
  EXPECT_EQ(in.ReadFully(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  EXPECT_FALSE(fs::File::CreateWrite(dir / "no/such/dir/f").IsOpen());
  // A folder is no file to read, and the open says so, whether it follows links or not.
  for (const bool follow : {false, true}) {
    // The two systems get here differently. Linux opens the folder and OpenRead then closes it and
    // sets EISDIR; Windows denies access, and the error is translated after a look at the entry.
    const fs::File folder = fs::File::OpenRead(dir.path(), follow);
    EXPECT_FALSE(folder.IsOpen()) << follow;
    EXPECT_EQ(folder.LastError(), EISDIR) << follow;
  }

  // A FIFO opens without blocking and is recognised as not regular.
  if (WhyNoFifos().empty()) {
    ASSERT_TRUE(MakeFifo(dir / "fifo"));
    // Nobody ever writes to this FIFO, so an open that waited for a writer would hang the test.
    fs::File fifo = fs::File::OpenRead(dir / "fifo");
    EXPECT_FALSE(fifo.IsRegular());
  }
  // A link is never opened for reading.
  if (!WhyNoSymlinks().empty()) GTEST_SKIP() << WhyNoSymlinks();
  ASSERT_TRUE(MakeSymlink(dir / "f", dir / "link"));
  // Called without follow_links, so this also fixes the default: a caller has to ask for links to
  // be followed.
  EXPECT_FALSE(fs::File::OpenRead(dir / "link").IsOpen());
}

TEST(File, CreateExclusiveNeverOpensWhatIsAlreadyThere) {
  ScopedTempDir dir, outside;
  WriteFile(outside / "victim", "precious");
  std::vector<std::string> names = {"hard", "plain"};
  if (WhyNoSymlinks().empty()) {
    ASSERT_TRUE(MakeSymlink(outside / "victim", dir / "link"));
    ASSERT_TRUE(MakeSymlink(outside / "nothing-yet", dir / "dangling"));
    names.insert(names.end(), {"link", "dangling"});
  }
  // A hard link is a regular file in its own right, so refusing symlinks would not catch it.
  // Opening it with truncation would empty "victim" outside the folder.
  ASSERT_TRUE(MakeHardLink(outside / "victim", dir / "hard"));
  if (WhyNoFifos().empty()) {
    ASSERT_TRUE(MakeFifo(dir / "fifo"));
    names.push_back("fifo");
  }
  WriteFile(dir / "plain", "mine");
  for (const std::string& name : names) {
    fs::File file = fs::File::CreateExclusive(dir / name);
    EXPECT_FALSE(file.IsOpen()) << name;
    // The error is EEXIST for every kind of entry, a dangling link included, because exclusive
    // creation tests the name and not what it leads to.
    EXPECT_EQ(file.LastError(), EEXIST) << name;
  }
  EXPECT_EQ(ReadFile(outside / "victim"), "precious");
  EXPECT_FALSE(Exists(outside / "nothing-yet"));
  EXPECT_TRUE(fs::File::CreateExclusive(dir / "new").IsOpen());
}

TEST(File, RewriteRegularRefusesFifosDevicesAndFoldersWithoutWaiting) {
  ScopedTempDir dir;
  std::vector<std::string> names = {"folder"};
  ASSERT_TRUE(fs::MakeFolders(dir / "folder", 0700));
  // Windows has neither FIFOs nor devices in a folder.
  if (WhyNoFifos().empty()) {
    ASSERT_TRUE(MakeFifo(dir / "fifo"));
    // RewriteRegular does follow links, so this one reaches the device and is opened; the check
    // for a regular file then refuses it before anything is truncated.
    ASSERT_TRUE(MakeSymlink("/dev/null", dir / "device"));
    names.insert(names.end(), {"fifo", "device"});
  }
  for (const std::string& name : names)
    EXPECT_FALSE(fs::File::RewriteRegular(dir / name).IsOpen()) << name;
  // The old content is longer than the new on purpose. Without the truncation, writing "new" over
  // these 20 bytes would leave "newonger old content".
  WriteFile(dir / "old", "a longer old content");
  fs::File file = fs::File::RewriteRegular(dir / "old");
  ASSERT_TRUE(file.WriteAll("new", 3));
  file.Close();
  EXPECT_EQ(ReadFile(dir / "old"), "new");
  // A missing file is created rather than refused.
  EXPECT_TRUE(fs::File::RewriteRegular(dir / "absent").IsOpen());
}

TEST(FileSystem, RenameNoReplaceAndDeleteIfUnchangedLeaveOthersFilesAlone) {
  ScopedTempDir dir;
  WriteFile(dir / "from", "new");
  WriteFile(dir / "taken", "old");
  EXPECT_EQ(fs::RenameNoReplace(dir / "from", dir / "taken"), EEXIST);
  EXPECT_EQ(ReadFile(dir / "taken"), "old");
  // This also shows that the refused rename above left "from" in place.
  EXPECT_EQ(fs::RenameNoReplace(dir / "from", dir / "free"), 0);
  EXPECT_EQ(ReadFile(dir / "free"), "new");

  const fs::FileIdentity seen = fs::InspectEntry(dir / "free").identity;
  // Same content and size as "free", so the size cannot give the swap away. Both files exist at
  // once, so their file numbers differ, and that is enough for the identities to be unequal.
  WriteFile(dir / "other", "new");
  ASSERT_TRUE(RenameOver(dir / "other", dir / "free"));  // swapped in
  EXPECT_EQ(fs::DeleteIfUnchanged(dir / "free", seen), ESTALE);
  EXPECT_TRUE(Exists(dir / "free"));
  // With the identity of the file that is there now, the same call deletes it.
  EXPECT_EQ(fs::DeleteIfUnchanged(dir / "free", fs::InspectEntry(dir / "free").identity), 0);
  EXPECT_FALSE(Exists(dir / "free"));
}

TEST(FileSystem, AListingThatFailsSaysWhy) {
  ScopedTempDir dir;
  WriteFile(dir / "file", "x");
  WriteFile(dir / "folder/inside", "x");
  const std::pair<std::string, int> cases[] = {
      {dir / "folder", 0}, {dir / "missing", ENOENT}, {dir / "file", ENOTDIR}};
  for (const auto& [path, error] : cases) {
    // Starting from -1 shows that ListEntries sets the error itself, to 0 on success too.
    int got = -1;
    const auto entries = fs::ListEntries(path, &got);
    EXPECT_EQ(got, error) << path;
    EXPECT_EQ(entries.size(), error == 0 ? 1u : 0u) << path;
    got = -1;
    // A folder that failed to open can be passed straight on: ListEntries reports the error kept
    // in the File, so the reason survives without a check in between.
    fs::ListEntries(fs::File::OpenFolder(path), &got);
    EXPECT_EQ(got, error) << path;
  }
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no limit on a process's open files to lower";
#endif
  int got = 0;
  {
    // The limit lives in its own block, so it is gone before the result is compared. It is the
    // open that needs a free descriptor and fails; EMFILE keeps a full folder from passing for an
    // empty one.
    testing_support::ScopedOpenFileLimit none(testing_support::ScopedOpenFileLimit::NoneFree());
    fs::ListEntries(dir / "folder", &got);
  }
  EXPECT_EQ(got, EMFILE);
}
