// The file-system layer on Windows. Every path goes to Windows in its long form ("\\?\C:\..."),
// so a path of any length works and a name reaches the file it names and no other. A junction
// or a symbolic link (any reparse point) is an entry of its own: never followed by a walk, never
// opened by the scan, never removed as a file. Names are looked up relative to an open folder
// (NtCreateFile with the folder's handle as root), as openat does on Linux, so a folder already
// open cannot be swapped for a link under a walk.
#include "platform/fs_windows.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/wide_text.h"

namespace fs {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Closes a handle the function that opened it does not hand on.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

int64_t Join(DWORD high, DWORD low) {
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  // FILETIME counts 100 ns steps; only equality matters, so the epoch stays Windows' own.
  const int64_t written =
      Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
  return FileIdentity{info.dwVolumeSerialNumber,
                      static_cast<uint64_t>(Join(info.nFileIndexHigh, info.nFileIndexLow)),
                      Join(info.nFileSizeHigh, info.nFileSizeLow), written * 100};
}

EntryKind KindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::kSymlink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
  return EntryKind::kRegular;
}

EntryInfo InfoOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return EntryInfo{};
  EntryInfo entry;
  entry.kind = KindOf(info.dwFileAttributes);
  if (entry.kind == EntryKind::kRegular && GetFileType(handle) != FILE_TYPE_DISK)
    entry.kind = EntryKind::kOther;
  entry.identity = IdentityOf(info);
  entry.size = entry.identity.size;
  return entry;
}

// Opens a path in its long form; on failure stores the errno in `error`.
HANDLE OpenPath(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                int* error) {
  const std::optional<std::wstring> long_path = wide::LongPathForm(NormalisePath(path));
  if (!long_path) {
    *error = wide::WideFromUtf8(path) ? ENOENT : EILSEQ;
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle =
      CreateFileW(long_path->c_str(), access, share, nullptr, disposition, flags, nullptr);
  *error = handle == INVALID_HANDLE_VALUE ? ErrnoFromWindows(GetLastError()) : 0;
  return handle;
}

// Opens the entry `name` of an open folder, never through a link in another part of the path:
// the name is one name, looked up in the folder the handle holds.
HANDLE OpenRelative(const File& folder, const std::string& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, int* error) {
  const std::optional<std::wstring> wide_name = wide::WideFromUtf8(name);
  if (!folder.IsOpen()) {
    *error = folder.LastError() ? folder.LastError() : EBADF;
    return INVALID_HANDLE_VALUE;
  }
  if (!wide_name) {
    *error = EILSEQ;
    return INVALID_HANDLE_VALUE;
  }
  // An empty name would open the folder itself, a separator or ".." another entry than `name`.
  if (wide_name->empty() || *wide_name == L"." || *wide_name == L".." ||
      wide_name->find_first_of(L"\\/") != std::wstring::npos || wide_name->size() > 32000) {
    *error = EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<wchar_t*>(wide_name->c_str());
  object_name.Length = static_cast<USHORT>(wide_name->size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE,
                             static_cast<HANDLE>(folder.Handle()), nullptr);
  IO_STATUS_BLOCK status_block;
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS status =
      NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &status_block, nullptr,
                   FILE_ATTRIBUTE_NORMAL, share, disposition,
                   options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (status < 0) {
    *error = ErrnoFromWindows(RtlNtStatusToDosError(status));
    return INVALID_HANDLE_VALUE;
  }
  *error = 0;
  return handle;
}

// Marks the open file or empty folder for removal: the entry removed is the one opened, whatever
// has happened to its name since.
int RemoveOpened(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
    return 0;
  return ErrnoFromWindows(GetLastError());
}

}  // namespace

int ErrnoFromWindows(unsigned long error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DELETE_PENDING:
      return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return EBUSY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_CANT_ACCESS_FILE:
      return ELOOP;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

int FileType(const std::string& path) {
  int error = 0;
  ScopedHandle handle(OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, &error));
  if (!handle.ok()) return kNothing;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.get(), &info)) return kNothing;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kDirectory : kFile;
}

EntryInfo InspectEntry(const std::string& path) {
  int error = 0;
  ScopedHandle handle(OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, &error));
  return handle.ok() ? InfoOf(handle.get()) : EntryInfo{};
}

EntryInfo InspectEntryAt(const File& folder, const std::string& name) {
  int error = 0;
  ScopedHandle handle(
      OpenRelative(folder, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0, &error));
  return handle.ok() ? InfoOf(handle.get()) : EntryInfo{};
}

std::string ResolvedPath(const std::string& path) {
  int error = 0;
  ScopedHandle handle(OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, &error));
  if (!handle.ok()) return std::string();
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length > 0 && length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    if (length == 0 && GetLastError() != ERROR_MORE_DATA) return std::string();
    if (length == 0) {
      // Wine 8 fails so for a path beyond MAX_PATH: the path as written, "." and ".." resolved,
      // names the folder just opened (Wine's own links are followed on the way, unseen).
      const std::wstring written = wide::LongPathForm(NormalisePath(path)).value_or(L"");
      buffer.assign(written.begin(), written.end());
      break;
    }
    buffer.resize(length + 1);
  }
  std::string resolved = ForwardSlashes(wide::Utf8FromWide({buffer.data(), buffer.size()}));
  // Back from the long form to the form a user types: "C:/a", "//server/share/a".
  if (resolved.compare(0, 8, "//?/UNC/") == 0) return "//" + resolved.substr(8);
  if (resolved.compare(0, 4, "//?/") == 0) resolved.erase(0, 4);
  if (resolved.size() == 2 && resolved[1] == ':') resolved += '/';
  return resolved;
}

int64_t FileSize(const std::string& path) {
  int error = 0;
  ScopedHandle handle(OpenPath(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, &error));
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.ok() || !GetFileInformationByHandle(handle.get(), &info)) return -1;
  return Join(info.nFileSizeHigh, info.nFileSizeLow);
}

std::vector<ListedEntry> ListEntries(const File& folder, int* error) {
  // The directory query reads from the open folder itself, many entries a call, each with its
  // attributes: no second open by path, and a reparse point shows as one without a look at it.
  std::vector<ListedEntry> entries;
  int ignored = 0;
  int& failure = error ? *error : ignored;
  failure = folder.IsOpen() ? 0 : (folder.LastError() ? folder.LastError() : EBADF);
  if (failure != 0) return entries;
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    if (!GetFileInformationByHandleEx(static_cast<HANDLE>(folder.Handle()), FileIdBothDirectoryInfo,
                                      buffer.data(), static_cast<DWORD>(buffer.size()))) {
      const DWORD code = GetLastError();
      if (code != ERROR_NO_MORE_FILES) failure = ErrnoFromWindows(code);
      return entries;
    }
    for (size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..")
        entries.push_back(ListedEntry{wide::Utf8FromWide(name), KindOf(entry->FileAttributes)});
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

std::optional<std::string> NameRefusal(const std::string& name) {
  return WindowsNameRefusal(name);
}

bool MakeFolders(const std::string& path, mode_t) {
  const std::optional<std::wstring> long_path = wide::LongPathForm(NormalisePath(path));
  if (!long_path) return false;
  // The root ("\\?\C:\" or "\\?\UNC\server\share\") is there or not; the folders below it are
  // made one after the other.
  const size_t root_end = long_path->compare(0, 8, L"\\\\?\\UNC\\") == 0
                              ? long_path->find(L'\\', long_path->find(L'\\', 8) + 1)
                              : long_path->find(L'\\', 4);
  if (root_end != std::wstring::npos) {
    for (size_t slash = long_path->find(L'\\', root_end + 1); slash != std::wstring::npos;
         slash = long_path->find(L'\\', slash + 1))
      CreateDirectoryW(long_path->substr(0, slash).c_str(), nullptr);
  }
  CreateDirectoryW(long_path->c_str(), nullptr);
  return FileType(path) == kDirectory;
}

bool DeleteFile(const std::string& path) {
  const std::optional<std::wstring> long_path = wide::LongPathForm(NormalisePath(path));
  return long_path && DeleteFileW(long_path->c_str());
}

bool RemoveEmptyFolder(const std::string& path) {
  // Opened as the entry itself: a junction or a folder link is refused, not removed, and the
  // folder removed is the one checked. Windows refuses to remove one that holds anything.
  int error = 0;
  ScopedHandle handle(OpenPath(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, &error));
  if (!handle.ok()) return false;
  const EntryInfo info = InfoOf(handle.get());
  return info.kind == EntryKind::kDirectory && RemoveOpened(handle.get()) == 0;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  const std::optional<std::wstring> source = wide::LongPathForm(NormalisePath(from));
  const std::optional<std::wstring> target = wide::LongPathForm(NormalisePath(to));
  if (!source || !target) return EILSEQ;
  // Without MOVEFILE_REPLACE_EXISTING a taken name fails the move and stays as it was; without
  // MOVEFILE_COPY_ALLOWED the file is renamed on its volume, never copied.
  if (MoveFileExW(source->c_str(), target->c_str(), 0)) return 0;
  return ErrnoFromWindows(GetLastError());
}

int DeleteIfUnchanged(const std::string& path, const FileIdentity& expected) {
  int error = 0;
  ScopedHandle handle(OpenPath(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, &error));
  if (!handle.ok()) return error;
  const EntryInfo info = InfoOf(handle.get());
  if (info.kind != EntryKind::kRegular || !(info.identity == expected)) return ESTALE;
  return RemoveOpened(handle.get());
}

File::File(File&& other) noexcept : handle_(other.handle_), error_(other.error_) {
  other.handle_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    error_ = other.error_;
    other.handle_ = nullptr;
  }
  return *this;
}

File File::Refused(int error) {
  File file;
  file.error_ = error;
  return file;
}

File File::Adopt(void* handle, int error) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return Refused(error ? error : EIO);
  File file;
  file.handle_ = handle;
  return file;
}

namespace {

File PathFile(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  int error = 0;
  const HANDLE handle = OpenPath(path, access, share, disposition, flags, &error);
  return File::Adopt(handle, error);
}

File RelativeFile(const File& folder, const std::string& name, ACCESS_MASK access, ULONG share,
                  ULONG disposition, ULONG options) {
  int error = 0;
  const HANDLE handle = OpenRelative(folder, name, access, share, disposition, options, &error);
  return File::Adopt(handle, error);
}

}  // namespace

namespace {

// An open file that turned out to be a link (a reparse point) is closed again: the caller asked
// for the entry itself to be a file or a folder.
File RefuseLink(File file) {
  if (!file.IsOpen()) return file;
  const EntryInfo info = InfoOf(static_cast<HANDLE>(file.Handle()));
  if (info.kind == EntryKind::kSymlink) return File::Adopt(nullptr, ELOOP);
  return file;
}

}  // namespace

namespace {

// Opens a file to be read. Windows refuses to open a folder as a file with "access denied"; the
// caller is told EISDIR, as on Linux, so that a folder found at the name reads as a change.
File OpenFileToRead(const std::string& path, DWORD flags, DWORD share = kShareAll) {
  int error = 0;
  HANDLE handle = OpenPath(path, GENERIC_READ, share, OPEN_EXISTING, flags, &error);
  if (handle == INVALID_HANDLE_VALUE && error == EACCES &&
      InspectEntry(path).kind == EntryKind::kDirectory)
    error = EISDIR;
  return File::Adopt(handle, error);
}

}  // namespace

File File::OpenRead(const std::string& path, bool follow_links) {
  if (follow_links) return OpenFileToRead(path, 0);
  return RefuseLink(OpenFileToRead(path, FILE_FLAG_OPEN_REPARSE_POINT));
}

File File::OpenForScan(const std::string& path) {
  return RefuseLink(OpenFileToRead(path, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN));
}

File File::OpenToKeep(const std::string& path) {
  return RefuseLink(
      OpenFileToRead(path, FILE_FLAG_OPEN_REPARSE_POINT, FILE_SHARE_READ | FILE_SHARE_WRITE));
}

File File::OpenForScanAt(const File& folder, const std::string& name) {
  return RefuseLink(RelativeFile(folder, name, FILE_GENERIC_READ, kShareAll, FILE_OPEN,
                                 FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY));
}

File File::OpenFolder(const std::string& path) {
  File folder = PathFile(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (folder.IsOpen() && InfoOf(static_cast<HANDLE>(folder.Handle())).kind != EntryKind::kDirectory)
    return Refused(ENOTDIR);
  return folder;
}

File File::OpenFolderAt(const File& folder, const std::string& name) {
  return RefuseLink(RelativeFile(folder, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE));
}

File File::MakeFolderAt(const File& folder, const std::string& name, mode_t) {
  // FILE_CREATE fails on any entry of that name, a link included; the open that follows then
  // refuses a link or a file.
  File made = RelativeFile(folder, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                           FILE_CREATE, FILE_DIRECTORY_FILE);
  if (made.IsOpen() || made.LastError() != EEXIST) return made;
  return OpenFolderAt(folder, name);
}

File File::CreateWrite(const std::string& path) {
  return PathFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL);
}

File File::CreateExclusive(const std::string& path) {
  // CREATE_NEW fails on any entry of that name, a link included. No other open may share the
  // file while it is written: nobody reads half of it, and a scan that cannot open it knows that
  // its writer is alive.
  return PathFile(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL);
}

File File::RewriteRegular(const std::string& path) {
  if (InspectEntry(path).kind == EntryKind::kDirectory) return Refused(EINVAL);
  File file = PathFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL);
  if (!file.IsOpen()) return file;
  if (!file.IsRegular()) return Refused(EINVAL);
  if (!SetEndOfFile(static_cast<HANDLE>(file.handle_)))
    return Refused(ErrnoFromWindows(GetLastError()));
  return file;
}

bool File::IsRegular() const {
  return IsOpen() && InfoOf(static_cast<HANDLE>(handle_)).kind == EntryKind::kRegular;
}

bool File::RegularIdentity(FileIdentity* identity) const {
  if (!IsOpen()) return false;
  const EntryInfo info = InfoOf(static_cast<HANDLE>(handle_));
  if (info.kind != EntryKind::kRegular) return false;
  // A file removed while open keeps its name until the last open closes (where the volume does
  // not remove names at once): it is on its way out, no file to compare or to keep.
  FILE_STANDARD_INFO standard;
  if (GetFileInformationByHandleEx(static_cast<HANDLE>(handle_), FileStandardInfo, &standard,
                                   sizeof standard) &&
      standard.DeletePending)
    return false;
  *identity = info.identity;
  return true;
}

void File::AdviseSequential() const {
  // Windows reads ahead for a file opened with FILE_FLAG_SEQUENTIAL_SCAN; nothing more to say.
}

bool File::TryLock(bool exclusive) {
  if (!IsOpen()) return false;
  if (LockByte(static_cast<HANDLE>(handle_), exclusive)) return true;
  const DWORD code = GetLastError();
  error_ = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                    : ErrnoFromWindows(code);
  return false;
}

size_t File::ReadFully(void* buffer, size_t n) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    if (!ReadFile(static_cast<HANDLE>(handle_), out + done, ask, &got, nullptr) || got == 0) break;
    done += got;
  }
  return done;
}

size_t File::ReadAt(void* buffer, size_t n, int64_t offset) {
  // A read at an offset moves the position of a synchronous handle: it is put back afterwards.
  LARGE_INTEGER zero{}, saved{};
  if (!SetFilePointerEx(static_cast<HANDLE>(handle_), zero, &saved, FILE_CURRENT)) return 0;
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const uint64_t at = static_cast<uint64_t>(offset) + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
    if (!ReadFile(static_cast<HANDLE>(handle_), out + done, ask, &got, &where) || got == 0) break;
    done += got;
  }
  SetFilePointerEx(static_cast<HANDLE>(handle_), saved, nullptr, FILE_BEGIN);
  return done;
}

bool File::WriteAll(const void* buffer, size_t n) {
  const auto* in = static_cast<const char*>(buffer);
  while (n > 0) {
    DWORD put = 0;
    const DWORD ask = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
    if (!WriteFile(static_cast<HANDLE>(handle_), in, ask, &put, nullptr) || put == 0) {
      const DWORD code = GetLastError();
      error_ = put == 0 && code == ERROR_SUCCESS ? ENOSPC : ErrnoFromWindows(code);
      return false;
    }
    in += put;
    n -= put;
  }
  return true;
}

bool File::Close() {
  if (!handle_) return false;
  const bool closed = CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  if (!closed) error_ = ErrnoFromWindows(GetLastError());
  return closed;
}

bool LockByte(void* handle, bool exclusive) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(kLockOffset);
  where.OffsetHigh = static_cast<DWORD>(kLockOffset >> 32);
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return LockFileEx(static_cast<HANDLE>(handle), flags, 0, 1, 0, &where);
}

}  // namespace fs
