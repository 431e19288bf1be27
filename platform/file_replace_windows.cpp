/*
 * Replaces a file by writing a temporary sibling and moving it over the target, using Windows
 * calls on long-form wide paths. Data passes from WriteAll through a flush and a close to the
 * move, and a failure at any step leads to deleting the temporary. Windows error codes are kept
 * until the end, where ErrnoOf turns them into the errno the caller expects.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/file_replace.h"
#include "platform/wide_text.h"

namespace fs {

namespace {

// The errno nearest to a Windows error, for the caller's line.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    // Unlisted errors become a general I/O error, so a failure never turns into 0, which means
    // success.
    default:
      return EIO;
  }
}

// Owns one Windows handle and closes it on every return path. It is not copyable, since two owners
// would close the same handle twice.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // Closing a handle already closed counts as success, so the destructor can follow an explicit
  // Close.
  bool Close() {
    const bool closed = !IsOpen() || CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// Writes every byte, in pieces a DWORD can count.
bool WriteAll(HANDLE handle, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // Pieces are capped at 1 GiB: 2.5 GiB goes out as two full pieces and one of half a GiB.
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1 << 30));
    DWORD written = 0;
    // A write that reports success but takes no bytes counts as failure, or the loop would never
    // advance.
    if (!WriteFile(handle, bytes.data() + at, piece, &written, nullptr) || written == 0)
      return false;
    at += written;
  }
  return true;
}

}  // namespace

int ReplaceFileContents(const std::string& path, const std::string& bytes) {
  const std::optional<std::wstring> target = wide::LongPathForm(path);
  // A path with no wide form is refused before anything is created.
  if (!target) return EILSEQ;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // The old file's attributes (read-only, hidden) stay with the name.
  const DWORD attributes = GetFileAttributesW(target->c_str());
  const DWORD kept = attributes == INVALID_FILE_ATTRIBUTES
                         ? FILE_ATTRIBUTE_NORMAL
                         : attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  std::optional<std::wstring> temporary;
  HANDLE opened = INVALID_HANDLE_VALUE;
  // Starting from "file exists" lets the loop run its first attempt; afterwards only that same
  // error, a taken temporary name, leads to another.
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    temporary =
        wide::LongPathForm(folder + "/." + name + "." + std::to_string(GetCurrentProcessId()) +
                           "." + std::to_string(attempt));
    if (!temporary) return EILSEQ;
    // New, and shared with no one while it is written.
    opened = CreateFileW(temporary->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
    error = opened == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  Handle file(opened);
  if (!file.IsOpen()) return ErrnoOf(error);
  bool written = WriteAll(file.Get(), bytes) && FlushFileBuffers(file.Get());
  if (!written) error = GetLastError();
  // The file must be closed before the move, because it was opened without sharing and its own
  // handle would block the rename. A failed close is recorded only when no earlier error is held.
  if (!file.Close() && written) {
    written = false;
    error = GetLastError();
  }
  if (written && !MoveFileExW(temporary->c_str(), target->c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = false;
    error = GetLastError();
  }
  if (written) return 0;
  // The handle is closed by now, so the delete is not blocked by it. The error was saved earlier,
  // so this call cannot overwrite it.
  DeleteFileW(temporary->c_str());
  return ErrnoOf(error);
}

}  // namespace fs
