// The rules of the file-system layer that only Windows has: names in UTF-16, paths beyond 260
// characters, names Windows' own path rules would change, junctions, hard links, and files no
// other open may share.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/download_temporary.h"
#include "platform/fs.h"
#include "platform/fs_testing.h"
#include "platform/paths.h"
#include "platform/wide_text.h"
#include "tests/testing.h"

using testing_support::Exists;
using testing_support::MakeHardLink;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::WriteFile;

namespace {

std::wstring LongPath(const std::string& path) {
  return wide::LongPathForm(path).value();
}

// Makes `junction` an empty folder that Windows turns to `target` (a mount point reparse point,
// which needs no privilege); false where the file system or Wine cannot.
bool MakeJunction(const std::string& target, const std::string& junction) {
  if (!CreateDirectoryW(LongPath(junction).c_str(), nullptr)) return false;
  const HANDLE folder =
      CreateFileW(LongPath(junction).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  // The substitute name in NT form ("\??\C:\..."), then an empty print name.
  const std::wstring substitute = L"\\??\\" + LongPath(target).substr(4);
  const USHORT name_bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
  std::vector<unsigned char> buffer(8 + 8 + name_bytes + 2 * sizeof(wchar_t));
  const auto put16 = [&](size_t at, USHORT value) { std::memcpy(&buffer[at], &value, 2); };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&buffer[0], &tag, 4);
  put16(4, static_cast<USHORT>(buffer.size() - 8));  // the data after the 8-byte header
  put16(8, 0);                                       // substitute name offset
  put16(10, name_bytes);                             // substitute name length
  put16(12, name_bytes + sizeof(wchar_t));           // print name offset
  put16(14, 0);                                      // print name length
  std::memcpy(&buffer[16], substitute.data(), name_bytes);
  DWORD returned = 0;
  const bool made =
      DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(folder);
  if (!made) RemoveDirectoryW(LongPath(junction).c_str());
  return made;
}

}  // namespace

TEST(WindowsFileSystem, TheLayerRefusesWhatWindowsCannotHold) {
  EXPECT_EQ(fs::NameRefusal("con.jpg").value_or(""), "Windows reserves the name con for a device");
  EXPECT_EQ(fs::NameRefusal("a:b").value_or(""), "Windows does not allow ':' in a name");
  EXPECT_FALSE(fs::NameRefusal("image.jpg").has_value());
}

TEST(WindowsFileSystem, NamesBeyondLatin1AndLoneSurrogatesRoundTripThroughAFolder) {
  ScopedTempDir dir;
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87.jpg";
  fs::File file = fs::File::CreateExclusive(dir / chinese);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.WriteAll("abc", 3));
  file.Close();
  // Windows' own name for it is the UTF-16 of those characters.
  const DWORD attributes =
      GetFileAttributesW((LongPath(dir.path()) + L"\\\x4E2D\x6587.jpg").c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(fs::ListDirectory(dir.path()), std::vector<std::string>{chinese});
  EXPECT_EQ(fs::InspectEntry(dir / chinese).size, 3);

  // Bytes that are not UTF-8 name no file at all, rather than one with U+FFFD in its name.
  fs::File refused = fs::File::CreateExclusive(dir / "caf\xE9.jpg");
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_EQ(refused.LastError(), EILSEQ);
  EXPECT_EQ(fs::ListDirectory(dir.path()).size(), 1u);

  // A name Windows allows and UTF-8 cannot write: a lone half of a surrogate pair, made by
  // Windows itself, is listed in a form that reaches it again.
  const std::wstring lone = L"half\xD800.jpg";
  const HANDLE made = CreateFileW((LongPath(dir.path()) + L"\\" + lone).c_str(), GENERIC_WRITE, 0,
                                  nullptr, CREATE_NEW, 0, nullptr);
  if (made == INVALID_HANDLE_VALUE)
    GTEST_SKIP() << "this system keeps no lone surrogate in a name (Wine 8 keeps names as UTF-8 "
                    "on the Linux side)";
  CloseHandle(made);
  const std::string lone_utf8 = wide::Utf8FromWide(lone);
  std::vector<std::string> names = fs::ListDirectory(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{lone_utf8, chinese}));
  EXPECT_EQ(fs::InspectEntry(dir / lone_utf8).kind, fs::EntryKind::kRegular);
  const fs::File folder = fs::File::OpenFolder(dir.path());
  EXPECT_TRUE(fs::File::OpenForScanAt(folder, lone_utf8).IsOpen());
}

TEST(WindowsFileSystem, PathsLongerThan260CharactersWork) {
  ScopedTempDir dir;
  std::string deep = dir.path();
  while (deep.size() < 400) deep += "/" + std::string(60, 'd');
  ASSERT_TRUE(fs::MakeFolders(deep, 0700));
  EXPECT_EQ(fs::FileType(deep), fs::kDirectory);
  const std::string path = deep + "/" + std::string(100, 'f') + ".jpg";
  ASSERT_GT(path.size(), 500u);
  fs::File file = fs::File::CreateExclusive(path);
  ASSERT_TRUE(file.IsOpen()) << file.LastError();
  ASSERT_TRUE(file.WriteAll("0123456789", 10));
  file.Close();
  EXPECT_EQ(fs::FileSize(path), 10);
  EXPECT_EQ(fs::InspectEntry(path).kind, fs::EntryKind::kRegular);
  EXPECT_EQ(fs::ListDirectory(deep).size(), 1u);
  EXPECT_EQ(fs::ResolvedPath(deep + "/./x/.."), fs::ResolvedPath(deep));
  EXPECT_GT(fs::ResolvedPath(path).size(), 500u);
  EXPECT_EQ(fs::RenameNoReplace(path, path + ".moved"), 0);
  const fs::FileIdentity seen = fs::InspectEntry(path + ".moved").identity;
  EXPECT_EQ(fs::DeleteIfUnchanged(path + ".moved", seen), 0);
  EXPECT_EQ(fs::FileType(path + ".moved"), fs::kNothing);
}

TEST(WindowsFileSystem, ANameWindowsWouldTrimReachesNoOtherFile) {
  // Windows' own path rules drop a trailing dot or space: "a." would open "a". The layer hands
  // Windows every name as it is, so whatever happens to "a." happens to "a." alone.
  ScopedTempDir dir;
  WriteFile(dir / "a", "precious");
  for (const char* name : {"a.", "a ", "a. ."}) {
    fs::File file = fs::File::CreateExclusive(dir / name);
    if (file.IsOpen()) {
      file.WriteAll("other", 5);
      file.Close();
      EXPECT_TRUE(fs::DeleteFile(dir / name)) << name;
    }
    EXPECT_FALSE(fs::DeleteIfUnchanged(dir / name, fs::InspectEntry(dir / "a").identity) == 0)
        << name;
    EXPECT_EQ(ReadFile(dir / "a"), "precious") << name;
  }
  EXPECT_EQ(fs::RenameNoReplace(dir / "a", dir / "b."), 0);
  EXPECT_EQ(fs::FileType(dir / "b"), fs::kNothing);
}

TEST(WindowsFileSystem, AHardLinkIsTheSameFileAndACopyIsNot) {
  ScopedTempDir dir;
  WriteFile(dir / "one", "same bytes");
  WriteFile(dir / "copy", "same bytes");
  ASSERT_TRUE(MakeHardLink(dir / "one", dir / "link"));
  const fs::FileIdentity one = fs::InspectEntry(dir / "one").identity;
  const fs::FileIdentity link = fs::InspectEntry(dir / "link").identity;
  const fs::FileIdentity copy = fs::InspectEntry(dir / "copy").identity;
  EXPECT_NE(one.inode, 0u);
  EXPECT_TRUE(one.SameFileAs(link));
  EXPECT_FALSE(one.SameFileAs(copy));
  EXPECT_EQ(one.device, copy.device);
  // The open file tells the same.
  fs::FileIdentity opened;
  ASSERT_TRUE(fs::File::OpenRead(dir / "link").RegularIdentity(&opened));
  EXPECT_TRUE(opened.SameFileAs(one));
}

TEST(WindowsFileSystem, ATemporaryBeingWrittenIsSharedWithNoOne) {
  ScopedTempDir dir;
  std::string path;
  fs::File writer = fs::CreateTemporaryFile(dir.path() + "/", &path);
  ASSERT_TRUE(writer.IsOpen());
  ASSERT_TRUE(writer.WriteAll("half", 4));
  // No reader, no second writer and no scan gets at it while it is written.
  EXPECT_FALSE(fs::File::OpenRead(path).IsOpen());
  EXPECT_EQ(fs::File::OpenRead(path).LastError(), EBUSY);
  EXPECT_FALSE(fs::RemoveIfAbandoned(path));
  EXPECT_FALSE(fs::DeleteFile(path));
  EXPECT_EQ(fs::RenameNoReplace(path, dir / "taken"), EBUSY);
  writer.Close();
  EXPECT_TRUE(fs::RemoveIfAbandoned(path));
  EXPECT_FALSE(Exists(path));
}

TEST(WindowsFileSystem, TheLockOfOneOpenIsMetByEveryOtherAndNeverByAReadOfTheBytes) {
  ScopedTempDir dir;
  WriteFile(dir / "f", "bytes");
  fs::File first = fs::File::OpenRead(dir / "f");
  fs::File second = fs::File::OpenRead(dir / "f");
  ASSERT_TRUE(first.TryLock(/*exclusive=*/false));
  EXPECT_TRUE(second.TryLock(/*exclusive=*/false));  // keepers share
  fs::File third = fs::File::OpenRead(dir / "f");
  EXPECT_FALSE(third.TryLock(/*exclusive=*/true));
  EXPECT_EQ(third.LastError(), EWOULDBLOCK);
  // The lock stands beyond the end: the bytes stay readable to everyone.
  char buffer[5];
  EXPECT_EQ(third.ReadAt(buffer, 5, 0), 5u);
  EXPECT_EQ(std::string(buffer, 5), "bytes");
  first.Close();
  second.Close();
  ASSERT_TRUE(third.TryLock(/*exclusive=*/true));
  // Held exclusively, the file still gives its bytes to another open, and takes new ones.
  fs::File reader = fs::File::OpenRead(dir / "f");
  EXPECT_EQ(reader.ReadAt(buffer, 5, 0), 5u);
  fs::File writer = fs::File::RewriteRegular(dir / "f");
  EXPECT_TRUE(writer.WriteAll("new", 3));
}

TEST(WindowsFileSystem, AJunctionIsNeverFollowedOpenedOrRemovedAsAFolder) {
  ScopedTempDir dir, elsewhere;
  WriteFile(elsewhere / "precious", "keep me");
  if (!MakeJunction(elsewhere.path(), dir / "junction"))
    GTEST_SKIP() << "this system makes no junction (Wine 8 answers FSCTL_SET_REPARSE_POINT with "
                    "ERROR_NOT_SUPPORTED)";
  EXPECT_EQ(fs::InspectEntry(dir / "junction").kind, fs::EntryKind::kSymlink);
  EXPECT_EQ(fs::FileType(dir / "junction"), fs::kDirectory);  // FileType follows, as on Linux
  const fs::File folder = fs::File::OpenFolder(dir.path());
  ASSERT_TRUE(folder.IsOpen());
  const std::vector<fs::ListedEntry> listed = fs::ListEntries(folder);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].kind, fs::EntryKind::kSymlink);
  EXPECT_EQ(fs::InspectEntryAt(folder, "junction").kind, fs::EntryKind::kSymlink);
  const fs::File through = fs::File::OpenFolderAt(folder, "junction");
  EXPECT_FALSE(through.IsOpen());
  EXPECT_EQ(through.LastError(), ELOOP);
  EXPECT_FALSE(fs::File::MakeFolderAt(folder, "junction", 0700).IsOpen());
  EXPECT_FALSE(fs::File::OpenForScanAt(folder, "junction").IsOpen());
  EXPECT_FALSE(fs::RemoveEmptyFolder(dir / "junction"));
  EXPECT_NE(fs::DeleteIfUnchanged(dir / "junction", fs::InspectEntry(dir / "junction").identity),
            0);
  EXPECT_EQ(ReadFile(elsewhere / "precious"), "keep me");
  EXPECT_EQ(fs::KindOf(dir / "junction"), fs::EntryKind::kSymlink);
  RemoveDirectoryW(LongPath(dir / "junction").c_str());  // the junction itself, for the clean-up
}

TEST(WindowsFileSystem, TheSystemFoldersOfThisComputerAreRefusedForACleanUp) {
  const std::vector<std::string> system = fs::WindowsSystemFolders();
  ASSERT_GE(system.size(), 3u);  // Windows, Program Files, ProgramData; x86 on 64-bit Windows
  wchar_t windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::string windows_folder = fs::ForwardSlashes(wide::Utf8FromWide(windows));
  EXPECT_EQ(system[0], windows_folder);
  const std::string tail = ", whose files are the system's own; choose a folder of your own";
  const std::string drive = windows_folder.substr(0, 3);  // "C:/"
  EXPECT_EQ(fs::SystemFolderRefusal(drive, fs::ResolvedPath(drive)),
            "Cannot use the folder '" + drive + "': it is the root of the drive " + drive + tail);
  EXPECT_EQ(fs::SystemFolderRefusal(windows_folder, fs::ResolvedPath(windows_folder)),
            "Cannot use the folder '" + windows_folder + "': it is the system folder " +
                windows_folder + tail);
  const std::string below = windows_folder + "/System32";
  EXPECT_EQ(fs::SystemFolderRefusal(below, fs::ResolvedPath(below)),
            "Cannot use the folder '" + below + "': it lies in the system folder " +
                windows_folder + tail);
  for (const std::string& folder : system)
    EXPECT_FALSE(fs::SystemFolderRefusal(folder + "/x", "").empty()) << folder;
  ScopedTempDir mine;
  EXPECT_EQ(fs::SystemFolderRefusal(mine.path(), fs::ResolvedPath(mine.path())), "");
}

namespace {

constexpr wchar_t kWriterFolder[] = L"BRINDLE_TEST_WRITER_FOLDER";

}  // namespace

// Not a test of its own: the body of the process the next test starts and kills.
TEST(WindowsFileSystemChild, WritesATemporaryUntilKilled) {
  wchar_t folder[4096];
  if (GetEnvironmentVariableW(kWriterFolder, folder, 4096) == 0)
    GTEST_SKIP() << "run by the test of a killed writer only";
  std::string path;
  fs::File file = fs::CreateTemporaryFile(wide::Utf8FromWide(folder) + "/", &path);
  ASSERT_TRUE(file.IsOpen());
  file.WriteAll("half", 4);
  Sleep(INFINITE);
}

TEST(WindowsFileSystem, ATemporaryOfAKilledWriterIsRemovedByTheNextLook) {
  ScopedTempDir dir;
  wchar_t program[4096];
  ASSERT_GT(GetModuleFileNameW(nullptr, program, 4096), 0u);
  std::wstring command = L"\"" + std::wstring(program) +
                         L"\" --gtest_filter=WindowsFileSystemChild.WritesATemporaryUntilKilled";
  ASSERT_TRUE(SetEnvironmentVariableW(kWriterFolder, LongPath(dir.path()).c_str()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableW(kWriterFolder, nullptr);
  ASSERT_TRUE(started);
  std::vector<std::string> temporaries;
  testing_support::WaitFor(
      [&] {
        temporaries = testing_support::TemporaryFiles(dir.path());
        return !temporaries.empty() && fs::FileSize(temporaries[0]) == 4;
      },
      30);
  ASSERT_EQ(temporaries.size(), 1u);
  EXPECT_FALSE(fs::RemoveIfAbandoned(temporaries[0]));  // its writer lives
  EXPECT_TRUE(Exists(temporaries[0]));
  TerminateProcess(child.hProcess, 9);
  WaitForSingleObject(child.hProcess, 30000);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  EXPECT_TRUE(fs::RemoveIfAbandoned(temporaries[0]));
  EXPECT_FALSE(Exists(temporaries[0]));
}
