// The test helpers of tests/testing.h on Windows. Paths are UTF-8 with forward slashes, as the
// program keeps them; every call into Windows takes them through platform/wide_text.h. What
// Windows has no counterpart for (a limit on open files, a tmpfs, fork) says so, and the tests
// that need it are skipped there.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/download_temporary.h"
#include "platform/fs_testing.h"
#include "platform/wide_text.h"
#include "report/hooks.h"
#include "tests/testing.h"

namespace testing_support {

namespace stdfs = std::filesystem;

namespace {

stdfs::path NativePath(const std::string& utf8) {
  const std::optional<std::wstring> wide = wide::WideFromUtf8(utf8);
  if (!wide) throw std::runtime_error("not UTF-8: " + utf8);
  return stdfs::path(*wide);
}

std::string Utf8Path(const stdfs::path& path) {
  std::string utf8 = wide::Utf8FromWide(path.native());
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return utf8;
}

}  // namespace

std::string TrashFolder() {
  return "";  // the Recycle Bin has no folder a test could read
}

void RemovePrivateHome() {}

namespace {

// The Recycle Bin's record of a file ($I...): a version, the size, the time, then the original
// path in UTF-16 (version 2 gives its length first). Empty when the record cannot be read.
std::wstring RecordedPath(const std::string& record) {
  uint64_t version = 0;
  if (record.size() < 24) return L"";
  std::memcpy(&version, record.data(), 8);
  size_t at = 24;
  size_t length = (record.size() - at) / 2;
  if (version == 2 && record.size() >= 28) {
    uint32_t units = 0;
    std::memcpy(&units, record.data() + 24, 4);
    at = 28;
    length = std::min<size_t>(units, (record.size() - at) / 2);
  }
  std::wstring path(length, L'\0');
  std::memcpy(path.data(), record.data() + at, length * 2);
  return path.substr(0, path.find(L'\0'));
}

}  // namespace

namespace {

// The files folder of the trash where the Recycle Bin is the Linux desktop's trash (under Wine),
// which the test script names; empty on Windows itself.
std::string TrashFilesFolder() {
  const char* recycled = std::getenv("BRINDLE_TEST_RECYCLED_FILES");
  return recycled ? recycled : "";
}

// Undoes the %XX escapes of a trash record's Path line.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Under Wine: the file of the Linux trash whose record names the Linux path of `path`, which
// ends as `path` does after its drive (C: is a folder of the Wine prefix). Empty when none does.
std::string WineTrashedCopyOf(const std::string& files, const std::string& path) {
  const std::string info = files.substr(0, files.rfind('/')) + "/info";
  const std::string tail = path.substr(path.find('/'));
  const std::string suffix = ".trashinfo";
  for (const std::string& record : fs::ListDirectory(info)) {
    if (record.size() <= suffix.size()) continue;
    const std::string text = ReadFile(info + "/" + record);
    const size_t at = text.find("\nPath=");
    if (at == std::string::npos) continue;
    const size_t start = at + 6;
    const std::string original = Unescaped(text.substr(start, text.find('\n', start) - start));
    if (original.size() < tail.size() ||
        original.compare(original.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    const std::string copy = files + "/" + record.substr(0, record.size() - suffix.size());
    if (Exists(copy)) return copy;
  }
  return "";
}

}  // namespace

std::string TrashedCopyOf(const std::string& path) {
  const std::string recycled = TrashFilesFolder();
  if (!recycled.empty()) return WineTrashedCopyOf(recycled, path);
  // On Windows: the newest $R file of the drive's $Recycle.Bin whose $I record names the path.
  const std::optional<std::wstring> wanted = wide::LongPathForm(path);
  if (!wanted || wanted->size() < 7) return "";
  const std::wstring original = wanted->substr(4);  // "C:\..."
  std::string found;
  stdfs::file_time_type newest;
  std::error_code ignored;
  const stdfs::path bin = stdfs::path(original.substr(0, 3)) / L"$Recycle.Bin";
  for (const auto& user : stdfs::directory_iterator(bin, ignored)) {
    for (const auto& entry : stdfs::directory_iterator(user.path(), ignored)) {
      const std::wstring file = entry.path().filename().wstring();
      if (file.rfind(L"$I", 0) != 0) continue;
      if (_wcsicmp(RecordedPath(ReadFile(Utf8Path(entry.path()))).c_str(), original.c_str()) != 0)
        continue;
      const auto written = stdfs::last_write_time(entry.path(), ignored);
      if (!found.empty() && written < newest) continue;
      newest = written;
      found = Utf8Path(entry.path().parent_path() / (L"$R" + file.substr(2)));
    }
  }
  return found;
}

std::string WhyNoOpenFileLimit() {
  return "Windows has no limit on a process's open files to lower";
}

ScopedOpenFileLimit::ScopedOpenFileLimit(int64_t) : saved_(0) {
  throw std::runtime_error(WhyNoOpenFileLimit());
}

ScopedOpenFileLimit::~ScopedOpenFileLimit() = default;

int64_t ScopedOpenFileLimit::NoneFree(int spare) {
  return spare;
}

ScopedTmpfs::ScopedTmpfs(Kind) {
  failure_ = "Windows mounts no tmpfs, ramfs or bind mount";
}

ScopedTmpfs::~ScopedTmpfs() = default;

std::string RunInChild(const std::function<std::string()>&) {
  throw std::runtime_error("Windows cannot run a part of a process in a child (no fork)");
}

ScopedTempDir::ScopedTempDir() {
  const stdfs::path base = stdfs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "brindle-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount64()) + "-" + std::to_string(attempt);
    if (CreateDirectoryW((base / name).c_str(), nullptr)) {
      path_ = Utf8Path(base / name);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

namespace {

// Removes everything below a folder, then the folder, by the layer's own calls: a name that
// Windows' own path rules would change ("a.") or a path beyond 260 characters goes too, and a
// link or junction goes as itself, never what it points at.
void RemoveTree(const std::string& path) {
  for (const fs::ListedEntry& entry : fs::ListEntries(path)) {
    const std::string inside = path + "/" + entry.name;
    const std::wstring long_path = wide::LongPathForm(inside).value_or(L"");
    SetFileAttributesW(long_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const fs::EntryKind kind = fs::InspectEntry(inside).kind;
    if (kind == fs::EntryKind::kDirectory) {
      RemoveTree(inside);
    } else if (!fs::DeleteFile(inside)) {
      RemoveDirectoryW(long_path.c_str());  // a junction or a link to a folder
    }
  }
  fs::RemoveEmptyFolder(path);
}

}  // namespace

ScopedTempDir::~ScopedTempDir() {
  RemoveTree(path_);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::MakeFolders(path.substr(0, path.find_last_of("/\\")), 0777);
  fs::File out = fs::File::CreateWrite(path);
  if (!out.WriteAll(bytes.data(), bytes.size()) || !out.Close())
    throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  fs::File in = fs::File::OpenRead(path, /*follow_links=*/true);
  std::string content;
  char buffer[64 * 1024];
  for (size_t got; in.IsOpen() && (got = in.ReadFully(buffer, sizeof buffer)) > 0;) {
    content.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  return content;
}

bool Exists(const std::string& path) {
  return fs::InspectEntry(path).kind != fs::EntryKind::kNothing;
}

bool SetFileTime(const std::string& path, int64_t seconds) {
  const HANDLE file = CreateFileW(NativePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Seconds since 1970 in the 100 ns steps since 1601 that Windows counts.
  const uint64_t ticks =
      (1700000000ull + static_cast<uint64_t>(seconds)) * 10000000ull + 116444736000000000ull;
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const bool set = ::SetFileTime(file, nullptr, &time, &time);
  CloseHandle(file);
  return set;
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : fs::ListDirectory(folder))
    if (fs::IsTemporaryName(name)) found.push_back(folder + "/" + name);
  return found;
}

std::vector<std::string> ListTree(const std::string& folder) {
  std::vector<std::string> names;
  const stdfs::path root = NativePath(folder);
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) names.push_back(Utf8Path(stdfs::relative(entry.path(), root)));
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::wstring LongPath(const std::string& path) {
  const std::optional<std::wstring> long_path = wide::LongPathForm(path);
  if (!long_path) throw std::runtime_error("no long form for " + path);
  return *long_path;
}

}  // namespace

std::string WhyNoSymlinks() {
  // Tried once: Windows lets a user make them in Developer Mode or with the privilege; Wine 8
  // answers success and makes nothing.
  static const std::string why = [] {
    ScopedTempDir dir;
    WriteFile(dir / "target", "x");
    if (MakeSymlink(dir / "target", dir / "link") &&
        fs::InspectEntry(dir / "link").kind == fs::EntryKind::kSymlink)
      return std::string();
    return std::string("this system makes no symbolic link (Windows without Developer Mode or ") +
           "the privilege; Wine 8, which reports one made and makes nothing)";
  }();
  return why;
}

std::string WhyNoFifos() {
  return "Windows has no FIFO in a folder (its pipes live in a namespace of their own)";
}

bool MakeSymlink(const std::string& target, const std::string& link) {
  const std::wstring target_path = NativePath(target).make_preferred().wstring();
  const DWORD attributes = GetFileAttributesW(LongPath(target).c_str());
  DWORD flags = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  return CreateSymbolicLinkW(LongPath(link).c_str(), target_path.c_str(), flags) != 0;
}

bool MakeFifo(const std::string&) {
  return false;
}

bool MakeHardLink(const std::string& existing, const std::string& link) {
  return CreateHardLinkW(LongPath(link).c_str(), LongPath(existing).c_str(), nullptr) != 0;
}

bool SetFileSize(const std::string& path, int64_t size) {
  const HANDLE file =
      CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Sparse where the volume can: growing a file by gigabytes then costs no disk.
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = size;
  const bool set = SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
  CloseHandle(file);
  return set;
}

bool RemoveFile(const std::string& path) {
  return DeleteFileW(LongPath(path).c_str()) != 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  // The C runtime's copy, which getenv (and so libcurl) reads.
  _putenv_s(name.c_str(), value.c_str());
}

bool WaitFor(const std::function<bool()>& condition, double seconds,
             const std::function<void()>& between) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    if (between) {
      between();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return condition();
}

}  // namespace testing_support
